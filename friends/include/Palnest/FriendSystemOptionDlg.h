#pragma once
// The options window, "好友设置": five of the six friend options as check
// boxes (the send key is the chat window's). It shows the option manager's
// values; OK writes the five back into the manager's record and stores all
// six; cancel and the close button store nothing. Run modally from the
// friend list, on its opener's stack. User-interface thread only.

#include "Dressel/RgnDialog.h"
#include "Dressel/SkinButton.h"
#include "Dressel/SkinControls.h"

class CFriendSystemOptionDlg : public CRgnDialog {
 public:
  static constexpr int kOptions = 5;

  explicit CFriendSystemOptionDlg(CWnd* pParent = nullptr);
  ~CFriendSystemOptionDlg() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void RectifyControl(int cx, int cy) override;

  afx_msg int OnCreate(LPCREATESTRUCTA lpCreateStruct);
  DECLARE_MESSAGE_MAP()

 private:
  // RefuseAddFriend, RefuseOnlineTips, SentCloseWindow, RefuseInviteGame,
  // OpenFriendSound: 1 ticked, 0 not.
  int m_nChecks[kOptions] = {0, 0, 0, 0, 1};
  CSkinCheckBox m_checkBoxes[kOptions];
  CRgnButton m_btnOK;
  CRgnButton m_btnCancel;
  CRgnButton m_btnClose;
};
