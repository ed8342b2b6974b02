/*
 * Creates, places and destroys the friend windows: the list window with its popup notifier, and
 * the chat, add-request and add-confirm dialogs kept in maps keyed by user ID. Each window is made
 * on first use and kept until DestroyAllWindows deletes them all. Callers check m_hWnd because a
 * dialog stays in its map even when its window was not created. The list window is the contact
 * manager's observer and carries the notifier, so popups do nothing until it exists. Chat windows
 * take cascading places from m_Slots, and incoming messages pass through a chat window into the
 * chat history.
 */
#include "Palnest/FriendWindowManager.h"

#include <ctime>

#include "Dressel/SkinControlUtility.h"
#include "FriendResources.h"
#include "Palnest/FriendAddConfirmDlg.h"
#include "Palnest/FriendAddReqDlg.h"
#include "Palnest/FriendChatDlg.h"
#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/FriendChatHistoryViewerDlg.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendMainDlg.h"
#include "Palnest/FriendOptionManager.h"
#include "Palnest/UserData.h"

namespace {

const char kNoticeSkin[] = "data\\Friend\\main_bk_poptips.png";
const char kNoticeFace[] = "宋体";
constexpr int kNoticeFontSize = 90;
constexpr int kNoticeNormalStyle = 0, kNoticeSelectedStyle = 4;
constexpr COLORREF kNoticeText = RGB(3, 8, 120), kNoticeSelectedText = RGB(0, 0, 200);

// The list goes beside a host window wider and taller than this.
constexpr int kSmallHost = 100;
// kListTop is the list's offset below the host's top, and kListGap is added past 70% of the host's
// width (see ShowMainWindow).
constexpr int kListTop = 112, kListGap = 8;
// Without a usable host window: this far from the work area's right, at y.
constexpr int kListRightMargin = 243, kListFallbackTop = 144;

// Each new chat place moves 15 right and 20 down until its bottom comes within 30 of the screen
// height; after that the cascade restarts at 50, 50.
constexpr int kCascadeDx = 15, kCascadeDy = 20, kCascadeBottomRoom = 30, kCascadeRestart = 50;
// The first chat window opened by a message sits this far left of centre.
constexpr int kFirstFromMessageShift = 125;

constexpr int kShakeDx = 3, kShakeDy = 3, kShakeElapse = 20, kShakeTimes = 5;

CWnd* HostWindow() { return AfxGetMainWnd(); }

// A rect with no width or no height counts as empty.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT WorkArea() {
  RECT work{};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

template <class Dlg>
Dlg* Find(const std::map<uint32_t, Dlg*>& windows, uint32_t userID) {
  // A missing user gives null instead of inserting an entry, as operator[] would.
  auto it = windows.find(userID);
  return it == windows.end() ? nullptr : it->second;
}

template <class Dlg>
void HideIn(const std::map<uint32_t, Dlg*>& windows, uint32_t userID) {
  // Users without a window of that kind are ignored.
  if (Dlg* dlg = Find(windows, userID)) dlg->ShowWindow(SW_HIDE);
}

template <class Dlg>
void DeleteAll(std::map<uint32_t, Dlg*>& windows) {
  // Every dialog is deleted before the map is emptied, so no pointer survives.
  for (auto& [id, dlg] : windows) delete dlg;
  windows.clear();
}

// Shows a request window centred over its owner and topmost.
void ShowCentredOnTop(CRgnDialog& dlg, bool bringToTop) {
  // A visible window stays where it is; it is neither recentred nor raised.
  if (dlg.IsWindowVisible()) return;
  dlg.ShowWindow(SW_SHOW);
  dlg.CenterWindow();
  if (bringToTop) dlg.BringWindowToTop();
  // The window is made topmost on each first show.
  dlg.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

}  // namespace

CFriendWindowManager::CFriendWindowManager() { friends::RegisterDialogTemplates(); }

CFriendWindowManager::~CFriendWindowManager() { DestroyAllWindows(); }

// ---- The list window ------------------------------------------------------------------

CFriendMainDlg* CFriendWindowManager::EnsureMainWindow() {
  if (m_pMainDlg != nullptr) return m_pMainDlg;
  m_pMainDlg = new CFriendMainDlg(nullptr);
  // If Create fails, the dialog object is still kept and the observer is still set.
  if (m_pMainDlg->m_hWnd == nullptr) m_pMainDlg->Create(friends::IDD_FRIEND_MAIN, HostWindow());
  // From here on the contact manager reports changes to the list window; DestroyAllWindows clears
  // this before deleting it.
  CFriendContactManager::getSingleton().SetObserver(m_pMainDlg);
  CreateNotifier();
  return m_pMainDlg;
}

void CFriendWindowManager::CreateNotifier() {
  if (m_Notifier.m_hWnd != nullptr) return;
  // The notifier is created over the list window, so m_pMainDlg must already be set.
  m_Notifier.Create(m_pMainDlg);
  m_Notifier.SetSkin(kNoticeSkin, 255, 0, 255);
  m_Notifier.SetTextFont(kNoticeFace, kNoticeFontSize, kNoticeNormalStyle, kNoticeSelectedStyle);
  m_Notifier.SetTextColor(kNoticeText, kNoticeSelectedText);
  const int w = m_Notifier.GetSkinWidth(), h = m_Notifier.GetSkinHeight();
  // The text area is inset 10 at the sides, 40 at the top and 25 at the bottom; a 200 by 120 skin
  // gives 10, 40, 190, 95.
  m_Notifier.SetTextRect(RECT{10, 40, w - 10, h - 25});
  // The tool-window style is added only when the notifier window exists.
  if (m_Notifier.m_hWnd != nullptr) m_Notifier.ModifyStyleEx(0, WS_EX_TOOLWINDOW);
}

void CFriendWindowManager::ShowMainWindow(bool toggle) {
  CFriendMainDlg* list = EnsureMainWindow();
  // If the list window could not be created, there is nothing to show.
  if (list->m_hWnd == nullptr) return;
  if (list->IsWindowVisible()) {
    // Without toggle, a visible list window is left as it is.
    if (toggle) list->ShowWindow(SW_HIDE);
    return;
  }
  // Contacts are pushed to the list before it appears, because RefreshMainWindow does this only
  // while the list is visible.
  CFriendContactManager::getSingleton().NotifyAll();
  CRect client;
  list->GetClientRect(&client);
  CRect host(0, 0, 0, 0);
  if (CWnd* main = HostWindow(); main != nullptr && main->m_hWnd != nullptr) main->GetWindowRect(&host);
  // With no host window the host rect stays empty, so both checks fail.
  const bool usable = host.Width() > kSmallHost && host.Height() > kSmallHost;
  if (toggle) {
    // Example: a host at left 100 and top 50 that is 800 wide gives x = 100 + 560 + 8 = 668 and y
    // = 50 + 112 = 162; with toggle the window is also sized to its client size, and the work area
    // stands in when the host is too small.
    const CRect a = usable ? host : CRect(WorkArea());
    list->SetWindowPos(&CWnd::wndTop, a.left + (a.Width() * 7) / 10 + kListGap, a.top + kListTop, client.Width(),
                       client.Height(), SWP_SHOWWINDOW);
  } else if (usable) {
    list->SetWindowPos(&CWnd::wndTop, host.left + (host.Width() * 7) / 10 + kListGap, host.top + kListTop, 0, 0,
                       SWP_NOSIZE | SWP_SHOWWINDOW);
  } else {
    // Example: a work area 1920 wide and a list 200 wide give x = 1920 - 200 - 243 = 1477, at y
    // 144.
    const CRect work(WorkArea());
    list->SetWindowPos(&CWnd::wndTop, work.Width() - client.Width() - kListRightMargin, kListFallbackTop, 0, 0,
                       SWP_NOSIZE | SWP_SHOWWINDOW);
  }
  SkinControlUtility::BringWindowToTop(list);
}

void CFriendWindowManager::HideMainWindow() {
  if (m_pMainDlg != nullptr && m_pMainDlg->m_hWnd != nullptr) m_pMainDlg->ShowWindow(SW_HIDE);
}

void CFriendWindowManager::RefreshMainWindow() {
  // A hidden list window is brought up to date by ShowMainWindow instead.
  if (m_pMainDlg != nullptr && m_pMainDlg->m_hWnd != nullptr && m_pMainDlg->IsWindowVisible()) {
    CFriendContactManager::getSingleton().NotifyAll();
  }
}

void CFriendWindowManager::Popup(const std::string& text) {
  // Without its window (before the list window exists) the notifier has
  // nowhere to show.
  if (m_Notifier.m_hWnd == nullptr) return;
  // Hiding first restarts any popup still on screen with the new text.
  m_Notifier.Hide();
  m_Notifier.Show(text.c_str(), kNoticeShow, kNoticeStay, kNoticeHide, kNoticeStep);
}

void CFriendWindowManager::SetFriendCount(uint32_t friends, uint32_t onlineFriends) {
  // Counts sent before the list window exists are dropped.
  if (m_pMainDlg != nullptr) m_pMainDlg->UpdateFriendCount(friends, onlineFriends);
}

void CFriendWindowManager::AddBlackItem(uint32_t userID, uint32_t showID, uint8_t gender, bool online,
                                        const std::string& nickName, const std::string& userName) {
  if (m_pMainDlg == nullptr) return;
  // Removing first keeps a user who is already in the blacklist from being listed twice.
  m_pMainDlg->RemoveBlackItem(userID);
  m_pMainDlg->InsertBlackItem(userID, showID, gender, online, nickName, userName);
}

void CFriendWindowManager::RemoveFriendItem(uint32_t userID) {
  if (m_pMainDlg != nullptr) m_pMainDlg->RemoveFriendItem(userID);
}

void CFriendWindowManager::RemoveStrangerItem(uint32_t userID) {
  if (m_pMainDlg != nullptr) m_pMainDlg->RemoveStrangerItem(userID);
}

// ---- Per-user windows -----------------------------------------------------------------------

template <class Dlg>
Dlg* CFriendWindowManager::NewUserWindow(std::map<uint32_t, Dlg*>& windows, uint32_t userID, UINT templateID) {
  // An existing dialog is returned as it is; only a new one is created and stored.
  if (Dlg* found = Find(windows, userID)) return found;
  Dlg* dlg = new Dlg(nullptr);
  dlg->Create(templateID, HostWindow());
  // The dialog is stored even when Create made no window, so later calls return the same
  // windowless dialog.
  windows[userID] = dlg;
  return dlg;
}

CFriendChatDlg* CFriendWindowManager::FindChatWindow(uint32_t userID) const { return Find(m_ChatDlgs, userID); }
CFriendAddReqDlg* CFriendWindowManager::FindAddReqWindow(uint32_t userID) const { return Find(m_AddReqDlgs, userID); }
CFriendAddConfirmDlg* CFriendWindowManager::FindAddConfirmWindow(uint32_t userID) const {
  return Find(m_AddConfirmDlgs, userID);
}

CFriendChatDlg* CFriendWindowManager::ChatWindowFor(uint32_t userID) {
  // This is checked before NewUserWindow, which always leaves a window in the map.
  const bool fresh = FindChatWindow(userID) == nullptr;
  CFriendChatDlg* chat = NewUserWindow(m_ChatDlgs, userID, friends::IDD_FRIEND_CHAT);
  if (fresh) {
    if (chat->m_hWnd != nullptr) chat->ModifyStyleEx(0, WS_EX_APPWINDOW);
    // Called once for each user, when that user's chat window is first made.
    CFriendChatHistoryManager::getSingleton().GetPendingList(userID);
  }
  return chat;
}

void CFriendWindowManager::ShowAddReqWindow(uint32_t userID, const CString& nickName) {
  CFriendAddReqDlg* dlg = NewUserWindow(m_AddReqDlgs, userID, friends::IDD_FRIEND_ADD_REQ);
  if (dlg->m_hWnd == nullptr) return;
  dlg->SetTarget(userID, nickName);
  // The request window is not brought to the front, unlike the confirm window.
  ShowCentredOnTop(*dlg, false);
}

void CFriendWindowManager::ShowAddConfirmWindow(uint32_t userID, const std::string& userName,
                                                const std::string& nickName, uint8_t gender, uint32_t showID,
                                                const std::string& verifyText) {
  CFriendAddConfirmDlg* dlg = NewUserWindow(m_AddConfirmDlgs, userID, friends::IDD_FRIEND_ADD_CONFIRM);
  if (dlg->m_hWnd == nullptr) return;
  dlg->SetRequest(userID, userName, nickName, gender, showID, verifyText);
  ShowCentredOnTop(*dlg, true);
}

void CFriendWindowManager::HideChatWindow(uint32_t userID) { HideIn(m_ChatDlgs, userID); }
void CFriendWindowManager::HideAddReqWindow(uint32_t userID) { HideIn(m_AddReqDlgs, userID); }
void CFriendWindowManager::HideAddConfirmWindow(uint32_t userID) { HideIn(m_AddConfirmDlgs, userID); }

void CFriendWindowManager::ShowHistoryViewer(uint32_t userID) {
  // The viewer is modal and lives on the stack, so the call returns only when the viewer closes.
  CFriendChatHistoryViewerDlg viewer(nullptr);
  viewer.SetFriendUserID(userID);
  viewer.DoModal();
}

void CFriendWindowManager::DestroyAllWindows() {
  // The contact manager must not tell a list window that is gone.
  if (CFriendContactManager* contacts = CFriendContactManager::getSingletonPtr()) contacts->SetObserver(nullptr);
  if (m_Notifier.m_hWnd != nullptr) {
    m_Notifier.Hide();
    m_Notifier.DestroyWindow();
  }
  // The list window is deleted after the notifier that was created over it.
  delete m_pMainDlg;
  m_pMainDlg = nullptr;
  DeleteAll(m_ChatDlgs);
  DeleteAll(m_AddReqDlgs);
  DeleteAll(m_AddConfirmDlgs);
}

// ---- Chat windows -----------------------------------------------------------------------------

void CFriendWindowManager::ShowChatWindow(uint32_t userID, bool toggle) {
  CFriendChatDlg* chat = ChatWindowFor(userID);
  if (chat->m_hWnd == nullptr) return;
  if (!toggle) {
    BringForwardOrOpen(*chat, userID);
    return;
  }
  // A visible chat window is hidden and its pending history flushed; its slot stays marked in use
  // until the window is placed again.
  if (chat->IsWindowVisible()) {
    chat->ShowWindow(SW_HIDE);
    CFriendChatHistoryManager::getSingleton().FlushPending(userID);
    return;
  }
  chat->SetChatFriend(userID);
  chat->m_bCloseAfterSend = CFriendOptionManager::getSingleton().GetOptions().SentCloseWindow;
  // A window opened from the list starts centred, without the message shift.
  PlaceChatWindow(*chat, Cascade::FromList);
}

void CFriendWindowManager::BringForwardOrOpen(CFriendChatDlg& chat, uint32_t userID) {
  // The close-after-send option is read again on each call, so a changed setting applies to a
  // window that is already open.
  chat.m_bCloseAfterSend = CFriendOptionManager::getSingleton().GetOptions().SentCloseWindow;
  if (chat.IsWindowVisible()) {
    // A visible window is only raised, not moved.
    chat.SetForegroundWindow();
    chat.BringWindowToTop();
    return;
  }
  chat.SetChatFriend(userID);
  PlaceChatWindow(chat, Cascade::FromMessage);
}

void CFriendWindowManager::PlaceChatWindow(CFriendChatDlg& chat, Cascade variant) {
  // A window placed again first gives back the place it held.
  FreePlacementSlot(chat.m_nPlacementSlot);
  // The slot is cleared so the window holds none while a new one is chosen.
  chat.m_nPlacementSlot = CFriendChatDlg::kNoSlot;
  CRect client;
  chat.GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  size_t taken = m_Slots.size();
  // Slots are reused only when the newest slot is free; a free slot below a newest slot that is in
  // use is not reused.
  if (!m_Slots.empty() && !m_Slots.back().inUse) {
    // Walks back to the first of the trailing free slots; for slots that are in use, free, free,
    // the second slot is taken again with its old rect.
    taken = m_Slots.size() - 1;
    while (taken > 0 && !m_Slots[taken - 1].inUse) --taken;
  } else {
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
    RECT& r = m_LastPlacement;
    // Example for the first place: a 1920 by 1080 screen and a 500 by 400 chat window give left
    // 710 and top 340, or left 585 when the window is opened from a message.
    if (IsEmpty(r)) {
      const int shift = variant == Cascade::FromMessage ? kFirstFromMessageShift : 0;
      r.left = (screenW - w) / 2 - shift;
      r.top = (screenH - h) / 2;
      r.right = r.left + w;
      r.bottom = r.top + h;
    } else if (r.bottom + kCascadeBottomRoom < screenH) {
      ::OffsetRect(&r, kCascadeDx, kCascadeDy);
    } else {
      r = RECT{kCascadeRestart, kCascadeRestart, kCascadeRestart + w, kCascadeRestart + h};
    }
    // A new slot's index equals its position, which FreePlacementSlot relies on; taken already
    // holds that position.
    m_Slots.push_back(PlacementSlot{r, false, static_cast<uint16_t>(m_Slots.size())});
  }
  PlacementSlot& slot = m_Slots[taken];
  slot.inUse = true;
  chat.m_nPlacementSlot = slot.index;
  const RECT& at = slot.rect;
  // The chat window is resized to the slot's rect, which carries the size of the window the slot
  // was first made for.
  chat.SetWindowPos(nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                    SWP_NOZORDER | SWP_SHOWWINDOW);
}

void CFriendWindowManager::FreePlacementSlot(uint16_t index) {
  // Indexes past the end are ignored.
  if (index < m_Slots.size()) m_Slots[index].inUse = false;
}

void CFriendWindowManager::WriteIncoming(CFriendChatDlg& chat, uint32_t senderID, const std::string& text) {
  const std::string nick = CFriendContactManager::getSingleton().GetNickName(senderID);
  // Incoming lines are written in black under the sender's nick.
  chat.AppendChatLine(CString(nick.c_str()), CString(text.c_str()), RGB(0, 0, 0), false);
  // The history gets the sender's nick and the user's own nick, along with the current std::time.
  CFriendChatHistoryManager::getSingleton().AppendMessage(senderID, nick, GetOwnUser().user.nickName,
                                                          static_cast<int64_t>(std::time(nullptr)), text);
}

void CFriendWindowManager::DeliverChatMessage(uint32_t senderID, const std::string& text) {
  CFriendChatDlg* chat = ChatWindowFor(senderID);
  if (chat->m_hWnd == nullptr) return;
  // A visible window is raised; a hidden one is placed, shifted left of centre if it is the first.
  BringForwardOrOpen(*chat, senderID);
  WriteIncoming(*chat, senderID, text);
}

void CFriendWindowManager::DeliverOfflineMessages(const std::vector<OfflineMessageEntry>& messages) {
  CFriendContactManager& contacts = CFriendContactManager::getSingleton();
  for (const OfflineMessageEntry& entry : messages) {
    // Messages from senders who are not blacklisted are delivered in order, into one chat window
    // per sender.
    if (contacts.IsBlacklisted(entry.fromUserID)) continue;
    DeliverChatMessage(entry.fromUserID, entry.text);
  }
}

void CFriendWindowManager::ShakeChatWindow(uint32_t senderID) {
  CFriendChatDlg* chat = ChatWindowFor(senderID);
  if (chat->m_hWnd == nullptr) return;
  BringForwardOrOpen(*chat, senderID);
  // The window is raised or opened before it is shaken, so the shake is seen.
  SkinControlUtility::ShakeWindow(chat, kShakeDx, kShakeDy, kShakeElapse, kShakeTimes);
}
