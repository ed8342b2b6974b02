/*
 * Builds a class's message map from macros. BEGIN_MESSAGE_MAP defines GetMessageMap and
 * GetThisMessageMap and opens a static array of AFX_MSGMAP_ENTRY records. Each ON_ macro adds one
 * record through AFX_MSG_ENTRY_. END_MESSAGE_MAP closes the array and returns a static AFX_MSGMAP
 * that points at it and at the base class's GetThisMessageMap. A record holds the message number,
 * the notification code, the first and last id, an optional pointer to a registered message
 * number, and a capture-free lambda that unpacks WPARAM and LPARAM and calls the handler on the
 * object cast to ThisClass. The ON_ macros compile only between the two bracket macros, since they
 * use ThisClass and each ends in a comma.
 */
#pragma once
// Message map macros (included by afxwin.h).
//
// Each ON_xxx macro makes one entry whose handler converts the message's
// parameters and calls the named member of the class being mapped
// (ThisClass). Handlers keep the framework's signatures, e.g.
//   afx_msg void OnTimer(UINT_PTR nIDEvent);
//   afx_msg LRESULT OnMyMessage(WPARAM wParam, LPARAM lParam);
//   afx_msg void OnClickedRetry();
//   afx_msg void OnItemNotify(NMHDR* pNMHDR, LRESULT* pResult);
// To add a message, write one more macro the same way.

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }   \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                   \
    using ThisClass [[maybe_unused]] = theClass;                                      \
    using TheBaseClass = baseClass;                                                   \
    static const AFX_MSGMAP_ENTRY afx_entries_[] = {

// Ends the array with an entry whose numbers are all zero and whose registered pointer and handler
// are null. The map is a function-local static, so it is built once on the first call and every
// later call returns the same address. It stores the base's GetThisMessageMap as a function
// pointer instead of calling it, so building this map does not build the base's.
#define END_MESSAGE_MAP()                                                                  \
  { 0, 0, 0, 0, nullptr, nullptr }                                                          \
  }                                                                                         \
  ;                                                                                         \
  static const AFX_MSGMAP afx_map_ = {&TheBaseClass::GetThisMessageMap, &afx_entries_[0]}; \
  return &afx_map_;                                                                       \
  }

// One entry: the handler body runs with _p (the object as ThisClass), _m
// (message), _w and _l (its parameters).
#define AFX_MSG_ENTRY_(message, code, id, lastId, registered, ...)                           \
  {static_cast<UINT>(message), static_cast<UINT>(code), static_cast<UINT>(id),                \
   static_cast<UINT>(lastId), registered,                                                     \
   [](CCmdTarget* _t, UINT _m, WPARAM _w, LPARAM _l) -> LRESULT {                             \
     (void)_m;                                                                                \
     (void)_w;                                                                                \
     (void)_l;                                                                                \
     ThisClass* _p = static_cast<ThisClass*>(_t);                                             \
     __VA_ARGS__                                                                              \
   }},

// Builds the handler's CPoint from the whole of _l, which for the mouse messages below packs x in
// the low word and y in the high word.
#define AFX_MSG_POINT_ CPoint(static_cast<LPARAM>(_l))
// Turns a WPARAM or LPARAM that holds a window handle into the framework's CWnd* for it through
// CWnd::FromHandle.
#define AFX_MSG_HWND_(x) CWnd::FromHandle(reinterpret_cast<HWND>(x))

// ---- Any message -------------------------------------------------------------
#define ON_MESSAGE(message, memberFxn) \
  AFX_MSG_ENTRY_(message, 0, 0, 0, nullptr, return _p->memberFxn(_w, _l);)
// nMessageVariable: the UINT that holds the registered message's number.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
  AFX_MSG_ENTRY_(0, 0, 0, 0, &(nMessageVariable), return _p->memberFxn(_w, _l);)

// ---- Commands and notifications ------------------------------------------------
#define ON_COMMAND(id, memberFxn) \
  AFX_MSG_ENTRY_(WM_COMMAND, CN_COMMAND, id, id, nullptr, _p->memberFxn(); return 0;)
// The entry stores id and idLast as the bounds of the range. The handler receives the id actually
// sent, taken from the low word of wParam: with ON_COMMAND_RANGE(100, 104, OnPick), a command
// whose wParam low word is 102 calls OnPick(102). The high word, the notification code, is
// dropped.
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  AFX_MSG_ENTRY_(WM_COMMAND, CN_COMMAND, id, idLast, nullptr, _p->memberFxn(static_cast<UINT>(LOWORD(_w))); return 0;)
// The notification code goes into the entry's code field next to the id, so one control can have a
// different handler for each notification. The handler takes no arguments and the entry returns 0.
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
  AFX_MSG_ENTRY_(WM_COMMAND, wNotifyCode, id, id, nullptr, _p->memberFxn(); return 0;)
// Like ON_CONTROL, but over the ids from id to idLast, and it passes the sending control's id from
// the low word of wParam.
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                  \
  AFX_MSG_ENTRY_(WM_COMMAND, wNotifyCode, id, idLast, nullptr,                \
                 _p->memberFxn(static_cast<UINT>(LOWORD(_w))); return 0;)
// The handler's NMHDR comes from _l and its result pointer from _w, so whatever invokes this entry
// must pass an LRESULT* in wParam rather than the control id. The entry itself always returns 0,
// so the handler reports its result only through that pointer.
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                      \
  AFX_MSG_ENTRY_(WM_NOTIFY, wNotifyCode, id, id, nullptr,                                          \
                 _p->memberFxn(reinterpret_cast<NMHDR*>(_l), reinterpret_cast<LRESULT*>(_w)); return 0;)
// The id passed to the handler is read from the NMHDR's idFrom, so _l must point to a valid NMHDR.
// pResult again comes from _w.
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                           \
  AFX_MSG_ENTRY_(WM_NOTIFY, wNotifyCode, id, idLast, nullptr,                                         \
                 _p->memberFxn(static_cast<UINT>(reinterpret_cast<NMHDR*>(_l)->idFrom),               \
                               reinterpret_cast<NMHDR*>(_l), reinterpret_cast<LRESULT*>(_w));         \
                 return 0;)

// Each button, edit and static notification macro from here on expands to ON_CONTROL with its own
// code, so every such handler takes no arguments.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_EN_HSCROLL(id, memberFxn) ON_CONTROL(EN_HSCROLL, id, memberFxn)
#define ON_EN_VSCROLL(id, memberFxn) ON_CONTROL(EN_VSCROLL, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)

// ---- Reflected to the control's own object ------------------------------------------
// The plain forms take the message (the parent's map does not see it); the
// _EX forms return BOOL: FALSE lets the parent handle it as well.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
  AFX_MSG_ENTRY_(WM_REFLECT_BASE + WM_COMMAND, wNotifyCode, 0, 0, nullptr, _p->memberFxn(); return TRUE;)
// The handler's result is folded to exactly TRUE or FALSE, so a handler that returns 2 still
// yields TRUE.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn) \
  AFX_MSG_ENTRY_(WM_REFLECT_BASE + WM_COMMAND, wNotifyCode, 0, 0, nullptr, return _p->memberFxn() ? TRUE : FALSE;)
// Reflected entries store 0 as the first and last id, since the object that receives them is the
// control itself. This plain form always reports the notification handled with TRUE.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                                  \
  AFX_MSG_ENTRY_(WM_REFLECT_BASE + WM_NOTIFY, wNotifyCode, 0, 0, nullptr,                          \
                 _p->memberFxn(reinterpret_cast<NMHDR*>(_l), reinterpret_cast<LRESULT*>(_w)); return TRUE;)
// The handler's BOOL becomes the entry's result, folded to TRUE or FALSE. The handler's own
// notification result still goes through pResult, which comes from _w.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                                     \
  AFX_MSG_ENTRY_(WM_REFLECT_BASE + WM_NOTIFY, wNotifyCode, 0, 0, nullptr,                                \
                 return _p->memberFxn(reinterpret_cast<NMHDR*>(_l), reinterpret_cast<LRESULT*>(_w)) ? TRUE : FALSE;)
// HBRUSH CtlColor(CDC* pDC, UINT nCtlColor); a null brush leaves it to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                          \
  AFX_MSG_ENTRY_(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, nullptr,                         \
                 return reinterpret_cast<LRESULT>(                                        \
                     _p->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(_w)), static_cast<UINT>(_l)));)
// The DRAWITEMSTRUCT comes from _l. The entry returns TRUE whatever DrawItem does, which is how a
// WM_DRAWITEM handler says the item was drawn.
#define ON_WM_DRAWITEM_REFLECT()                                                                      \
  AFX_MSG_ENTRY_(WM_REFLECT_BASE + WM_DRAWITEM, 0, 0, 0, nullptr,                                     \
                 _p->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(_l)); return TRUE;)
#define ON_WM_MEASUREITEM_REFLECT()                                                                   \
  AFX_MSG_ENTRY_(WM_REFLECT_BASE + WM_MEASUREITEM, 0, 0, 0, nullptr,                                  \
                 _p->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(_l)); return TRUE;)
// The scroll code is the low word of wParam and the position is its high word read as a signed
// short, so a high word of 0xFFF6 gives a position of -10. ON_WM_VSCROLL_REFLECT reads them the
// same way.
#define ON_WM_HSCROLL_REFLECT()                                                                       \
  AFX_MSG_ENTRY_(WM_REFLECT_BASE + WM_HSCROLL, 0, 0, 0, nullptr,                                      \
                 _p->HScroll(LOWORD(_w), static_cast<short>(HIWORD(_w))); return TRUE;)
#define ON_WM_VSCROLL_REFLECT()                                                                       \
  AFX_MSG_ENTRY_(WM_REFLECT_BASE + WM_VSCROLL, 0, 0, 0, nullptr,                                      \
                 _p->VScroll(LOWORD(_w), static_cast<short>(HIWORD(_w))); return TRUE;)

// ---- Window messages ----------------------------------------------------------------------
#define ON_WM_CREATE() \
  AFX_MSG_ENTRY_(WM_CREATE, 0, 0, 0, nullptr, return _p->OnCreate(reinterpret_cast<LPCREATESTRUCTA>(_l));)
#define ON_WM_DESTROY() AFX_MSG_ENTRY_(WM_DESTROY, 0, 0, 0, nullptr, _p->OnDestroy(); return 0;)
#define ON_WM_NCDESTROY() AFX_MSG_ENTRY_(WM_NCDESTROY, 0, 0, 0, nullptr, _p->OnNcDestroy(); return 0;)
#define ON_WM_CLOSE() AFX_MSG_ENTRY_(WM_CLOSE, 0, 0, 0, nullptr, _p->OnClose(); return 0;)
#define ON_WM_PAINT() AFX_MSG_ENTRY_(WM_PAINT, 0, 0, 0, nullptr, _p->OnPaint(); return 0;)
#define ON_WM_ERASEBKGND()                    \
  AFX_MSG_ENTRY_(WM_ERASEBKGND, 0, 0, 0, nullptr, \
                 return _p->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(_w)));)
// The timer id arrives whole in wParam and is passed as a UINT_PTR, which keeps all its bits on
// 64-bit builds.
#define ON_WM_TIMER() AFX_MSG_ENTRY_(WM_TIMER, 0, 0, 0, nullptr, _p->OnTimer(static_cast<UINT_PTR>(_w)); return 0;)
// _w carries the sizing type. The width and height are the low and high words of lParam, so an _l
// of 0x01E00280 gives OnSize(nType, 640, 480).
#define ON_WM_SIZE()                                                                                \
  AFX_MSG_ENTRY_(WM_SIZE, 0, 0, 0, nullptr,                                                         \
                 _p->OnSize(static_cast<UINT>(_w), static_cast<short>(LOWORD(_l)), static_cast<short>(HIWORD(_l))); \
                 return 0;)
// The position words are read as signed shorts, so a window left of or above the origin comes out
// negative: a low word of 0xFFCE gives x = -50.
#define ON_WM_MOVE()                                                                               \
  AFX_MSG_ENTRY_(WM_MOVE, 0, 0, 0, nullptr,                                                        \
                 _p->OnMove(static_cast<short>(LOWORD(_l)), static_cast<short>(HIWORD(_l))); return 0;)
#define ON_WM_SHOWWINDOW()                                                                        \
  AFX_MSG_ENTRY_(WM_SHOWWINDOW, 0, 0, 0, nullptr,                                                 \
                 _p->OnShowWindow(static_cast<BOOL>(_w), static_cast<UINT>(_l)); return 0;)
// The command code is passed from wParam as a UINT, and lParam is passed through untouched for the
// handler to unpack.
#define ON_WM_SYSCOMMAND() \
  AFX_MSG_ENTRY_(WM_SYSCOMMAND, 0, 0, 0, nullptr, _p->OnSysCommand(static_cast<UINT>(_w), _l); return 0;)
// The handle the handler returns is reinterpreted as the LRESULT of the message.
#define ON_WM_QUERYDRAGICON() \
  AFX_MSG_ENTRY_(WM_QUERYDRAGICON, 0, 0, 0, nullptr, return reinterpret_cast<LRESULT>(_p->OnQueryDragIcon());)
// The activation state is the low word of wParam and the minimized flag is its high word. The
// other window involved in the change comes from lParam.
#define ON_WM_ACTIVATE()                                                                              \
  AFX_MSG_ENTRY_(WM_ACTIVATE, 0, 0, 0, nullptr,                                                       \
                 _p->OnActivate(LOWORD(_w), AFX_MSG_HWND_(_l), static_cast<BOOL>(HIWORD(_w))); return 0;)
// wParam holds the window that is losing the focus.
#define ON_WM_SETFOCUS() AFX_MSG_ENTRY_(WM_SETFOCUS, 0, 0, 0, nullptr, _p->OnSetFocus(AFX_MSG_HWND_(_w)); return 0;)
// wParam holds the window that is gaining the focus.
#define ON_WM_KILLFOCUS() AFX_MSG_ENTRY_(WM_KILLFOCUS, 0, 0, 0, nullptr, _p->OnKillFocus(AFX_MSG_HWND_(_w)); return 0;)
#define ON_WM_ENABLE() AFX_MSG_ENTRY_(WM_ENABLE, 0, 0, 0, nullptr, _p->OnEnable(static_cast<BOOL>(_w)); return 0;)
// nCtlColor is computed as _m minus WM_CTLCOLORMSGBOX. The WM_CTLCOLORxxx messages run in the same
// order as the CTLCOLOR_ codes, so WM_CTLCOLORSTATIC gives 6, which is CTLCOLOR_STATIC. The entry
// is keyed on WM_CTLCOLOR, so it must be invoked with the specific WM_CTLCOLORxxx message in _m.
#define ON_WM_CTLCOLOR()                                                                            \
  AFX_MSG_ENTRY_(WM_CTLCOLOR, 0, 0, 0, nullptr,                                                     \
                 return reinterpret_cast<LRESULT>(_p->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(_w)), \
                                                                  AFX_MSG_HWND_(_l), _m - WM_CTLCOLORMSGBOX));)
// The control id comes from wParam, and the entry reports TRUE after OnDrawItem returns.
#define ON_WM_DRAWITEM()                                                                            \
  AFX_MSG_ENTRY_(WM_DRAWITEM, 0, 0, 0, nullptr,                                                     \
                 _p->OnDrawItem(static_cast<int>(_w), reinterpret_cast<LPDRAWITEMSTRUCT>(_l)); return TRUE;)
#define ON_WM_MEASUREITEM()                                                                          \
  AFX_MSG_ENTRY_(WM_MEASUREITEM, 0, 0, 0, nullptr,                                                   \
                 _p->OnMeasureItem(static_cast<int>(_w), reinterpret_cast<LPMEASUREITEMSTRUCT>(_l)); return TRUE;)

// The shared shape of the client-area mouse messages: the key and button flags come from wParam
// and the cursor point comes from lParam.
#define AFX_MSG_MOUSE_(message, memberFxn) \
  AFX_MSG_ENTRY_(message, 0, 0, 0, nullptr, _p->memberFxn(static_cast<UINT>(_w), AFX_MSG_POINT_); return 0;)
#define ON_WM_MOUSEMOVE() AFX_MSG_MOUSE_(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MSG_MOUSE_(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MSG_MOUSE_(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MSG_MOUSE_(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MSG_MOUSE_(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MSG_MOUSE_(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MSG_MOUSE_(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MSG_MOUSE_(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MSG_MOUSE_(WM_MBUTTONUP, OnMButtonUp)
// WM_MOUSEHOVER packs the same flags and point, so it uses the mouse shape. WM_MOUSELEAVE carries
// neither, which is why its handler takes no arguments.
#define ON_WM_MOUSEHOVER() AFX_MSG_MOUSE_(WM_MOUSEHOVER, OnMouseHover)
#define ON_WM_MOUSELEAVE() AFX_MSG_ENTRY_(WM_MOUSELEAVE, 0, 0, 0, nullptr, _p->OnMouseLeave(); return 0;)
// The key flags are the low word of wParam and the wheel delta is its high word read as signed, so
// 0xFF88 gives -120. The handler's BOOL is returned as the result.
#define ON_WM_MOUSEWHEEL()                                                                             \
  AFX_MSG_ENTRY_(WM_MOUSEWHEEL, 0, 0, 0, nullptr,                                                      \
                 return _p->OnMouseWheel(LOWORD(_w), static_cast<short>(HIWORD(_w)), AFX_MSG_POINT_);)
// The window that is gaining the capture comes from lParam, not wParam.
#define ON_WM_CAPTURECHANGED() \
  AFX_MSG_ENTRY_(WM_CAPTURECHANGED, 0, 0, 0, nullptr, _p->OnCaptureChanged(AFX_MSG_HWND_(_l)); return 0;)
// The window under the cursor comes from wParam. The hit-test code is the low word of lParam and
// the mouse message that triggered it is the high word. The handler's BOOL is the result.
#define ON_WM_SETCURSOR()                                                                        \
  AFX_MSG_ENTRY_(WM_SETCURSOR, 0, 0, 0, nullptr,                                                 \
                 return _p->OnSetCursor(AFX_MSG_HWND_(_w), LOWORD(_l), HIWORD(_l));)
// The packing matches WM_SETCURSOR, with wParam as the top-level parent being activated. The
// handler's value is returned as the result.
#define ON_WM_MOUSEACTIVATE()                                                                    \
  AFX_MSG_ENTRY_(WM_MOUSEACTIVATE, 0, 0, 0, nullptr,                                             \
                 return _p->OnMouseActivate(AFX_MSG_HWND_(_w), LOWORD(_l), HIWORD(_l));)
// wParam is the window that was clicked in, and the point comes from lParam.
#define ON_WM_CONTEXTMENU() \
  AFX_MSG_ENTRY_(WM_CONTEXTMENU, 0, 0, 0, nullptr, _p->OnContextMenu(AFX_MSG_HWND_(_w), AFX_MSG_POINT_); return 0;)

// The shared shape of the key messages: the key or character code comes from wParam, the repeat
// count from the low word of lParam, and the scan code and flag bits from its high word.
#define AFX_MSG_KEY_(message, memberFxn)                                                          \
  AFX_MSG_ENTRY_(message, 0, 0, 0, nullptr,                                                       \
                 _p->memberFxn(static_cast<UINT>(_w), LOWORD(_l), HIWORD(_l)); return 0;)
#define ON_WM_KEYDOWN() AFX_MSG_KEY_(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_MSG_KEY_(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_MSG_KEY_(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() AFX_MSG_KEY_(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_MSG_KEY_(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_SYSCHAR() AFX_MSG_KEY_(WM_SYSCHAR, OnSysChar)
// The handler's DLGC_ flags are returned as the message result.
#define ON_WM_GETDLGCODE() AFX_MSG_ENTRY_(WM_GETDLGCODE, 0, 0, 0, nullptr, return _p->OnGetDlgCode();)

// The shared shape of the scroll-bar messages: the code and signed position are read as in the
// reflected forms, and the scroll-bar control comes from lParam, cast to CScrollBar*.
#define AFX_MSG_SCROLL_(message, memberFxn)                                                           \
  AFX_MSG_ENTRY_(message, 0, 0, 0, nullptr,                                                           \
                 _p->memberFxn(LOWORD(_w), static_cast<short>(HIWORD(_w)),                            \
                               static_cast<CScrollBar*>(AFX_MSG_HWND_(_l)));                          \
                 return 0;)
#define ON_WM_HSCROLL() AFX_MSG_SCROLL_(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AFX_MSG_SCROLL_(WM_VSCROLL, OnVScroll)

// The cursor point comes from lParam, and the hit-test code the handler returns becomes the
// message result.
#define ON_WM_NCHITTEST() AFX_MSG_ENTRY_(WM_NCHITTEST, 0, 0, 0, nullptr, return _p->OnNcHitTest(AFX_MSG_POINT_);)
// wParam says whether lParam uses the NCCALCSIZE_PARAMS form. The handler edits that struct in
// place and the entry returns 0.
#define ON_WM_NCCALCSIZE()                                                                          \
  AFX_MSG_ENTRY_(WM_NCCALCSIZE, 0, 0, 0, nullptr,                                                   \
                 _p->OnNcCalcSize(static_cast<BOOL>(_w), reinterpret_cast<NCCALCSIZE_PARAMS*>(_l)); return 0;)
#define ON_WM_NCPAINT() AFX_MSG_ENTRY_(WM_NCPAINT, 0, 0, 0, nullptr, _p->OnNcPaint(); return 0;)
// wParam is the caption's new active state, and the handler's BOOL is returned as the result.
#define ON_WM_NCACTIVATE() \
  AFX_MSG_ENTRY_(WM_NCACTIVATE, 0, 0, 0, nullptr, return _p->OnNcActivate(static_cast<BOOL>(_w));)
// Same shape as AFX_MSG_MOUSE_, but wParam is the hit-test code of the non-client part rather than
// key flags.
#define AFX_MSG_NCMOUSE_(message, memberFxn) \
  AFX_MSG_ENTRY_(message, 0, 0, 0, nullptr, _p->memberFxn(static_cast<UINT>(_w), AFX_MSG_POINT_); return 0;)
#define ON_WM_NCMOUSEMOVE() AFX_MSG_NCMOUSE_(WM_NCMOUSEMOVE, OnNcMouseMove)
#define ON_WM_NCLBUTTONDOWN() AFX_MSG_NCMOUSE_(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() AFX_MSG_NCMOUSE_(WM_NCLBUTTONUP, OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK() AFX_MSG_NCMOUSE_(WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk)
// The handler may edit the WINDOWPOS from lParam to change the pending move or resize before it
// happens.
#define ON_WM_WINDOWPOSCHANGING()            \
  AFX_MSG_ENTRY_(WM_WINDOWPOSCHANGING, 0, 0, 0, nullptr, \
                 _p->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(_l)); return 0;)
#define ON_WM_WINDOWPOSCHANGED()            \
  AFX_MSG_ENTRY_(WM_WINDOWPOSCHANGED, 0, 0, 0, nullptr, \
                 _p->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(_l)); return 0;)
// The handler fills the MINMAXINFO in place; the entry returns 0.
#define ON_WM_GETMINMAXINFO() \
  AFX_MSG_ENTRY_(WM_GETMINMAXINFO, 0, 0, 0, nullptr, _p->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(_l)); return 0;)
// wParam says which style set changed (GWL_STYLE or GWL_EXSTYLE), and lParam holds the old and new
// values.
#define ON_WM_STYLECHANGED()                                                                          \
  AFX_MSG_ENTRY_(WM_STYLECHANGED, 0, 0, 0, nullptr,                                                   \
                 _p->OnStyleChanged(static_cast<int>(_w), reinterpret_cast<LPSTYLESTRUCT>(_l)); return 0;)
// The popup's menu handle comes from wParam. Its item position is the low word of lParam and the
// system-menu flag is the high word.
#define ON_WM_INITMENUPOPUP()                                                                           \
  AFX_MSG_ENTRY_(WM_INITMENUPOPUP, 0, 0, 0, nullptr,                                                    \
                 _p->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(_w)), LOWORD(_l),          \
                                     static_cast<BOOL>(HIWORD(_l)));                                     \
                 return 0;)
