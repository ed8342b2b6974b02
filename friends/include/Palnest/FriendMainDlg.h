#pragma once
// The friend list window, "游戏好友": three tabs of contacts (my friends,
// strangers, blacklist) kept in step with the contact manager through its
// observer view, a close button and an options button. Made hidden by the
// window manager, which also shows, hides and places it; closing only hides
// it. The user acts on a contact with a double click (chat) or through the
// context menu of its item; the menu's commands arrive as WM_COMMAND and
// work on the contact of the last menu (the selected user id).
//
// A contact pointer never outlives a step that may run a message loop (a
// modal window, a message box): the contact is looked up again by its id
// after it.
//
// Ownership: the window owns its tab list, buttons and details window (made
// hidden at initialisation). The list items show pictures that stay the
// avatar provider's.
// User-interface thread only.

#include <deque>
#include <memory>
#include <string>

#include "Dressel/RgnDialog.h"
#include "Dressel/SkinButton.h"
#include "Dressel/SkinOutBarCtrlEx.h"
#include "Palnest/FriendContact.h"

class CBrowserDialog;

class CFriendMainDlg : public CRgnDialog, public IFriendListObserver {
 public:
  enum Tab { TabFriends = 0, TabStrangers = 1, TabBlacklist = 2 };
  // The context menu's commands.
  enum MenuCommand : UINT {
    MenuChat = 1124,
    MenuInviteGame = 1125,
    MenuDetails = 1126,
    MenuOnlineTips = 1127,
    MenuNoteName = 1128,
    MenuHistory = 1129,
    MenuDeleteHistory = 1130,
    MenuDeleteFriend = 1131,
    MenuBlacklist = 1132,
    MenuAddFriend = 1133,
    MenuUnblacklist = 1134,
  };
  // Posted to itself when a contact was removed: the notice shows once the
  // removal is over.
  static constexpr UINT kRemovedNoticeMessage = WM_APP + 1;

  explicit CFriendMainDlg(CWnd* pParent = nullptr);
  ~CFriendMainDlg() override;

  // Each first takes out any item of the user (in any tab). An online
  // friend goes to the top of its tab, everything else to the end.
  bool InsertFriendItem(uint32_t userID, uint32_t showID, uint8_t gender, bool online, std::string displayText,
                        std::string userName);
  bool InsertStrangerItem(uint32_t userID, uint32_t showID, uint8_t gender, bool online, std::string displayText,
                          std::string userName);
  bool InsertBlackItem(uint32_t userID, uint32_t showID, uint8_t gender, bool online, std::string displayText,
                       std::string userName);
  void RemoveFriendItem(uint32_t userID);
  void RemoveStrangerItem(uint32_t userID);
  void RemoveBlackItem(uint32_t userID);
  // Tab 0 reads "我的好友(online/friends)".
  void UpdateFriendCount(uint32_t friends, uint32_t onlineFriends);

  CSkinOutBarCtrlEx& GetTabList() { return m_TabList; }
  uint32_t GetSelectedUserID() const { return m_nSelectedUserID; }
  CBrowserDialog* GetDetailsWindow() const { return m_pDetailsDlg.get(); }

  // IFriendListObserver
  void OnClearAll() override;
  void OnCounts(uint32_t friendCount, uint32_t onlineFriendCount) override;
  void OnUpdateItem(ContactRecord* contact) override;
  void OnAddItem(ContactRecord* contact) override;
  void OnRemoveItem(ContactRecord* contact) override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void RectifyControl(int cx, int cy) override;

  afx_msg int OnCreate(LPCREATESTRUCTA lpCreateStruct);
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg void OnOptions();
  afx_msg LRESULT OnTabListEvent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnNoticeClicked(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRemovedNotice(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  // ---- Items (FriendMainDlg.cpp) ----------------------------------------------------
  bool InsertItem(int tab, int index, uint32_t userID, uint32_t showID, uint8_t gender, bool online,
                  const std::string& displayText, const std::string& userName);
  void RemoveItems(int tab, uint32_t userID);
  void RemoveAllItemsOf(uint32_t userID);

  // ---- Context menu and its commands (FriendMainMenu.cpp) ----------------------------
  void ShowContextMenu(int index);
  void OnMenuChat();
  void OnMenuInviteGame();
  void OnMenuDetails();
  void OnMenuNoteName();
  void OnMenuHistory();
  void OnMenuDeleteHistory();
  void OnMenuDeleteFriend();
  void OnMenuBlacklist();
  void OnMenuAddFriend();
  void OnMenuUnblacklist();
  bool RunMenuCommand(UINT id);
  static void ShowBox(CWnd* parent, const char* text, unsigned int flags, int last);

  CSkinOutBarCtrlEx m_TabList;
  CRgnButton m_btnClose;
  CRgnButton m_btnOption;
  uint32_t m_nSelectedUserID = 0;
  std::unique_ptr<CBrowserDialog> m_pDetailsDlg;
  // Nicknames of removed contacts whose notice has not shown yet.
  std::deque<std::string> m_RemovedNotices;
};
