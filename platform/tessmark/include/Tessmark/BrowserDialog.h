#pragma once
// The hall's web-page dialog: a modeless dialog (template 9009, registered
// by the first construction) holding the Web Browser control. Its owner
// sets the address and the page size, sets the show flag and shows the
// dialog; showing it with the flag set takes the browser to the address.
// The close button hides the dialog; the owner deletes it.
//
// User-interface thread only.

#include <afxwin.h>

#include <string>

class CBrowserDialog : public CDialog {
 public:
  enum { IDD = 9009 };
  static constexpr UINT IDC_BROWSER = 9010;
  static constexpr int kMargin = 4;

  explicit CBrowserDialog(CWnd* pParent = nullptr);
  ~CBrowserDialog() override;

  // Makes the (hidden) dialog window from template 9009.
  BOOL Create(CWnd* pParent = nullptr);
  void SetURL(const char* url);
  const std::string& GetURL() const { return m_strURL; }
  // The browser's size; the dialog's client area keeps a margin around it.
  void SetWebPageSize(int cx, int cy);
  // When set, showing the dialog navigates to the address.
  BOOL m_bShowPage = FALSE;

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  DECLARE_MESSAGE_MAP()

 private:
  void Navigate();

  CWnd m_Browser;
  std::string m_strURL;
  CSize m_PageSize{472, 362};
};
