#pragma once
// The add-request window, "添加好友": asks for a verification text and sends
// a friend request to one user. The window manager keeps one per user and
// fills it (SetTarget) each time it shows it; closing only hides it.
//
// Built so far: the window, its skin and its target. Sending the request
// comes with the request-window work.

#include "Dressel/RgnDialog.h"

class CFriendAddReqDlg : public CRgnDialog {
 public:
  explicit CFriendAddReqDlg(CWnd* pParent = nullptr);
  ~CFriendAddReqDlg() override;

  // Title "您将加 <nickName> 为好友..."; the target user id is kept.
  void SetTarget(uint32_t userID, CString nickName);
  uint32_t GetTargetUserID() const { return m_nTargetUserID; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg int OnCreate(LPCREATESTRUCTA lpCreateStruct);
  DECLARE_MESSAGE_MAP()

 private:
  uint32_t m_nTargetUserID = 0;
};
