#pragma once
// The note-name window, "修改备注姓名": edits the name the user gives a
// contact. The opener sets the current note name, runs the window modally
// and, when DoModal returns IDOK, takes the entered text back. The window
// lives on its opener's stack for one run. User-interface thread only.

#include <string>

#include "Dressel/RgnDialog.h"
#include "Dressel/SkinButton.h"
#include "Dressel/SkinControls.h"

class CFriendEditNoteNameDlg : public CRgnDialog {
 public:
  explicit CFriendEditNoteNameDlg(CWnd* pParent = nullptr);
  ~CFriendEditNoteNameDlg() override;

  void SetNoteName(std::string noteName);
  std::string GetNoteName() const;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void DrawView(CDC* pDC) override;
  void RectifyControl(int cx, int cy) override;

  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  DECLARE_MESSAGE_MAP()

 private:
  CSkinEdit m_editNoteName;
  CString m_strNoteName;
  CRgnButton m_btnOK;
  CRgnButton m_btnCancel;
};
