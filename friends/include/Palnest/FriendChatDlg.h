#pragma once
// The one-to-one chat window, "与<friend>聊天中": the conversation view, the
// input box and the window's buttons. The window manager keeps one per
// friend, names its friend (SetChatFriend), writes received lines into it
// (AppendChatLine), places it and shows or hides it; closing only hides it
// and hands its placement slot back.
//
// Built so far: the window, its skin and layout, naming the friend, writing
// lines into the view (each header and text in its colour, then a line
// break), closing. Sending, keys, the shake, emoticons, the font and
// send-key menus, the history viewer and the message proxy that the lines
// go through come with the chat work.
//
// User-interface thread only.

#include <afxcmn.h>

#include <string>

#include "Dressel/RgnDialog.h"
#include "Dressel/SkinButton.h"
#include "Dressel/SkinControls.h"

class CFriendChatDlg : public CRgnDialog {
 public:
  // The placement slot of a window that stands in none.
  static constexpr uint16_t kNoSlot = 0xFFFF;
  static constexpr COLORREF kOwnHeader = 0x408000;
  static constexpr COLORREF kOtherHeader = 0xFF0000;

  explicit CFriendChatDlg(CWnd* pParent = nullptr);
  ~CFriendChatDlg() override;

  void SetChatFriend(uint32_t userID);
  void AppendChatLine(CString name, CString text, COLORREF textColour, bool own);

  uint32_t GetFriendUserID() const { return m_nFriendUserID; }
  const std::string& GetFriendDisplayText() const { return m_strFriendDisplay; }
  CSkinRichEdit& GetMessageView() { return m_ViewMessage; }

  // Written by the window manager.
  BYTE m_bCloseAfterSend = 0;
  uint16_t m_nPlacementSlot = kNoSlot;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void RectifyControl(int cx, int cy) override;

  afx_msg int OnCreate(LPCREATESTRUCTA lpCreateStruct);
  afx_msg void OnClose();
  afx_msg void OnMinimize();
  afx_msg void OnMaximize();
  DECLARE_MESSAGE_MAP()

 private:
  void Append(const CString& text, COLORREF colour);

  CEdit m_InputBox;
  CSkinRichEdit m_ViewMessage;
  uint32_t m_nFriendUserID = 0;
  uint32_t m_nFriendShowID = 0;
  uint8_t m_nFriendGender = 0;
  std::string m_strFriendDisplay;
  std::string m_strFriendUserName;
  CSkinButton m_btnExpression, m_btnFont, m_btnHistory;
  CRgnButton m_btnClose, m_btnSend, m_btnSendKey;
  CRgnButton m_btnMin, m_btnMax, m_btnCloseBox;
};
