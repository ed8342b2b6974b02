// The control classes: buttons, statics, edits, scroll bars, the progress
// bar, the tooltip control and the rich edit control.

#include <cstring>
#include <vector>

#include "afxcmn.h"
#include "afximpl.h"

// ---- Buttons ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CButton, CWnd)

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // Creates a window of the system BUTTON class; the caption becomes its window text.
  return CWnd::Create("BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

UINT CButton::GetState() const { return static_cast<UINT>(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0)); }
void CButton::SetState(BOOL bHighlight) { ::SendMessageA(m_hWnd, BM_SETSTATE, bHighlight, 0); }
int CButton::GetCheck() const { return static_cast<int>(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0)); }
void CButton::SetCheck(int nCheck) { ::SendMessageA(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(nCheck), 0); }
// Returns only the low word of the window style, the button's own style bits; the high word holds
// the general WS_ flags.
UINT CButton::GetButtonStyle() const { return static_cast<UINT>(::GetWindowLongA(m_hWnd, GWL_STYLE)) & 0xFFFF; }
void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) { ::SendMessageA(m_hWnd, BM_SETSTYLE, nStyle, bRedraw); }

// wParam 0 chooses a bitmap image; the control returns the handle of the image it held before.
HBITMAP CButton::SetBitmap(HBITMAP hBitmap) {
  return reinterpret_cast<HBITMAP>(
      ::SendMessageA(m_hWnd, BM_SETIMAGE, 0 /* IMAGE_BITMAP */, reinterpret_cast<LPARAM>(hBitmap)));
}

HBITMAP CButton::GetBitmap() const {
  return reinterpret_cast<HBITMAP>(::SendMessageA(m_hWnd, BM_GETIMAGE, 0 /* IMAGE_BITMAP */, 0));
}

HICON CButton::SetIcon(HICON hIcon) {
  return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, BM_SETIMAGE, 1 /* IMAGE_ICON */, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CButton::GetIcon() const {
  return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, BM_GETIMAGE, 1 /* IMAGE_ICON */, 0));
}

void CButton::Click() { ::SendMessageA(m_hWnd, BM_CLICK, 0, 0); }

// Does nothing here; a derived class draws owner-drawn buttons by overriding it.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// WM_DRAWITEM reflected from the parent is handled by DrawItem and answered with TRUE; every other
// notification goes on to CWnd.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  *pResult = TRUE;
  return TRUE;
}

// ---- Statics ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStatic, CWnd)

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create("STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

HICON CStatic::SetIcon(HICON hIcon) {
  return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, 0x0170 /* STM_SETICON */, reinterpret_cast<WPARAM>(hIcon), 0));
}

HICON CStatic::GetIcon() const {
  return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, 0x0171 /* STM_GETICON */, 0, 0));
}

HBITMAP CStatic::SetBitmap(HBITMAP hBitmap) {
  return reinterpret_cast<HBITMAP>(
      ::SendMessageA(m_hWnd, 0x0172 /* STM_SETIMAGE */, 0 /* IMAGE_BITMAP */, reinterpret_cast<LPARAM>(hBitmap)));
}

HBITMAP CStatic::GetBitmap() const {
  return reinterpret_cast<HBITMAP>(::SendMessageA(m_hWnd, 0x0173 /* STM_GETIMAGE */, 0, 0));
}

void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}

// The same reflection handling as the button: WM_DRAWITEM goes to DrawItem, and everything else
// goes to CWnd.
BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  *pResult = TRUE;
  return TRUE;
}

// ---- Edits ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create("EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CEdit::LimitText(int nChars) { ::SendMessageA(m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0); }
void CEdit::SetLimitText(UINT nMax) { ::SendMessageA(m_hWnd, EM_SETLIMITTEXT, nMax, 0); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(::SendMessageA(m_hWnd, EM_GETLIMITTEXT, 0, 0)); }

// A separate EM_SCROLLCARET brings the caret into view unless bNoScroll is set.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
  ::SendMessageA(m_hWnd, EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
  if (!bNoScroll) ::SendMessageA(m_hWnd, EM_SCROLLCARET, 0, 0);
}

// Unpacks the start from the low word and the end from the high word, sign-extended, so an end of
// 0xFFFF becomes -1; EM_SETSEL takes -1 as the end of the text.
void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll) {
  SetSel(static_cast<short>(LOWORD(dwSelection)), static_cast<short>(HIWORD(dwSelection)), bNoScroll);
}

// The packed form: start in the low word and end in the high word.
DWORD CEdit::GetSel() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, EM_GETSEL, 0, 0)); }

// Passing two pointers gets full 32-bit positions instead of the packed 16-bit halves.
void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  DWORD start = 0, end = 0;
  ::SendMessageA(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  nStartChar = static_cast<int>(start);
  nEndChar = static_cast<int>(end);
}

// A null text is sent as empty text, which deletes the selection.
void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) {
  ::SendMessageA(m_hWnd, EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText ? lpszNewText : ""));
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly) { return static_cast<BOOL>(::SendMessageA(m_hWnd, EM_SETREADONLY, bReadOnly, 0)); }
int CEdit::GetLineCount() const { return static_cast<int>(::SendMessageA(m_hWnd, EM_GETLINECOUNT, 0, 0)); }

// Sends nothing and returns 0 when the buffer is null or shorter than the two characters the size
// WORD needs; otherwise returns the number of characters the control copied.
int CEdit::GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const {
  if (lpszBuffer == nullptr || nMaxLength < 2) return 0;
  // The first WORD of the buffer holds its size (the line is not terminated).
  *reinterpret_cast<WORD*>(lpszBuffer) = static_cast<WORD>(nMaxLength);
  return static_cast<int>(
      ::SendMessageA(m_hWnd, EM_GETLINE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}

int CEdit::LineIndex(int nLine) const {
  return static_cast<int>(::SendMessageA(m_hWnd, EM_LINEINDEX, static_cast<WPARAM>(nLine), 0));
}
int CEdit::LineLength(int nLine) const {
  return static_cast<int>(::SendMessageA(m_hWnd, EM_LINELENGTH, static_cast<WPARAM>(nLine), 0));
}
int CEdit::LineFromChar(int nIndex) const {
  return static_cast<int>(::SendMessageA(m_hWnd, EM_LINEFROMCHAR, static_cast<WPARAM>(nIndex), 0));
}
BOOL CEdit::GetModify() const { return static_cast<BOOL>(::SendMessageA(m_hWnd, EM_GETMODIFY, 0, 0)); }
void CEdit::SetModify(BOOL bModified) { ::SendMessageA(m_hWnd, EM_SETMODIFY, bModified, 0); }
// The character goes through BYTE, so a negative char is not sign-extended into the WPARAM.
void CEdit::SetPasswordChar(TCHAR ch) { ::SendMessageA(m_hWnd, EM_SETPASSWORDCHAR, static_cast<BYTE>(ch), 0); }
void CEdit::Clear() { ::SendMessageA(m_hWnd, WM_CLEAR, 0, 0); }
void CEdit::EmptyUndoBuffer() { ::SendMessageA(m_hWnd, EM_EMPTYUNDOBUFFER, 0, 0); }
BOOL CEdit::Undo() { return static_cast<BOOL>(::SendMessageA(m_hWnd, EM_UNDO, 0, 0)); }

// ---- Scroll bars ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

int CScrollBar::GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
int CScrollBar::SetScrollPos(int nPos, BOOL bRedraw) { return ::SetScrollPos(m_hWnd, SB_CTL, nPos, bRedraw); }
void CScrollBar::GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const {
  ::GetScrollRange(m_hWnd, SB_CTL, lpMinPos, lpMaxPos);
}
void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw) {
  ::SetScrollRange(m_hWnd, SB_CTL, nMinPos, nMaxPos, bRedraw);
}
// cbSize and fMask are filled in here, so the caller only supplies the structure; nMask chooses
// which fields come back.
BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask) {
  lpScrollInfo->cbSize = sizeof(SCROLLINFO);
  lpScrollInfo->fMask = nMask;
  return ::GetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo);
}
// Returns TRUE whatever happens; the position that SetScrollInfo returns is dropped.
BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
  lpScrollInfo->cbSize = sizeof(SCROLLINFO);
  ::SetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo, bRedraw);
  return TRUE;
}

// ---- Progress bar ---------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(PROGRESS_CLASSA, nullptr, dwStyle, rect, pParentWnd, nID);
}

// The 16-bit bounds are packed into lParam, with the lower bound in the low word.
void CProgressCtrl::SetRange(short nLower, short nUpper) {
  ::SendMessageA(m_hWnd, PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper));
}
// The 32-bit form passes the bounds whole, the lower in wParam and the upper in lParam.
void CProgressCtrl::SetRange32(int nLower, int nUpper) {
  ::SendMessageA(m_hWnd, PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
}
// The control fills both limits into the structure, so the message's return value is not used.
void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  PBRANGE range{};
  ::SendMessageA(m_hWnd, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  nLower = range.iLow;
  nUpper = range.iHigh;
}
int CProgressCtrl::SetPos(int nPos) {
  return static_cast<int>(::SendMessageA(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(nPos), 0));
}
int CProgressCtrl::GetPos() const { return static_cast<int>(::SendMessageA(m_hWnd, PBM_GETPOS, 0, 0)); }
// Moves the position by nPos from where it is now and returns the previous position.
int CProgressCtrl::OffsetPos(int nPos) {
  return static_cast<int>(::SendMessageA(m_hWnd, PBM_DELTAPOS, static_cast<WPARAM>(nPos), 0));
}
int CProgressCtrl::SetStep(int nStep) {
  return static_cast<int>(::SendMessageA(m_hWnd, PBM_SETSTEP, static_cast<WPARAM>(nStep), 0));
}
// Advances by the step set with SetStep and returns the previous position.
int CProgressCtrl::StepIt() { return static_cast<int>(::SendMessageA(m_hWnd, PBM_STEPIT, 0, 0)); }
COLORREF CProgressCtrl::SetBarColor(COLORREF clrBar) {
  return static_cast<COLORREF>(::SendMessageA(m_hWnd, PBM_SETBARCOLOR, 0, clrBar));
}
COLORREF CProgressCtrl::SetBkColor(COLORREF clrNew) {
  return static_cast<COLORREF>(::SendMessageA(m_hWnd, PBM_SETBKCOLOR, 0, clrNew));
}

// ---- Tooltips -----------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  // A tooltip is a topmost popup with no position of its own, and the parent becomes its owner;
  // TTS_NOPREFIX keeps & characters in tip text as written.
  return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | dwStyle, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr);
}

void CToolTipCtrl::FillInToolInfo(TOOLINFOA& ti, CWnd* pWnd, UINT_PTR nIDTool) const {
  // Zeroes the structure so that fields this method leaves alone, such as rect and lpszText, start
  // empty.
  std::memset(&ti, 0, sizeof(ti));
  ti.cbSize = sizeof(ti);
  if (nIDTool == 0) {
    // The tool is the window itself, identified by its handle.
    HWND parent = ::GetParent(pWnd->m_hWnd);
    // The tool is registered under the window's parent, or under the window itself when it has
    // none. uId then holds the window handle, as TTF_IDISHWND requires.
    ti.hwnd = parent ? parent : pWnd->m_hWnd;
    ti.uFlags = TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(pWnd->m_hWnd);
  } else {
    // With a nonzero id, the tool is that id inside pWnd.
    ti.hwnd = pWnd->m_hWnd;
    ti.uId = nIDTool;
  }
}

// Returns FALSE for a null window; otherwise returns the control's answer to TTM_ADDTOOLA.
BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  if (pWnd == nullptr) return FALSE;
  TOOLINFOA ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  if (lpRectTool != nullptr) ti.rect = *lpRectTool;
  // TTF_SUBCLASS lets the tooltip see the tool window's mouse messages itself, so RelayEvent is
  // not needed for this tool.
  ti.uFlags |= TTF_SUBCLASS;
  ti.hinst = AfxGetResourceHandle();
  // The cast only fits the text into the non-const field of TOOLINFOA; the control is not expected
  // to write to it.
  ti.lpszText = const_cast<LPSTR>(lpszText);
  return static_cast<BOOL>(::SendMessageA(m_hWnd, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
  if (pWnd == nullptr) return;
  TOOLINFOA ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  ::SendMessageA(m_hWnd, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
  if (pWnd == nullptr) return;
  TOOLINFOA ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  ti.lpszText = const_cast<LPSTR>(lpszText);
  ::SendMessageA(m_hWnd, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const {
  // Emptied first so that a null window yields empty text.
  str.Empty();
  if (pWnd == nullptr) return;
  TOOLINFOA ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  // A fixed buffer of 1024 characters whose size goes in wParam. The last byte is forced to NUL
  // afterwards, so a longer tip comes back cut off and still terminated.
  std::vector<char> buffer(1024, '\0');
  ti.lpszText = buffer.data();
  ::SendMessageA(m_hWnd, TTM_GETTEXTA, buffer.size(), reinterpret_cast<LPARAM>(&ti));
  buffer.back() = '\0';
  str = buffer.data();
}

int CToolTipCtrl::GetToolCount() const { return static_cast<int>(::SendMessageA(m_hWnd, TTM_GETTOOLCOUNT, 0, 0)); }
void CToolTipCtrl::Activate(BOOL bActivate) { ::SendMessageA(m_hWnd, TTM_ACTIVATE, bActivate, 0); }

void CToolTipCtrl::RelayEvent(LPMSG lpMsg) {
  ::SendMessageA(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg));
}

// One value sets every delay of the tooltip at once.
void CToolTipCtrl::SetDelayTime(UINT nDelay) {
  ::SendMessageA(m_hWnd, TTM_SETDELAYTIME, 0 /* TTDT_AUTOMATIC */, static_cast<LPARAM>(nDelay));
}
// dwDuration chooses which delay iTime sets.
void CToolTipCtrl::SetDelayTime(DWORD dwDuration, int iTime) {
  ::SendMessageA(m_hWnd, TTM_SETDELAYTIME, dwDuration, iTime);
}
int CToolTipCtrl::SetMaxTipWidth(int iWidth) {
  return static_cast<int>(::SendMessageA(m_hWnd, TTM_SETMAXTIPWIDTH, 0, iWidth));
}
void CToolTipCtrl::Pop() { ::SendMessageA(m_hWnd, TTM_POP, 0, 0); }

// ---- Rich edit ---------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

BOOL CRichEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(RICHEDIT_CLASSA, nullptr, dwStyle, rect, pParentWnd, nID);
}

// The mask decides which notifications the control sends to its parent; SetEventMask returns the
// previous mask.
DWORD CRichEditCtrl::GetEventMask() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, EM_GETEVENTMASK, 0, 0)); }
DWORD CRichEditCtrl::SetEventMask(DWORD dwEventMask) {
  return static_cast<DWORD>(::SendMessageA(m_hWnd, EM_SETEVENTMASK, 0, static_cast<LPARAM>(dwEventMask)));
}
COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr) {
  return static_cast<COLORREF>(::SendMessageA(m_hWnd, EM_SETBKGNDCOLOR, bSysColor, static_cast<LPARAM>(cr)));
}
// EM_EXLIMITTEXT takes the limit in lParam as a whole LONG rather than in wParam.
void CRichEditCtrl::LimitText(LONG nChars) { ::SendMessageA(m_hWnd, EM_EXLIMITTEXT, 0, nChars); }
LONG CRichEditCtrl::GetLimitText() const { return static_cast<LONG>(::SendMessageA(m_hWnd, EM_GETLIMITTEXT, 0, 0)); }
BOOL CRichEditCtrl::SetReadOnly(BOOL bReadOnly) {
  return static_cast<BOOL>(::SendMessageA(m_hWnd, EM_SETREADONLY, bReadOnly, 0));
}
DWORD CRichEditCtrl::SetOptions(WORD wOp, DWORD dwFlags) {
  return static_cast<DWORD>(::SendMessageA(m_hWnd, EM_SETOPTIONS, wOp, static_cast<LPARAM>(dwFlags)));
}

// Builds a CHARRANGE for EM_EXSETSEL, which takes 32-bit positions.
void CRichEditCtrl::SetSel(LONG nStartChar, LONG nEndChar) {
  CHARRANGE cr{static_cast<LONG>(nStartChar), static_cast<LONG>(nEndChar)};
  SetSel(cr);
}
void CRichEditCtrl::SetSel(CHARRANGE& cr) { ::SendMessageA(m_hWnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr)); }
void CRichEditCtrl::GetSel(LONG& nStartChar, LONG& nEndChar) const {
  CHARRANGE cr{};
  GetSel(cr);
  nStartChar = cr.cpMin;
  nEndChar = cr.cpMax;
}
void CRichEditCtrl::GetSel(CHARRANGE& cr) const {
  ::SendMessageA(m_hWnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
}

// Sizes the buffer from the selection: start 3 and end 8 give 5 characters, while a reversed or
// empty range gives 0. ReleaseBuffer then sets the length from the terminating NUL.
CString CRichEditCtrl::GetSelText() const {
  CHARRANGE cr{};
  GetSel(cr);
  const int n = cr.cpMax > cr.cpMin ? cr.cpMax - cr.cpMin : 0;
  CString text;
  ::SendMessageA(m_hWnd, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text.GetBufferSetLength(n)));
  text.ReleaseBuffer();
  return text;
}

void CRichEditCtrl::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) {
  ::SendMessageA(m_hWnd, EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText ? lpszNewText : ""));
}
void CRichEditCtrl::Clear() { ::SendMessageA(m_hWnd, WM_CLEAR, 0, 0); }
LONG CRichEditCtrl::GetTextLength() const { return static_cast<LONG>(::SendMessageA(m_hWnd, WM_GETTEXTLENGTH, 0, 0)); }
// The flags and code page travel in a GETTEXTLENGTHEX structure whose address goes in wParam.
LONG CRichEditCtrl::GetTextLengthEx(DWORD dwFlags, UINT uCodePage) const {
  GETTEXTLENGTHEX g{dwFlags, uCodePage};
  return static_cast<LONG>(::SendMessageA(m_hWnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&g), 0));
}

// The buffer is sized from the range, and ReleaseBuffer(got) keeps exactly the characters the
// control copied: the range 2 to 6 of "abcdefgh" yields "cdef" and 4.
int CRichEditCtrl::GetTextRange(int nFirst, int nLast, CString& refString) const {
  const int n = nLast > nFirst ? nLast - nFirst : 0;
  TEXTRANGEA tr{{nFirst, nLast}, refString.GetBufferSetLength(n)};
  const int got = static_cast<int>(::SendMessageA(m_hWnd, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)));
  refString.ReleaseBuffer(got);
  return got;
}

int CRichEditCtrl::GetLineCount() const { return static_cast<int>(::SendMessageA(m_hWnd, EM_GETLINECOUNT, 0, 0)); }

// Same size-WORD rule as CEdit::GetLine: nothing is sent for a null or too-short buffer.
int CRichEditCtrl::GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const {
  if (lpszBuffer == nullptr || nMaxLength < 2) return 0;
  *reinterpret_cast<WORD*>(lpszBuffer) = static_cast<WORD>(nMaxLength);
  return static_cast<int>(
      ::SendMessageA(m_hWnd, EM_GETLINE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}

int CRichEditCtrl::LineIndex(int nLine) const {
  return static_cast<int>(::SendMessageA(m_hWnd, EM_LINEINDEX, static_cast<WPARAM>(nLine), 0));
}
int CRichEditCtrl::LineLength(int nLine) const {
  return static_cast<int>(::SendMessageA(m_hWnd, EM_LINELENGTH, static_cast<WPARAM>(nLine), 0));
}
// The extended message takes the character index in lParam as a whole LONG.
LONG CRichEditCtrl::LineFromChar(LONG nIndex) const {
  return static_cast<LONG>(::SendMessageA(m_hWnd, EM_EXLINEFROMCHAR, 0, nIndex));
}
int CRichEditCtrl::GetFirstVisibleLine() const {
  return static_cast<int>(::SendMessageA(m_hWnd, EM_GETFIRSTVISIBLELINE, 0, 0));
}
// EM_LINESCROLL takes the horizontal characters in wParam and the vertical lines in lParam, the
// reverse of this method's argument order.
void CRichEditCtrl::LineScroll(int nLines, int nChars) {
  ::SendMessageA(m_hWnd, EM_LINESCROLL, static_cast<WPARAM>(nChars), nLines);
}
void CRichEditCtrl::HideSelection(BOOL bHide, BOOL bPerm) { ::SendMessageA(m_hWnd, EM_HIDESELECTION, bHide, bPerm); }

// cbSize is set from the structure before each call, so callers need not fill it in.
BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMATA& cf) {
  cf.cbSize = sizeof(cf);
  return static_cast<BOOL>(::SendMessageA(m_hWnd, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
}
BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMATA& cf) {
  cf.cbSize = sizeof(cf);
  return static_cast<BOOL>(::SendMessageA(m_hWnd, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
}
// SCF_WORD together with SCF_SELECTION applies the format to the selection widened to whole words.
BOOL CRichEditCtrl::SetWordCharFormat(CHARFORMATA& cf) {
  cf.cbSize = sizeof(cf);
  return static_cast<BOOL>(
      ::SendMessageA(m_hWnd, EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, reinterpret_cast<LPARAM>(&cf)));
}
DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMATA& cf) const {
  cf.cbSize = sizeof(cf);
  return static_cast<DWORD>(::SendMessageA(m_hWnd, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
}
DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMATA& cf) const {
  cf.cbSize = sizeof(cf);
  return static_cast<DWORD>(::SendMessageA(m_hWnd, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
}

// The control pulls its data through the callback in es; the result is the number of characters
// read.
LONG CRichEditCtrl::StreamIn(int nFormat, EDITSTREAM& es) {
  return static_cast<LONG>(::SendMessageA(m_hWnd, EM_STREAMIN, static_cast<WPARAM>(nFormat), reinterpret_cast<LPARAM>(&es)));
}
LONG CRichEditCtrl::StreamOut(int nFormat, EDITSTREAM& es) {
  return static_cast<LONG>(
      ::SendMessageA(m_hWnd, EM_STREAMOUT, static_cast<WPARAM>(nFormat), reinterpret_cast<LPARAM>(&es)));
}
