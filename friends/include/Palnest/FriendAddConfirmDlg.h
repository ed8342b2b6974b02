#pragma once
// The add-confirm window, "验证好友": shows a friend request that another
// user sent. The window manager keeps one per requester and fills it
// (SetRequest) each time it shows it; closing only hides it.
//
// Built so far: the window, its skin and the request it shows. Agreeing,
// refusing, blocking and the details page come with the request-window
// work.

#include "Dressel/RgnDialog.h"
#include "Palnest/FriendProtocol.h"

class CFriendAddConfirmDlg : public CRgnDialog {
 public:
  explicit CFriendAddConfirmDlg(CWnd* pParent = nullptr);
  ~CFriendAddConfirmDlg() override;

  // Title "<nickName> 请求加您为好友！"; the request is kept (online 1).
  void SetRequest(uint32_t userID, std::string userName, std::string nickName, uint8_t gender, uint32_t showID,
                  std::string verifyText);
  const FriendEntry& GetRequester() const { return m_Requester; }
  const std::string& GetVerifyText() const { return m_strVerifyText; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg int OnCreate(LPCREATESTRUCTA lpCreateStruct);
  DECLARE_MESSAGE_MAP()

 private:
  FriendEntry m_Requester;
  std::string m_strVerifyText;
  uint32_t m_nRequesterUserID = 0;
};
