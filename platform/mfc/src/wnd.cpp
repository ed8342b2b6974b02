// CCmdTarget and CWnd: message maps, the window procedure, attaching and
// subclassing, creation, and the window members.

#include <cstdio>
#include <cstring>
#include <exception>

#include "afxcmn.h"
#include "afximpl.h"
#include "standin/detail/handles.h"

// ---- Command targets -------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {

// Returning null ends the walk over base maps in FindMessageEntry.
const AFX_MSGMAP* NoBaseMap() { return nullptr; }

// The entry with a null handler ends the scan at once, so this map has no entries.
const AFX_MSGMAP_ENTRY kNoEntries[] = {{0, 0, 0, 0, nullptr, nullptr}};

bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// The code and id a command-like message carries, for matching entries.
bool EntryMatches(const AFX_MSGMAP_ENTRY& e, UINT message, UINT code, UINT id) {
  // A registered-message entry matches by the registered number alone; while that number is still
  // 0 the entry matches nothing.
  if (e.pnRegistered != nullptr) return *e.pnRegistered != 0 && *e.pnRegistered == message;
  if (e.nMessage != message) return false;
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
      // Compares only the low 16 bits of the code, and accepts any id from nID through nLastID.
      return static_cast<WORD>(e.nCode) == static_cast<WORD>(code) && id >= e.nID && id <= e.nLastID;
    case WM_REFLECT_BASE + WM_COMMAND:
    case WM_REFLECT_BASE + WM_NOTIFY:
      // Reflected commands and notifications reach the control itself, so only the code is
      // compared.
      return static_cast<WORD>(e.nCode) == static_cast<WORD>(code);
    default:
      return true;
  }
}

}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP map = {&NoBaseMap, &kNoEntries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  // All WM_CTLCOLOR* messages look up one WM_CTLCOLOR entry. For the reflected check, the unsigned
  // subtraction wraps for ordinary messages and falls outside the colour range, so only reflected
  // colour messages are remapped.
  if (IsCtlColor(message)) message = WM_CTLCOLOR;
  if (IsCtlColor(message - WM_REFLECT_BASE)) message = WM_REFLECT_BASE + WM_CTLCOLOR;
  // The most derived map is searched first, then each base in turn, so a derived entry hides a
  // base entry for the same message; the first match wins.
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr; map = map->pfnGetBaseMap()) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn != nullptr; ++e) {
      if (EntryMatches(*e, message, code, id)) return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void*) {
  // A high word of WM_NOTIFY, as built by OnNotify, marks a notification, and pExtra must then be
  // an AFX_NOTIFY. Any other value is a command.
  const UINT message = HIWORD(static_cast<UINT>(nCode)) == WM_NOTIFY ? WM_NOTIFY : WM_COMMAND;
  const UINT code = LOWORD(static_cast<UINT>(nCode));
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, code, nID);
  if (e == nullptr) return FALSE;
  if (message == WM_NOTIFY) {
    auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
    // A notify handler receives the result pointer in wParam and the NMHDR in lParam.
    e->pfn(this, WM_NOTIFY, reinterpret_cast<WPARAM>(notify->pResult), reinterpret_cast<LPARAM>(notify->pNMHDR));
  } else {
    e->pfn(this, WM_COMMAND, MAKEWPARAM(nID, code), 0);
  }
  // Reports TRUE whenever an entry was found, whatever the handler returned.
  return TRUE;
}

// ---- Window objects ------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const CWnd CWnd::wndTop(HWND_TOP);
// These markers only carry the HWND_* pseudo-handles for z-order calls; they are never attached to
// a window.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

// CWnd handles these itself so that owner-draw, colour and scroll messages can be reflected to
// child controls, and so it can finish WM_NCDESTROY.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_NCDESTROY()
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
  ON_WM_CTLCOLOR()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

namespace {

// The temporary map calls this before it deletes a wrapper, so the wrapper's destructor finds no
// handle.
void ReleaseWindow(CObject* o) { static_cast<CWnd*>(o)->m_hWnd = nullptr; }
// Tells the purge whether a temporary's handle still names a live window.
bool WindowAlive(const void* h) { return IsWindow(static_cast<HWND>(const_cast<void*>(h))) != FALSE; }

// Clears the thread's main and active window pointers if they name this object, so no stale
// pointer is left behind.
void ClearThreadPointers(CWnd* wnd) {
  if (CWinThread* t = afx::State().thread) {
    if (t->m_pMainWnd == wnd) t->m_pMainWnd = nullptr;
    if (t->m_pActiveWnd == wnd) t->m_pActiveWnd = nullptr;
  }
}

}  // namespace

CWnd::CWnd() = default;

CWnd::CWnd(HWND hWnd) : m_hWnd(hWnd) {}

CWnd::~CWnd() {
  // The z-order markers name no window and must not touch the handle maps or
  // the thread state: they are destroyed when the library unloads, after
  // those may be gone.
  if (this == &wndTop || this == &wndBottom || this == &wndTopMost || this == &wndNoTopMost) return;
  // Only the object registered as the window's permanent owner destroys it. Temporaries and
  // detached objects leave the window alone.
  if (m_hWnd != nullptr && afx::FindPermanent(afx::MapKind::Window, m_hWnd) == this) {
    // The derived parts are gone: only this object's handlers see the rest.
    CWnd::DestroyWindow();
    // If destruction left the handle attached, for example because it failed, detach so the map
    // does not keep a pointer to a dead object.
    if (m_hWnd != nullptr) Detach();
  }
  afx::ReleaseControlSite(m_pCtrlSite);
  ClearThreadPointers(this);
}

namespace {

// A temporary object of the control class the window is (CButton for a
// button, ...), so that the usual cast of GetDlgItem's result to the
// control's class is a cast to what the object really is.
std::unique_ptr<CWnd> MakeWrapperFor(HWND hWnd) {
  // A failed GetClassNameA leaves the name empty and yields a plain CWnd. The class comparisons
  // ignore ASCII case.
  char name[64] = "";
  ::GetClassNameA(hWnd, name, sizeof(name));
  const CString cls(name);
  if (cls.CompareNoCase(WC_BUTTONA) == 0) return std::make_unique<CButton>();
  if (cls.CompareNoCase(WC_EDITA) == 0) return std::make_unique<CEdit>();
  if (cls.CompareNoCase(WC_STATICA) == 0) return std::make_unique<CStatic>();
  if (cls.CompareNoCase("ScrollBar") == 0) return std::make_unique<CScrollBar>();
  if (cls.CompareNoCase(RICHEDIT_CLASSA) == 0) return std::make_unique<CRichEditCtrl>();
  if (cls.CompareNoCase(PROGRESS_CLASSA) == 0) return std::make_unique<CProgressCtrl>();
  if (cls.CompareNoCase(TOOLTIPS_CLASSA) == 0) return std::make_unique<CToolTipCtrl>();
  return std::make_unique<CWnd>();
}

}  // namespace

// Looks for a permanent owner first, then an existing temporary, and otherwise makes a new
// temporary. Temporaries belong to the map and are deleted by DeleteTemporaries or by the purge,
// so the returned pointer must not be kept.
CWnd* CWnd::FromHandle(HWND hWnd) {
  if (hWnd == nullptr) return nullptr;
  if (CWnd* permanent = FromHandlePermanent(hWnd)) return permanent;
  // Once the count passes the threshold, wrappers whose windows are gone are dropped before a new
  // one is added.
  if (afx::TemporaryCount() > afx::kTemporaryPurgeThreshold) {
    afx::PurgeTemporaries(afx::MapKind::Window, &WindowAlive);
  }
  if (CObject* temp = afx::FindTemporary(afx::MapKind::Window, hWnd, RUNTIME_CLASS(CWnd))) {
    return static_cast<CWnd*>(temp);
  }
  std::unique_ptr<CWnd> made = MakeWrapperFor(hWnd);
  made->m_hWnd = hWnd;
  CWnd* raw = made.get();
  // The map takes ownership; raw stays valid until that temporary is deleted.
  afx::AddTemporary(afx::MapKind::Window, hWnd, RUNTIME_CLASS(CWnd), std::move(made), &ReleaseWindow);
  return raw;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  return static_cast<CWnd*>(afx::FindPermanent(afx::MapKind::Window, hWnd));
}

// Fails on a null handle, on an object that already has a window, and on a handle that already has
// a permanent owner. Attaching alone does not route the window's messages to this object.
BOOL CWnd::Attach(HWND hWndNew) {
  if (hWndNew == nullptr || m_hWnd != nullptr) return FALSE;
  if (!afx::AddPermanent(afx::MapKind::Window, hWndNew, this)) return FALSE;
  m_hWnd = hWndNew;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h != nullptr) afx::RemovePermanent(afx::MapKind::Window, h, this);
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (!Attach(hWnd)) return FALSE;
  // PreSubclassWindow runs after the handle is attached but before the window procedure is
  // switched.
  PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // If the window already used AfxWndProc, it is not saved as the super procedure, which would
  // otherwise make DefWindowProc call back into the framework.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  // Fails if there is no parent or no child with that id.
  HWND control = pParent ? ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)) : nullptr;
  return control ? SubclassWindow(control) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  if (m_hWnd == nullptr) return nullptr;
  // Restores the original procedure only when one was saved by SubclassWindow.
  if (m_pfnSuper != nullptr) SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

// ---- Creation ----------------------------------------------------------------------------------

LPCTSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  // One name per combination, kept for the process.
  static thread_local char name[96];
  // The name lives in a per-thread buffer, so the returned pointer is overwritten by the next call
  // on the same thread.
  std::snprintf(name, sizeof(name), "Afx:%x:%x:%x:%x", nClassStyle, standin::detail::HandleValue(hCursor),
                standin::detail::HandleValue(hbrBackground), standin::detail::HandleValue(hIcon));
  WNDCLASSA wc{};
  HINSTANCE instance = AfxGetInstanceHandle();
  // A class already registered under this name is reused rather than registered again.
  if (!GetClassInfoA(instance, name, &wc)) {
    wc.style = nClassStyle;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.hInstance = instance;
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.hIcon = hIcon;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  }
  return name;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs) {
  if (cs.lpszClass == nullptr) {
    // The default class gives double-click messages, the arrow cursor and the COLOR_WINDOW + 1
    // brush.
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1)));
  }
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  // An object that already owns a window cannot create another.
  if (m_hWnd != nullptr) return FALSE;
  CREATESTRUCTA cs{};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle);
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = lpParam;
  if (!PreCreateWindow(cs)) {
    // A refusal gets the same PostNcDestroy cleanup as a destroyed window.
    PostNcDestroy();
    return FALSE;
  }
  // The hook wraps only the creation call and is removed whatever the result.
  afx::HookWindowCreate(this);
  HWND hWnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  afx::UnhookWindowCreate();
  if (hWnd == nullptr) return FALSE;
  // Succeeds only if the hook attached this object to the new window. A window created but left
  // unattached still yields FALSE.
  return m_hWnd == hWnd;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  // The rectangle becomes a position and size: {10, 20, 110, 70} gives x 10, y 20, width 100 and
  // height 50. nID travels in the menu slot as the child id.
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext*) {
  // Always adds WS_CHILD and uses no extended style; the create context is ignored.
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, nullptr);
}

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  HWND h = m_hWnd;
  if (m_pCtrlSite != nullptr) {
    // The control takes its window down as it closes.
    afx::ReleaseControlSite(m_pCtrlSite);
    // The control already destroyed its window, so the object only detaches and reports success.
    if (!::IsWindow(h)) {
      if (FromHandlePermanent(h) == this) Detach();
      return TRUE;
    }
  }
  // Permanence is read before destruction because handling WM_NCDESTROY may detach the object.
  const bool permanent = FromHandlePermanent(h) == this;
  BOOL result = ::DestroyWindow(h);
  // A window only attached (not subclassed) never showed us WM_NCDESTROY.
  if (permanent && !::IsWindow(h) && FromHandlePermanent(h) == this) Detach();
  return result;
}

// ---- The window procedure -------------------------------------------------------------------------

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  // Windows without a permanent object get plain default processing.
  if (pWnd == nullptr) return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
  return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

namespace {

// What the window procedure answers when a handler throws.
LRESULT ReportHandlerFailure(UINT message, const char* text, CException* e) {
  if (e != nullptr) {
    // A CUserException is deleted without a message; any other CException is reported first.
    if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) e->ReportError(MB_ICONEXCLAMATION);
    e->Delete();
  } else {
    AfxMessageBox(text, MB_ICONEXCLAMATION);
  }
  // Answering -1 to WM_CREATE makes the window creation fail; every other message answers 0.
  return message == WM_CREATE ? -1 : 0;
}

// After WM_NCDESTROY: the main window is gone, the object lets go of the
// handle and may delete itself.
void FinishNcDestroy(CWnd* wnd) {
  CWinThread* thread = afx::State().thread;
  // When the main window goes, a quit message is posted so the thread's message loop ends.
  if (thread != nullptr && thread->m_pMainWnd == wnd) AfxPostQuitMessage(0);
  ClearThreadPointers(wnd);
  wnd->Detach();
}

}  // namespace

LRESULT AFXAPI AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  afx::ThreadState& st = afx::State();
  // The outer message is saved and restored, so a handler that sends a nested message still finds
  // its own message for Default and GetCurrentMessage once that send returns.
  const MSG saved = st.last_sent;
  st.last_sent.hwnd = hWnd;
  st.last_sent.message = nMsg;
  st.last_sent.wParam = wParam;
  st.last_sent.lParam = lParam;
  LRESULT result = 0;
  try {
    // Only CException pointers and std::exception are caught here; any other exception passes out
    // of the window procedure.
    result = pWnd->WindowProc(nMsg, wParam, lParam);
  } catch (CException* e) {
    result = ReportHandlerFailure(nMsg, nullptr, e);
  } catch (const std::exception& e) {
    result = ReportHandlerFailure(nMsg, e.what(), nullptr);
  }
  // The object may be gone by now (PostNcDestroy): look it up again.
  if (nMsg == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == pWnd) {
    FinishNcDestroy(pWnd);
    // PostNcDestroy runs last because it may delete the object; pWnd is not used after it.
    pWnd->PostNcDestroy();
  }
  afx::State().last_sent = saved;
  return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Mapped handlers get the first chance; anything unhandled goes to DefWindowProc.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT result = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *pResult = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    auto* nmhdr = reinterpret_cast<NMHDR*>(lParam);
    // A notification without a header or sender is not routed and gets default processing.
    if (nmhdr == nullptr || nmhdr->hwndFrom == nullptr || !OnNotify(wParam, lParam, &result)) return FALSE;
    *pResult = result;
    return TRUE;
  }
  // Other messages match on their number alone.
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message);
  if (e == nullptr) return FALSE;
  *pResult = e->pfn(this, message, wParam, lParam);
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed window passes messages to its original procedure, any other to DefWindowProcA.
  if (m_pfnSuper != nullptr) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // Replays the message currently being handled, not the handler's arguments, so it is only
  // meaningful inside a handler running under AfxCallWndProc.
  const MSG& m = afx::State().last_sent;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

const MSG* PASCAL CWnd::GetCurrentMessage() { return &afx::State().last_sent; }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT nID = LOWORD(wParam);
  HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
  int nCode = HIWORD(wParam);
  if (hWndCtrl == nullptr) {
    nCode = CN_COMMAND;  // a menu or an accelerator
  } else {
    if (ReflectLastMsg(hWndCtrl)) return TRUE;  // the control took it
    // A control notification whose id is 0 is not routed to command handlers.
    if (nID == 0) return FALSE;
  }
  return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
  auto* nmhdr = reinterpret_cast<NMHDR*>(lParam);
  // OnWndMsg has already checked nmhdr and its sender. The child gets the reflected notification
  // first; otherwise the code is routed with WM_NOTIFY in its high word.
  if (ReflectLastMsg(nmhdr->hwndFrom, pResult)) return TRUE;
  AFX_NOTIFY notify{pResult, nmhdr};
  return OnCmdMsg(static_cast<UINT>(nmhdr->idFrom), static_cast<int>(MAKELONG(nmhdr->code, WM_NOTIFY)), &notify,
                  nullptr);
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
  CWnd* child = FromHandlePermanent(hWndChild);
  // Only a permanent child object can take a reflected message. A window reflecting to itself is
  // refused, which prevents a loop.
  if (child == nullptr || child == this) return FALSE;
  const MSG& m = afx::State().last_sent;
  LRESULT ignored = 0;
  return child->OnChildNotify(m.message, m.wParam, m.lParam, pResult ? pResult : &ignored);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // The reflected number is WM_REFLECT_BASE plus the message, with every colour message collapsed
  // to WM_CTLCOLOR.
  const UINT reflected = WM_REFLECT_BASE + (IsCtlColor(message) ? static_cast<UINT>(WM_CTLCOLOR) : message);
  switch (message) {
    case WM_COMMAND: {
      const AFX_MSGMAP_ENTRY* e = FindMessageEntry(reflected, HIWORD(wParam));
      // A nonzero handler return means the control took the command; otherwise the parent handles
      // it.
      return e != nullptr && e->pfn(this, reflected, wParam, lParam) != 0;
    }
    case WM_NOTIFY: {
      auto* nmhdr = reinterpret_cast<NMHDR*>(lParam);
      const AFX_MSGMAP_ENTRY* e = FindMessageEntry(reflected, nmhdr->code);
      // The result pointer travels in wParam so the control's handler can set the notification's
      // answer.
      return e != nullptr && e->pfn(this, reflected, reinterpret_cast<WPARAM>(pResult), lParam) != 0;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // These count as taken whenever an entry exists, and the handler's return value becomes the
      // result.
      const AFX_MSGMAP_ENTRY* e = FindMessageEntry(reflected);
      if (e == nullptr) return FALSE;
      *pResult = e->pfn(this, reflected, wParam, lParam);
      return TRUE;
    }
    default:
      if (IsCtlColor(message)) {
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(reflected);
        if (e == nullptr) return FALSE;
        // The handler gets the DC and the colour type; a null brush is no answer.
        LRESULT brush = e->pfn(this, reflected, wParam, static_cast<LPARAM>(message - WM_CTLCOLORMSGBOX));
        if (brush == 0) return FALSE;
        *pResult = brush;
        return TRUE;
      }
      return FALSE;
  }
}

// ---- Default handlers -----------------------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCTA) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() {
  Default();
  // A control goes with its window (its container is going away).
  afx::ReleaseControlSite(m_pCtrlSite);
  // Finishing here detaches the object, so when AfxCallWndProc looks the handle up again after
  // this handler, it skips its own finishing and PostNcDestroy runs only once.
  if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) {
    FinishNcDestroy(this);
    PostNcDestroy();
  }
}
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysChar(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
void CWnd::OnNcMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnStyleChanged(int, LPSTYLESTRUCT) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }

void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar) {
  LRESULT result = 0;
  // A scroll bar control gets the message by reflection first; otherwise default processing
  // follows.
  if (pScrollBar != nullptr && ReflectLastMsg(pScrollBar->m_hWnd, &result)) return;
  Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar) {
  LRESULT result = 0;
  if (pScrollBar != nullptr && ReflectLastMsg(pScrollBar->m_hWnd, &result)) return;
  Default();
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
  if (lpDrawItemStruct->CtlType == ODT_MENU) {
    // The item's own menu, else the menu being tracked (which holds it in a submenu).
    CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(lpDrawItemStruct->hwndItem));
    // For menu items, hwndItem holds a menu handle. If that menu has no object, the tracked menu
    // draws the item.
    if (menu == nullptr) menu = CMenu::FromHandlePermanent(afx::State().tracking_menu);
    if (menu != nullptr) {
      menu->DrawItem(lpDrawItemStruct);
      return;
    }
  } else {
    LRESULT result = 0;
    if (ReflectLastMsg(lpDrawItemStruct->hwndItem, &result)) return;
  }
  Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  if (lpMeasureItemStruct->CtlType == ODT_MENU) {
    // The menu being tracked (or the one of its submenus holding the item).
    HMENU tracking = afx::State().tracking_menu;
    if (CMenu* menu = CMenu::FromHandlePermanent(tracking)) {
      menu->MeasureItem(lpMeasureItemStruct);
      return;
    }
  } else {
    LRESULT result = 0;
    // The measure message names no window, so the control is found by its id among this window's
    // children.
    HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(lpMeasureItemStruct->CtlID));
    if (control != nullptr && ReflectLastMsg(control, &result)) return;
  }
  Default();
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT) {
  LRESULT result = 0;
  // A brush comes back by reflection only when the child's handler returned a non-null brush.
  if (pWnd != nullptr && ReflectLastMsg(pWnd->m_hWnd, &result)) return reinterpret_cast<HBRUSH>(result);
  return reinterpret_cast<HBRUSH>(Default());
}

// ---- Pre-translation and modal loops ------------------------------------------------------------------

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::PreTranslateInput(LPMSG lpMsg) {
  const UINT m = lpMsg->message;
  // Only keyboard and mouse messages are offered to dialog navigation.
  if ((m < WM_KEYFIRST || m > WM_KEYLAST) && (m < WM_MOUSEFIRST || m > WM_MOUSELAST)) return FALSE;
  return IsDialogMessage(lpMsg);
}

BOOL PASCAL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
  // Goes from the message's target up through its parents, giving each permanent object a chance;
  // hWndStop is included and ends the walk.
  for (HWND hWnd = pMsg->hwnd; hWnd != nullptr; hWnd = ::GetParent(hWnd)) {
    if (CWnd* wnd = FromHandlePermanent(hWnd)) {
      if (wnd->PreTranslateMessage(pMsg)) return TRUE;
    }
    if (hWnd == hWndStop) break;
  }
  return FALSE;
}

BOOL CWnd::IsDialogMessage(LPMSG lpMsg) { return ::IsDialogMessageA(m_hWnd, lpMsg); }

// The loop keeps going while WF_CONTINUEMODAL is set; EndModalLoop clears it.
BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) != 0; }

void CWnd::EndModalLoop(int nResult) {
  m_nModalResult = nResult;
  // Posting WM_NULL wakes a loop that is waiting for messages so it sees the cleared flag. A
  // second call only replaces the result.
  if (m_nFlags & WF_CONTINUEMODAL) {
    m_nFlags &= ~static_cast<UINT>(WF_CONTINUEMODAL);
    PostMessage(WM_NULL);
  }
}

namespace {

// True for messages after which the loop runs its idle steps again; WM_PAINT, WM_NULL and message
// 0x0118 do not restart them.
bool IsIdle(const MSG& m) { return m.message != WM_PAINT && m.message != 0x0118 && m.message != WM_NULL; }

}  // namespace

int CWnd::RunModalLoop(DWORD dwFlags) {
  HWND hWnd = m_hWnd;
  // With MLF_SHOWONIDLE, a hidden window is shown at the first idle moment or at the first key
  // press, whichever comes first.
  bool show_pending = (dwFlags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
  HWND parent = ::GetParent(hWnd);
  m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
  // The loop also ends when the window goes (destroyed instead of ended).
  auto keep_going = [&] { return ContinueModal() && ::IsWindow(hWnd); };
  MSG peek;
  bool idle = true;
  for (;;) {
    // Idle steps run only while the queue is empty: WM_ENTERIDLE to the parent and WM_KICKIDLE to
    // the window, unless the flags suppress them. After one idle round they pause until a message
    // that restarts them.
    while (idle && !::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (show_pending) {
        ShowWindow(SW_SHOWNORMAL);
        UpdateWindow();
        show_pending = false;
      }
      if (parent != nullptr && !(dwFlags & MLF_NOIDLEMSG)) {
        ::SendMessageA(parent, WM_ENTERIDLE, 0 /* MSGF_DIALOGBOX */, reinterpret_cast<LPARAM>(hWnd));
      }
      if (!(dwFlags & MLF_NOKICKIDLE)) ::SendMessageA(hWnd, WM_KICKIDLE, 0, 0);
      if (!keep_going()) goto done;
      idle = false;
    }
    do {
      if (!keep_going()) goto done;
      // A false return means WM_QUIT was taken, so it is posted again with the same exit code.
      if (!AfxPumpMessage()) {
        // A quit request ends the loop and stays queued for the outer loop.
        AfxPostQuitMessage(static_cast<int>(AfxGetCurrentMessage()->wParam));
        m_nFlags &= ~static_cast<UINT>(WF_MODALLOOP | WF_CONTINUEMODAL);
        return -1;
      }
      const MSG& cur = *AfxGetCurrentMessage();
      if (show_pending && (cur.message == WM_SYSKEYDOWN || cur.message == WM_KEYDOWN)) {
        ShowWindow(SW_SHOWNORMAL);
        UpdateWindow();
        show_pending = false;
      }
      if (!keep_going()) goto done;
      if (IsIdle(cur)) idle = true;
    } while (::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
done:
  // Both flags are cleared on every exit. The result is the value given to EndModalLoop, or the
  // earlier stored value if the window was destroyed instead.
  m_nFlags &= ~static_cast<UINT>(WF_MODALLOOP | WF_CONTINUEMODAL);
  return m_nModalResult;
}
