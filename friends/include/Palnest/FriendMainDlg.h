#pragma once
// The friend list window, "游戏好友": three tabs of contacts (my friends,
// strangers, blacklist) kept in step with the contact manager through its
// observer view. Made hidden by the window manager, which also shows,
// hides and places it; closing only hides it.
//
// Built so far: the window, its skin and layout, the tabs and their items,
// the observer view, double-click and notice-click opening a chat. The
// context menu with its commands, the options button and the details page
// come with the friend-window work.
//
// User-interface thread only.

#include <string>

#include "Dressel/RgnDialog.h"
#include "Dressel/SkinButton.h"
#include "Dressel/SkinOutBarCtrlEx.h"
#include "Palnest/FriendContact.h"

class CFriendMainDlg : public CRgnDialog, public IFriendListObserver {
 public:
  enum Tab { TabFriends = 0, TabStrangers = 1, TabBlacklist = 2 };

  explicit CFriendMainDlg(CWnd* pParent = nullptr);
  ~CFriendMainDlg() override;

  // An online friend goes to the top of its tab, everything else to the end.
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

  // IFriendListObserver
  void OnClearAll() override;
  void OnCounts(uint32_t friendCount, uint32_t onlineFriendCount) override;
  void OnUpdateItem(ContactRecord* contact) override;
  void OnAddItem(ContactRecord* contact) override;
  void OnRemoveItem(ContactRecord* contact) override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void RectifyControl(int cx, int cy) override;

  afx_msg int OnCreate(LPCREATESTRUCTA lpCreateStruct);
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg LRESULT OnTabListEvent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnNoticeClicked(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  bool InsertItem(int tab, int index, uint32_t userID, bool online, const std::string& displayText);
  void RemoveItems(int tab, uint32_t userID);

  CSkinOutBarCtrlEx m_TabList;
  CRgnButton m_btnClose;
  CRgnButton m_btnOption;
  uint32_t m_nSelectedUserID = 0;
};
