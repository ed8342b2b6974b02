#pragma once
// The framework's common dialogs: the font dialog and the file dialogs.

#include <commdlg.h>

#include "afxwin.h"

#if AFX_HAVE_GDI

class CFontDialog : public CDialog {
  DECLARE_DYNAMIC(CFontDialog)

 public:
  // lplfInitial: the font shown first (with CF_INITTOLOGFONTSTRUCT).
  explicit CFontDialog(LPLOGFONTA lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                       CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);

  CHOOSEFONTA m_cf;

  // IDOK when a font was chosen, else IDCANCEL.
  INT_PTR DoModal() override;
  void GetCurrentFont(LPLOGFONTA lplf);
  CString GetFaceName() const;
  int GetSize() const;  // tenths of a point
  COLORREF GetColor() const;
  int GetWeight() const;
  BOOL IsStrikeOut() const;
  BOOL IsUnderline() const;
  BOOL IsBold() const;
  BOOL IsItalic() const;

 protected:
  LOGFONTA m_lf;
};

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)

 public:
  // lpszFilter in the framework's form: "Text (*.txt)|*.txt|All (*.*)|*.*||".
  explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                       CWnd* pParentWnd = nullptr);

  OPENFILENAMEA m_ofn;

  // IDOK when a file was chosen, else IDCANCEL.
  INT_PTR DoModal() override;
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;

 private:
  BOOL m_bOpenFileDialog;
  std::string m_strFilter;  // NUL-separated
  char m_szFileName[MAX_PATH] = {};
};

#endif
