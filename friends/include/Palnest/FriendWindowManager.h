#pragma once
// The owner of every friend window: the friend list, and per user one chat
// window, one add-request window and one add-confirm window. It makes them
// on demand (owned by the host's main window), shows, hides and destroys
// them, places newly shown chat windows in a cascade, delivers incoming
// chat messages, offline messages and shakes to the chat windows, and
// shows short notices through the popup notifier.
//
// Operation names, as the service, the record handlers and the windows call
// them:
//   EnsureMainWindow       make sure the list window (and the notifier) exist
//   ShowMainWindow         show the list (toggle: hide it when visible)
//   HideMainWindow         hide the list
//   RefreshMainWindow      refresh the list if it is visible
//   Popup                  show a notice (a new one replaces the one shown)
//   SetFriendCount         the list's friend counter
//   AddBlackItem           an item in the list's blacklist tab
//   RemoveFriendItem, RemoveStrangerItem   an item out of those tabs
//   ShowChatWindow, ShowAddReqWindow, ShowAddConfirmWindow
//   HideChatWindow, HideAddReqWindow, HideAddConfirmWindow
//   ShowHistoryViewer      a friend's stored chat, in the viewer run modally
//   DestroyAllWindows
//   DeliverChatMessage, DeliverOfflineMessages, ShakeChatWindow
//   FreePlacementSlot      a closed chat window gives its place back
//
// Ownership: the manager owns the windows it made and deletes them in
// DestroyAllWindows; a window stays in its map (hidden or shown) until then.
// The windows are made in one place, NewUserWindow, for every per-user
// kind. Everything runs on the host's user-interface thread; no lock.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Dressel/SkinTaskbarNotifier.h"
#include "Palnest/FriendProtocol.h"
#include "Palnest/Singleton.h"

class CFriendMainDlg;
class CFriendChatDlg;
class CFriendAddReqDlg;
class CFriendAddConfirmDlg;
class CRgnDialog;

struct PlacementSlot {
  RECT rect{0, 0, 0, 0};
  bool inUse = false;
  uint16_t index = 0;
};

class CFriendWindowManager : public Singleton<CFriendWindowManager> {
 public:
  CFriendWindowManager();
  ~CFriendWindowManager() override;
  CFriendWindowManager(const CFriendWindowManager&) = delete;
  CFriendWindowManager& operator=(const CFriendWindowManager&) = delete;

  CFriendMainDlg* EnsureMainWindow();
  void ShowMainWindow(bool toggle);
  void HideMainWindow();
  void RefreshMainWindow();
  void Popup(const std::string& text);

  void SetFriendCount(uint32_t friends, uint32_t onlineFriends);
  // Any item of the user in the blacklist tab is replaced.
  void AddBlackItem(uint32_t userID, uint32_t showID, uint8_t gender, bool online, const std::string& nickName,
                    const std::string& userName);
  void RemoveFriendItem(uint32_t userID);
  void RemoveStrangerItem(uint32_t userID);

  void ShowChatWindow(uint32_t userID, bool toggle);
  void ShowAddReqWindow(uint32_t userID, const CString& nickName);
  void ShowAddConfirmWindow(uint32_t userID, const std::string& userName, const std::string& nickName,
                            uint8_t gender, uint32_t showID, const std::string& verifyText);
  void HideChatWindow(uint32_t userID);
  void HideAddReqWindow(uint32_t userID);
  void HideAddConfirmWindow(uint32_t userID);
  // Returns when the viewer is closed.
  void ShowHistoryViewer(uint32_t userID);
  void DestroyAllWindows();

  void DeliverChatMessage(uint32_t senderID, const std::string& text);
  void DeliverOfflineMessages(const std::vector<OfflineMessageEntry>& messages);
  void ShakeChatWindow(uint32_t senderID);

  // An index that no slot has changes nothing.
  void FreePlacementSlot(uint16_t index);

  // ---- Read-only views -----------------------------------------------------------
  CFriendMainDlg* GetMainWindow() const { return m_pMainDlg; }
  CFriendChatDlg* FindChatWindow(uint32_t userID) const;
  CFriendAddReqDlg* FindAddReqWindow(uint32_t userID) const;
  CFriendAddConfirmDlg* FindAddConfirmWindow(uint32_t userID) const;
  CSkinTaskbarNotifier& GetNotifier() { return m_Notifier; }
  const std::vector<PlacementSlot>& GetPlacementSlots() const { return m_Slots; }

  static constexpr int kNoticeShow = 300, kNoticeStay = 2000, kNoticeHide = 300, kNoticeStep = 1;

 private:
  enum class Cascade { FromMessage, FromList };

  template <class Dlg>
  Dlg* NewUserWindow(std::map<uint32_t, Dlg*>& windows, uint32_t userID, UINT templateID);
  CFriendChatDlg* ChatWindowFor(uint32_t userID);
  void BringForwardOrOpen(CFriendChatDlg& chat, uint32_t userID);
  void PlaceChatWindow(CFriendChatDlg& chat, Cascade variant);
  void WriteIncoming(CFriendChatDlg& chat, uint32_t senderID, const std::string& text);
  void CreateNotifier();

  CFriendMainDlg* m_pMainDlg = nullptr;
  std::map<uint32_t, CFriendChatDlg*> m_ChatDlgs;
  std::map<uint32_t, CFriendAddReqDlg*> m_AddReqDlgs;
  std::map<uint32_t, CFriendAddConfirmDlg*> m_AddConfirmDlgs;
  CSkinTaskbarNotifier m_Notifier;
  std::vector<PlacementSlot> m_Slots;
  RECT m_LastPlacement{0, 0, 0, 0};
};
