#pragma once
// The one-to-one chat window, "与<friend>聊天中": the conversation view, the
// input box and the window's buttons. The window manager keeps one per
// friend, names its friend (SetChatFriend), writes received lines into it
// (AppendChatLine), places it and shows or hides it; closing only hides it
// and hands its placement slot back.
//
// The window itself sends what is typed (the send button, Enter or
// Ctrl+Enter as the SendHotKey option says, Alt+S), shakes the friend's
// window (Alt+N), closes (Alt+C), opens the emoticon panel, the font
// dialog, the send-key menu and the chat-history viewer. Lines reach the
// view through the message proxy of "Tessmark.dll": without the proxy the
// window has no skin, buttons or lines, and nothing else fails.
//
// User-interface thread only. The window owns its proxy, its emoticon
// panel and its scroll-bar bitmap.

#include <afxcmn.h>

#include <string>

#include "Dressel/RgnDialog.h"
#include "Dressel/SkinButton.h"
#include "Dressel/SkinControls.h"
#include "Palnest/ComponentLoader.h"
#include "Tessmark/Expression.h"
#include "Tessmark/MessageProxy.h"

class CxImage;

class CFriendChatDlg : public CRgnDialog {
 public:
  // The placement slot of a window that stands in none.
  static constexpr uint16_t kNoSlot = 0xFFFF;
  static constexpr COLORREF kOwnHeader = 0x408000;
  static constexpr COLORREF kOtherHeader = 0xFF0000;
  static constexpr COLORREF kNoticeColour = 0x6A1002;
  static constexpr int kInputLimit = 200;
  // The send-key menu's commands.
  static constexpr UINT kSendOnEnter = 1124;
  static constexpr UINT kSendOnCtrlEnter = 1125;

  explicit CFriendChatDlg(CWnd* pParent = nullptr);
  ~CFriendChatDlg() override;

  void SetChatFriend(uint32_t userID);
  void AppendChatLine(CString name, CString text, COLORREF textColour, bool own);

  uint32_t GetFriendUserID() const { return m_nFriendUserID; }
  const std::string& GetFriendDisplayText() const { return m_strFriendDisplay; }
  CSkinRichEdit& GetMessageView() { return m_ViewMessage; }
  CEdit& GetInputBox() { return m_InputBox; }
  IMessageProxy* GetMessageProxy() const { return m_MessageProxy.GetComponent(); }
  CExpression& GetExpressionPanel() { return m_Expression; }
  const LOGFONTA& GetChosenFont() const { return m_ChosenFont; }
  COLORREF GetChosenColour() const { return m_crChosenFont; }

  // Written by the window manager.
  BYTE m_bCloseAfterSend = 0;
  uint16_t m_nPlacementSlot = kNoSlot;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void DrawView(CDC* pDC) override;
  void RectifyControl(int cx, int cy) override;

  afx_msg int OnCreate(LPCREATESTRUCTA lpCreateStruct);
  afx_msg void OnClose();
  afx_msg void OnMinimize();
  afx_msg void OnMaximize();
  afx_msg void OnSend();
  afx_msg void OnExpression();
  afx_msg void OnFont();
  afx_msg void OnHistory();
  afx_msg void OnSendKey();
  afx_msg LRESULT OnExpressionChosen(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  // The steps of initialisation after the proxy is attached.
  void SetUpSkin();
  void SetUpButtons();
  void AttachScrollBars();
  // A key of the keyboard handling; true when it was handled.
  bool HandleKey(WPARAM key);
  void SendInput();
  void Shake();
  // One notice line of the window's own (a warning, a shake) in its colour.
  void AppendNotice(const char* text);

  CEdit m_InputBox;
  CSkinRichEdit m_ViewMessage;
  CExpression m_Expression;
  CString m_strInput;
  uint32_t m_nFriendUserID = 0;
  uint32_t m_nFriendShowID = 0;
  uint8_t m_nFriendGender = 0;
  std::string m_strFriendDisplay;
  std::string m_strFriendUserName;
  CComponentLoader<IMessageProxy> m_MessageProxy{&IID_IMessageProxy, kMessageProxyVersion, kMessageProxyModule,
                                                 kMessageProxyFactory};
  CSkinButton m_btnExpression, m_btnFont, m_btnHistory;
  CRgnButton m_btnClose, m_btnSend, m_btnSendKey;
  CRgnButton m_btnMin, m_btnMax, m_btnCloseBox;
  CxImage* m_pButtonBar = nullptr;  // the image manager's
  LOGFONTA m_ChosenFont{};
  COLORREF m_crChosenFont = 0;
  HBITMAP m_hScrollBitmap = nullptr;
};
