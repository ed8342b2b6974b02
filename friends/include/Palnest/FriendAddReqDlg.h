#pragma once
// The add-request window, "添加好友": asks for a verification text and sends
// a friend request to one user. The window manager keeps one per user and
// fills it (SetTarget) each time it shows it. Confirm (or Enter) sends the
// request and hides the window; cancel and close hide it and send nothing.
// The verification text holds at most kMaxVerifyText bytes, whole
// characters only. User-interface thread only.

#include <string>

#include "Dressel/RgnDialog.h"
#include "Dressel/SkinButton.h"
#include "Dressel/SkinControls.h"

class CFriendAddReqDlg : public CRgnDialog {
 public:
  static constexpr size_t kMaxVerifyText = 200;

  explicit CFriendAddReqDlg(CWnd* pParent = nullptr);
  ~CFriendAddReqDlg() override;

  // Title "您将加 <nickName> 为好友..."; the target user id is kept.
  void SetTarget(uint32_t userID, CString nickName);
  uint32_t GetTargetUserID() const { return m_nTargetUserID; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Confirm: Enter acts as the confirm button.
  void OnOK() override;
  // Hides the window.
  void OnCancel() override;

  afx_msg int OnCreate(LPCREATESTRUCTA lpCreateStruct);
  afx_msg void OnConfirm();
  afx_msg void OnCancelRequest();
  DECLARE_MESSAGE_MAP()

 private:
  // Empties the text and hides the window.
  void Finish();

  CSkinEdit m_editVerify;
  CString m_strVerifyText;
  CSkinLabel m_labelPrompt;
  CRgnButton m_btnConfirm;
  CRgnButton m_btnCancel;
  CRgnButton m_btnClose;
  uint32_t m_nTargetUserID = 0;
};
