// The font dialog, answered by the test's responder.

#include "afxdlgs.h"
#include "afximpl.h"
#include "scripted_answers.h"
#include "standin/mfc.h"

#if AFX_HAVE_GDI

namespace {

using FontDialogs = afx::ScriptedAnswers<standin::mfc::FontDialogCall, standin::mfc::FontChoice>;

// Created on first use and never deleted, so the responder, queued answers and recorded calls stay
// usable even from other static destructors until the process exits.
FontDialogs& Dialogs() {
  static auto* s = new FontDialogs();  // lives until exit
  return *s;
}

}  // namespace

// The common dialogs' last error, kept in filedlg.cpp.
DWORD FileDialogError();
void SetFileDialogError(DWORD error);

namespace standin::mfc {

void SetFontDialogResponder(std::function<FontChoice(const FontDialogCall&)> responder) {
  Dialogs().SetResponder(std::move(responder));
}
void QueueFontDialogAnswers(std::vector<FontChoice> answers) { Dialogs().Queue(answers); }
std::vector<FontDialogCall> FontDialogCalls() { return Dialogs().Calls(); }
void ResetFontDialogs() { Dialogs().Reset(); }

}  // namespace standin::mfc

extern "C" {

BOOL ChooseFontA(LPCHOOSEFONTA cf) {
  // A null structure, a size other than CHOOSEFONTA's or a missing LOGFONT fails at once, before
  // the shared error is cleared or the responder is asked.
  if (cf == nullptr || cf->lStructSize != sizeof(CHOOSEFONTA) || cf->lpLogFont == nullptr) return FALSE;
  // Cleared on every accepted call, so after a cancelled dialog CommDlgExtendedError still returns
  // 0.
  SetFileDialogError(0);
  standin::mfc::FontDialogCall call;
  call.owner = cf->hwndOwner;
  call.flags = cf->Flags;
  // The caller's LOGFONT is shown to the responder only when the flags ask for it to seed the
  // dialog.
  if (cf->Flags & CF_INITTOLOGFONTSTRUCT) call.initial = *cf->lpLogFont;
  const standin::mfc::FontChoice choice = Dialogs().Ask(call);
  // On cancel the caller's LOGFONT, point size and colour are left as they were.
  if (!choice.ok) return FALSE;
  *cf->lpLogFont = choice.font;
  // The magnitude is used, so positive and negative heights convert alike. Example: lfHeight -16
  // with no point_size in the answer gives (16*720+48)/96 = 120, that is 12.0 points.
  const LONG height = choice.font.lfHeight < 0 ? -choice.font.lfHeight : choice.font.lfHeight;
  // Pixels at 96 per inch to tenths of a point.
  cf->iPointSize = choice.point_size != 0 ? choice.point_size : static_cast<INT>((height * 720 + 48) / 96);
  // The colour is written back only when effects were requested.
  if (cf->Flags & CF_EFFECTS) cf->rgbColors = choice.color;
  cf->nFontType = SCREEN_FONTTYPE;
  return TRUE;
}

// Font dialogs share the file dialogs' last-error slot, so this reports whichever common dialog
// ran last.
DWORD CommDlgExtendedError(void) { return FileDialogError(); }

}  // extern "C"

// ---- CFontDialog -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFontDialog, CDialog)

CFontDialog::CFontDialog(LPLOGFONTA lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd)
    : CDialog(static_cast<UINT>(0), pParentWnd), m_cf{}, m_lf{} {
  m_cf.lStructSize = sizeof(m_cf);
  m_cf.lpLogFont = &m_lf;
  // The hook flag is always added, and an initial LOGFONT adds CF_INITTOLOGFONTSTRUCT below so
  // ChooseFontA passes it to the responder.
  m_cf.Flags = dwFlags | CF_ENABLEHOOK;
  m_cf.hDC = pdcPrinter ? pdcPrinter->m_hDC : nullptr;
  if (lplfInitial != nullptr) {
    m_lf = *lplfInitial;
    m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
  }
}

INT_PTR CFontDialog::DoModal() {
  HWND owner = nullptr;
  CWnd::GetSafeOwner(m_pParentWnd, &owner);
  m_cf.hwndOwner = owner;
  // Set again just before the call, so the answer lands in the LOGFONT that the getters below
  // read.
  m_cf.lpLogFont = &m_lf;
  return ChooseFontA(&m_cf) ? IDOK : IDCANCEL;
}

void CFontDialog::GetCurrentFont(LPLOGFONTA lplf) { *lplf = m_lf; }
CString CFontDialog::GetFaceName() const { return CString(m_lf.lfFaceName); }
// Tenths of a point as ChooseFontA fills them in; m_cf starts zeroed, so this is 0 until a dialog
// has been accepted.
int CFontDialog::GetSize() const { return m_cf.iPointSize; }
COLORREF CFontDialog::GetColor() const { return m_cf.rgbColors; }
int CFontDialog::GetWeight() const { return m_lf.lfWeight; }
BOOL CFontDialog::IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }
BOOL CFontDialog::IsUnderline() const { return m_lf.lfUnderline != 0; }
// Semibold (600) and anything heavier counts as bold.
BOOL CFontDialog::IsBold() const { return m_lf.lfWeight >= FW_SEMIBOLD; }
BOOL CFontDialog::IsItalic() const { return m_lf.lfItalic != 0; }

#endif  // AFX_HAVE_GDI
