#pragma once
// The add-confirm window, "验证好友": shows a friend request that another
// user sent and lets the user agree or refuse, and block the requester when
// refusing. The window manager keeps one per requester and fills it
// (SetRequest) each time it shows it.
//
// OK (or Enter) sends the reply chosen with the radio buttons, at most once
// per request, and hides the window; refusing with the block box ticked
// also puts the requester on the blacklist, in memory and in the contact
// file. Dismiss and close hide the window and send nothing. View info opens
// the requester's details page in a new web-page window, which the window
// owns. User-interface thread only.

#include <memory>
#include <string>

#include "Dressel/RgnDialog.h"
#include "Dressel/SkinButton.h"
#include "Dressel/SkinControls.h"
#include "Palnest/FriendProtocol.h"

class CBrowserDialog;

class CFriendAddConfirmDlg : public CRgnDialog {
 public:
  // The requester's text shows at most this many bytes, whole characters
  // only.
  static constexpr size_t kMaxVerifyText = 200;
  // The background of the radio buttons and the block box.
  static constexpr COLORREF kChoiceBackground = 0xE4DDC0;

  explicit CFriendAddConfirmDlg(CWnd* pParent = nullptr);
  ~CFriendAddConfirmDlg() override;

  // Title "<nickName> 请求加您为好友！"; the request is kept (online 1).
  void SetRequest(uint32_t userID, std::string userName, std::string nickName, uint8_t gender, uint32_t showID,
                  std::string verifyText);
  const FriendEntry& GetRequester() const { return m_Requester; }
  std::string GetVerifyText() const { return std::string(m_strVerifyText); }
  // The requester still waiting for a reply; 0 once it was sent.
  uint32_t GetRequesterUserID() const { return m_nRequesterUserID; }
  CBrowserDialog* GetDetailsWindow() const { return m_pDetailsDlg.get(); }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Sends the reply: Enter acts as the OK button.
  void OnOK() override;
  // Hides the window.
  void OnCancel() override;
  void RectifyControl(int cx, int cy) override;

  afx_msg int OnCreate(LPCREATESTRUCTA lpCreateStruct);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg void OnDismiss();
  afx_msg void OnChoice();
  afx_msg void OnViewInfo();
  DECLARE_MESSAGE_MAP()

 private:
  enum class Reply { None, Agree, Refuse };
  Reply ChosenReply();
  void SendReply(bool accept);
  void BlockRequester();
  void PlaceOverHost();

  CSkinEdit m_editVerify;
  CSkinLabel m_labelWarning;
  CString m_strVerifyText;
  FriendEntry m_Requester;
  CRgnButton m_btnViewInfo;
  CRgnButton m_btnOK;
  CRgnButton m_btnDismiss;
  CRgnButton m_btnClose;
  CSkinCheckBox m_checkBlock;
  uint32_t m_nRequesterUserID = 0;
  int m_nBlock = 0;
  std::unique_ptr<CBrowserDialog> m_pDetailsDlg;
  CBrush m_brushChoice;
};
