/*
 * Skinned variants of standard controls. The edit keeps its standard drawing under a one-pixel
 * kBorder frame. The label and the check box paint themselves, over either the parent or a solid
 * background. The rich edit appends at the end, can refuse focus when display-only, and saves its
 * text with CR LF breaks.
 */
#include "Dressel/SkinControls.h"

#include <afxdlgs.h>

#include "skin_paint.h"

// ---- CSkinEdit ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSkinEdit, CEdit)
  ON_WM_NCPAINT()
END_MESSAGE_MAP()

void CSkinEdit::OnNcPaint() {
  // Default draws the standard frame first; only edits that have a border get it overdrawn.
  Default();
  if (!(GetStyle() & WS_BORDER) && !(GetExStyle() & WS_EX_CLIENTEDGE)) return;
  CWindowDC dc(this);
  CRect frame;
  GetWindowRect(&frame);
  // Window-DC coordinates start at the window's own top-left corner.
  frame.OffsetRect(-frame.left, -frame.top);
  CBrush border(kBorder);
  dc.FrameRect(&frame, &border);
}

// ---- CSkinLabel ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSkinLabel, CStatic)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CSkinLabel::SetTextColor(COLORREF color) {
  // An unchanged colour causes no repaint.
  if (m_crText == color) return;
  m_crText = color;
  if (m_hWnd != nullptr) Invalidate();
}

void CSkinLabel::SetTransparent(BOOL bTransparent) {
  if (m_bTransparent == bTransparent) return;
  m_bTransparent = bTransparent;
  if (m_hWnd != nullptr) Invalidate();
}

void CSkinLabel::SetText(LPCTSTR text) {
  // Before the window exists, the text is not kept.
  if (m_hWnd != nullptr) SetWindowText(text ? text : "");
}

BOOL CSkinLabel::OnEraseBkgnd(CDC*) { return TRUE; }

void CSkinLabel::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (m_bTransparent) {
    // A transparent label shows the parent's drawing beneath it.
    dressel::PaintParentUnder(m_hWnd, dc);
  } else {
    // The parent's answer paints the background, as for a standard static.
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        GetParent() ? GetParent()->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC),
                                               reinterpret_cast<LPARAM>(m_hWnd))
                    : 0);
    // The system button-face brush is used when the parent returns no brush.
    if (brush == nullptr) brush = ::GetSysColorBrush(COLOR_BTNFACE);
    ::FillRect(dc.m_hDC, &client, brush);
  }
  CString text;
  GetWindowText(text);
  HGDIOBJ old = dc.SelectObject(dressel::ControlFont(m_hWnd));
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_crText);
  // Wraps at words and shows '&' as written.
  dc.DrawText(text, &client, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  dc.SelectObject(old);
}

// ---- CSkinCheckBox ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSkinCheckBox, CButton)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CSkinCheckBox::SetTransparent(BOOL bTransparent) {
  if (m_bTransparent == bTransparent) return;
  m_bTransparent = bTransparent;
  if (m_hWnd != nullptr) Invalidate();
}

BOOL CSkinCheckBox::OnEraseBkgnd(CDC*) { return TRUE; }

void CSkinCheckBox::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (m_bTransparent) {
    dressel::PaintParentUnder(m_hWnd, dc);
  } else {
    dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  }
  const bool enabled = IsWindowEnabled() != FALSE;
  // The box is kBox square at the left, centred vertically. Example: a 21-high client with a
  // 13-pixel box puts the box from y 4 to 17.
  CRect box(0, (client.Height() - kBox) / 2, kBox, (client.Height() - kBox) / 2 + kBox);
  dc.FillSolidRect(&box, RGB(255, 255, 255));
  CBrush border(enabled ? kBoxBorder : RGB(160, 160, 160));
  dc.FrameRect(&box, &border);
  // Only BST_CHECKED gets a mark, so an indeterminate state draws an empty box.
  if (GetCheck() == BST_CHECKED) {
    // A tick of three short strokes.
    CPen pen(PS_SOLID, 2, enabled ? kMark : RGB(160, 160, 160));
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(box.left + 3, box.top + 6);
    dc.LineTo(box.left + 5, box.top + 9);
    dc.LineTo(box.left + 10, box.top + 3);
    dc.SelectObject(old);
  }
  CString text;
  GetWindowText(text);
  // The label starts 4 pixels right of the box.
  CRect place(box.right + 4, 0, client.right, client.bottom);
  HGDIOBJ old = dc.SelectObject(dressel::ControlFont(m_hWnd));
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(enabled ? RGB(0, 0, 0) : RGB(128, 128, 128));
  dc.DrawText(text, &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  dc.SelectObject(old);
}

// ---- CSkinRichEdit ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSkinRichEdit, CRichEditCtrl)
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

void CSkinRichEdit::AppendAtEnd(LPCTSTR text) {
  // An empty selection at the end makes ReplaceSel append.
  SetSel(-1, -1);
  ReplaceSel(text);
}

void CSkinRichEdit::BeginMessage() { AppendAtEnd("\r\n"); }

void CSkinRichEdit::EndMessage() { AppendAtEnd("\r\n"); }

void CSkinRichEdit::AddLine() { AppendAtEnd("\r\n"); }

// Selects everything and replaces it with nothing.
void CSkinRichEdit::Clear() {
  SetSel(0, -1);
  ReplaceSel("");
}

void CSkinRichEdit::OnSetFocus(CWnd* pOldWnd) {
  // A display-only control hands focus back to the window that had it, or else to the parent, so
  // it never takes focus itself.
  if (!m_bDisplayOnly) {
    CRichEditCtrl::OnSetFocus(pOldWnd);
    return;
  }
  CWnd* back = pOldWnd != nullptr ? pOldWnd : GetParent();
  if (back != nullptr) back->SetFocus();
}

namespace {

// The text with every line break ("\r\n", "\r" or "\n") as CR LF.
std::string WithCrLf(const std::string& text) {
  // Example: "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n", and a lone break of either kind becomes one
  // CR LF.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool WriteFileBytes(const char* path, const std::string& bytes) {
  // CREATE_ALWAYS replaces any existing file. A short write counts as failure.
  HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  ::CloseHandle(file);
  return ok;
}

}  // namespace

BOOL CSkinRichEdit::Save() {
  CFileDialog dialog(FALSE, "txt", kSaveName, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, kSaveFilter, GetParent());
  // Returns FALSE when the dialog is cancelled, and writes nothing.
  if (dialog.DoModal() != IDOK) return FALSE;
  CString text;
  GetWindowText(text);
  return WriteFileBytes(dialog.GetPathName(), WithCrLf(std::string(text))) ? TRUE : FALSE;
}
