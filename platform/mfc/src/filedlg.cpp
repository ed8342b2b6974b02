// The open and save-as file dialogs, answered by the test's responder.

#include <cstring>

#include "afxdlgs.h"
#include "afximpl.h"
#include "scripted_answers.h"
#include "standin/mfc.h"

#if AFX_HAVE_GDI

namespace {

using FileDialogs = afx::ScriptedAnswers<standin::mfc::FileDialogCall, standin::mfc::FileChoice>;

FileDialogs& Dialogs() {
  // The object is never deleted, so it stays usable until the program exits.
  static auto* s = new FileDialogs();  // lives until exit
  return *s;
}

DWORD& LastError() {
  // Each thread keeps its own last error, which FileDialogError reads.
  static thread_local DWORD error = 0;
  return error;
}

// The texts of a NUL-separated list that ends with an empty text.
std::vector<std::string> FilterTexts(const char* filter) {
  std::vector<std::string> out;
  // The list stops at the first empty text, and a null filter gives no texts: "Text\0*.txt\0\0"
  // gives {"Text", "*.txt"}.
  for (const char* p = filter; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) out.emplace_back(p);
  return out;
}

size_t FileOffset(const std::string& path) {
  const size_t sep = path.find_last_of("\\/:");
  // The file name starts after the last \, / or :, so "C:\a\b.txt" gives 5.
  return sep == std::string::npos ? 0 : sep + 1;
}

// The chosen path with the default extension added when it has none.
std::string WithDefaultExtension(std::string path, const char* ext) {
  if (ext == nullptr || *ext == '\0') return path;
  // The dot is searched for only in the file name part, so "d.v1\name" still gets the default
  // extension.
  if (path.find('.', FileOffset(path)) == std::string::npos) path += std::string(".") + ext;
  return path;
}

BOOL AskForFile(LPOPENFILENAMEA ofn, bool open) {
  LastError() = 0;
  // A bad structure size or a missing buffer fails without setting an error.
  if (ofn == nullptr || ofn->lStructSize != sizeof(OPENFILENAMEA) || ofn->lpstrFile == nullptr) return FALSE;
  standin::mfc::FileDialogCall call;
  call.owner = ofn->hwndOwner;
  call.open = open;
  // The initial name is read only up to nMaxFile, even if the buffer has no NUL.
  call.initial_name = std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  call.default_ext = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
  call.filter = FilterTexts(ofn->lpstrFilter);
  call.flags = ofn->Flags;
  const standin::mfc::FileChoice choice = Dialogs().Ask(call);
  if (!choice.ok) return FALSE;
  const std::string path = WithDefaultExtension(choice.path, ofn->lpstrDefExt);
  // The path must leave room for the NUL; otherwise FNERR_BUFFERTOOSMALL is recorded.
  if (path.size() + 1 > ofn->nMaxFile) {
    LastError() = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  const size_t offset = FileOffset(path);
  const size_t dot = path.find('.', offset);
  ofn->nFileOffset = static_cast<WORD>(offset);
  // The extension offset points just past the dot, or at the terminating NUL when there is no
  // extension: "C:\a\b.txt" gives 7.
  ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos ? path.size() : dot + 1);
  return TRUE;
}

}  // namespace

namespace standin::mfc {

void SetFileDialogResponder(std::function<FileChoice(const FileDialogCall&)> responder) {
  Dialogs().SetResponder(std::move(responder));
}
void QueueFileDialogAnswers(std::vector<FileChoice> answers) { Dialogs().Queue(answers); }
std::vector<FileDialogCall> FileDialogCalls() { return Dialogs().Calls(); }
void ResetFileDialogs() { Dialogs().Reset(); }

}  // namespace standin::mfc

DWORD FileDialogError() { return LastError(); }
void SetFileDialogError(DWORD error) { LastError() = error; }

extern "C" {

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return AskForFile(ofn, true); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return AskForFile(ofn, false); }

}  // extern "C"

// ---- CFileDialog -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CDialog(static_cast<UINT>(0), pParentWnd), m_ofn{}, m_bOpenFileDialog(bOpenFileDialog) {
  if (lpszFilter != nullptr) {
    m_strFilter = lpszFilter;
    for (char& c : m_strFilter) {
      // Each '|' becomes a NUL, so "A|*.a|" ends in two NULs once c_str adds its own terminator.
      if (c == '|') c = '\0';
    }
  }
  // At most one character less than the buffer size is copied.
  if (lpszFileName != nullptr) std::strncpy(m_szFileName, lpszFileName, sizeof m_szFileName - 1);
  m_ofn.lStructSize = sizeof(m_ofn);
  m_ofn.lpstrFilter = m_strFilter.empty() ? nullptr : m_strFilter.c_str();
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = sizeof m_szFileName;
  m_ofn.lpstrDefExt = lpszDefExt;
  // OFN_EXPLORER is always added to the caller's flags.
  m_ofn.Flags = dwFlags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
  HWND owner = nullptr;
  CWnd::GetSafeOwner(m_pParentWnd, &owner);
  m_ofn.hwndOwner = owner;
  const BOOL chosen = m_bOpenFileDialog ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
  // Every failure, including a buffer that is too small, maps to IDCANCEL; FileDialogError tells
  // the cases apart.
  return chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const { return CString(m_szFileName); }
CString CFileDialog::GetFileName() const { return CString(m_szFileName + m_ofn.nFileOffset); }
CString CFileDialog::GetFileExt() const {
  const size_t n = std::strlen(m_szFileName);
  // A path without an extension has nFileExtension equal to its length, and then an empty text is
  // returned.
  return m_ofn.nFileExtension < n ? CString(m_szFileName + m_ofn.nFileExtension) : CString("");
}

#endif
