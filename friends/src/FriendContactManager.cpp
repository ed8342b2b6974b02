/*
 * Keeps the user's contacts in memory as owned records, keeps contacts.data under the profile
 * directory in step with them, and reports every visible change to one optional observer. Each
 * file access makes a short-lived CFriendContactStore over the same list. Lookups walk the list by
 * user id, and a record's groupID decides whether it counts as a friend, a stranger or
 * blacklisted. Edits find or create the record, change it, and write either that row or the whole
 * friend list. Update and Counts then let the observer redraw the item and the friend totals. The
 * version and verify-code pair records the last server list written, and -1 in both means no
 * confirmed list.
 */
#include "Palnest/FriendContactManager.h"

#include <afxwin.h>

#include "FriendContactStore.h"
#include "ProfileStore.h"
#include "Tessmark/FileUtility.h"
#include "Tessmark/MessageBox.h"

// There is no observer yet, and version and verify code start at -1, the same values PrepareTables
// writes into the version row of a new file.
CFriendContactManager::CFriendContactManager()
    : m_pObserver(nullptr), m_nVersion(-1), m_nVerifyCode(-1) {}

CFriendContactManager::~CFriendContactManager() = default;

void CFriendContactManager::SetObserver(IFriendListObserver* observer) { m_pObserver = observer; }

void CFriendContactManager::Clear() { m_contacts.clear(); }

// Linear search that returns the first record with that id, or null. The record stays owned by
// m_contacts. NewContact's push_back moves only the unique_ptrs, so a returned pointer survives
// it, but RemoveContact, Clear or ReloadAll end it.
ContactRecord* CFriendContactManager::FindContact(uint32_t userID) {
  for (auto& contact : m_contacts) {
    if (contact->userID == userID) return contact.get();
  }
  return nullptr;
}

std::string CFriendContactManager::GetNickName(uint32_t userID) {
  ContactRecord* contact = FindContact(userID);
  // An unknown user yields an empty name.
  return contact != nullptr ? contact->nickName : std::string();
}

uint8_t CFriendContactManager::GetState(uint32_t userID) {
  ContactRecord* contact = FindContact(userID);
  // An unknown user reads as offline.
  return contact != nullptr ? contact->state : static_cast<uint8_t>(StateOffline);
}

bool CFriendContactManager::IsBlacklisted(uint32_t userID) {
  ContactRecord* contact = FindContact(userID);
  // An unknown user is never blacklisted.
  return contact != nullptr && contact->groupID == GroupBlacklist;
}

// Changes only memory and the observer's view. The contact table has no state column, so nothing
// is written.
void CFriendContactManager::SetState(uint32_t userID, uint8_t state) {
  ContactRecord* contact = FindContact(userID);
  if (contact == nullptr) return;
  contact->state = state;
  Update(contact);
}

uint32_t CFriendContactManager::CountFriends() {
  uint32_t n = 0;
  // The comparison adds 0 or 1, so n ends as the number of records in GroupFriends.
  for (auto& contact : m_contacts) n += contact->groupID == GroupFriends;
  return n;
}

uint32_t CFriendContactManager::CountOnlineFriends() {
  uint32_t n = 0;
  for (auto& contact : m_contacts) {
    // A friend counts as online only when its state equals StateOnline exactly.
    n += contact->groupID == GroupFriends && contact->state == StateOnline;
  }
  return n;
}

// Every per-record observer notification goes through here, and with no observer it is dropped.
void CFriendContactManager::Update(ContactRecord* contact) {
  if (m_pObserver != nullptr) m_pObserver->OnUpdateItem(contact);
}

void CFriendContactManager::Counts() {
  if (m_pObserver != nullptr) m_pObserver->OnCounts(CountFriends(), CountOnlineFriends());
}

// Rebuilds the observer's view from scratch. Without OnClearAll first, items of users no longer in
// the list would stay, because OnUpdateItem removes only the items of the user it is given.
void CFriendContactManager::NotifyAll() {
  if (m_pObserver != nullptr) m_pObserver->OnClearAll();
  for (auto& contact : m_contacts) Update(contact.get());
  Counts();
}

std::string CFriendContactManager::GetContactFilePath() {
  return friends::ProfileDirectory() + "\\contacts.data";
}

// Creates the profile folder before handing out the path, so the store can create the file there.
// GetContactFilePath alone creates nothing.
std::string CFriendContactManager::PrepareContactFile() {
  friends::CreateFolder(friends::ProfileDirectory());
  return GetContactFilePath();
}

bool CFriendContactManager::LoadVersion() {
  CFriendContactStore store(&m_contacts);
  int32_t version = 0, verifyCode = 0;
  // A failed read leaves both members as they were, and the method returns true either way.
  if (store.SelectVersion(PrepareContactFile(), version, verifyCode)) {
    // A list that was never confirmed has no version.
    m_nVersion = verifyCode == -1 ? -1 : version;
    m_nVerifyCode = verifyCode;
  }
  return true;
}

// Writes the held pair whether or not it changed. The store's result is dropped.
bool CFriendContactManager::SaveVersion() {
  CFriendContactStore store(&m_contacts);
  store.UpdateVersion(PrepareContactFile(), m_nVersion, m_nVerifyCode);
  return true;
}

// Writes the friend rows but not the version. CommitFriendList is the call that writes both.
bool CFriendContactManager::SaveFriendList() {
  CFriendContactStore store(&m_contacts);
  store.WriteFriendList(PrepareContactFile());
  return true;
}

// The store's result is ignored, so a failed write (already shown in a box) still returns true and
// still updates the view.
bool CFriendContactManager::SaveContact(ContactRecord* contact) {
  CFriendContactStore store(&m_contacts);
  store.ReplaceContact(PrepareContactFile(), *contact);
  Update(contact);
  return true;
}

bool CFriendContactManager::ContactFileExists() {
  return FileUtility::fileExist(GetContactFilePath());
}

// The folder is made first. The store is opened only if the file already exists, so a missing file
// is not created here and the method returns false.
bool CFriendContactManager::LoadNonFriends() {
  std::string path = PrepareContactFile();
  if (!ContactFileExists()) return false;
  CFriendContactStore store(&m_contacts);
  // Appends only the non-friends whose ids the list lacks, so repeated calls add no duplicates.
  store.SelectNonFriends(path);
  return true;
}

// With fromFile false this only re-sends the held records, and no totals are sent either way.
void CFriendContactManager::ReloadNonFriends(bool fromFile) {
  if (fromFile) LoadNonFriends();
  for (auto& contact : m_contacts) Update(contact.get());
}

// Accepts a server list only when the held friend count matches. For example, 12 held friends
// against a friendCount of 11 returns false and writes nothing. On success the count becomes the
// verify code, which LoadVersion later treats as confirmed unless it is -1.
bool CFriendContactManager::CommitFriendList(uint32_t friendCount, uint32_t version) {
  if (CountFriends() != friendCount) return false;
  CFriendContactStore store(&m_contacts);
  std::string path = PrepareContactFile();
  // The version goes with the list only: a list that was not written
  // keeps the version that came with the older list.
  if (!store.WriteFriendList(path)) return false;
  m_nVersion = static_cast<int32_t>(version);
  m_nVerifyCode = static_cast<int32_t>(friendCount);
  return store.UpdateVersion(path, m_nVersion, m_nVerifyCode);
}

// Refuses, with a box and false, a user not in the list or a contact already in the target group.
// Otherwise it regroups the contact, writes its row and notifies.
bool CFriendContactManager::MoveTo(uint32_t userID, uint32_t group) {
  ContactRecord* contact = FindContact(userID);
  // The boxes belong to the application's main window (none without an
  // application thread).
  if (contact == nullptr) {
    CMessageBox::Show(AfxGetMainWnd(), "列表中没有这个用户...", "好友服务",
                      group == GroupStrangers ? 0x400 : 0, 0);
    return false;
  }
  // Any group other than GroupStrangers gets the blacklist text.
  if (contact->groupID == group) {
    CMessageBox::Show(AfxGetMainWnd(),
                      group == GroupStrangers ? "该好友已经在陌生人列表中..."
                                              : "该用户已经在黑名单列表中...",
                      "好友服务", 0x400, 0);
    return false;
  }
  contact->groupID = group;
  // SaveContact already calls Update, so the observer is told twice. OnUpdateItem removes a user's
  // items before inserting, so no duplicate appears.
  SaveContact(contact);
  Update(contact);
  // The totals change when a contact enters or leaves GroupFriends.
  Counts();
  return true;
}

bool CFriendContactManager::MoveToStrangers(uint32_t userID) { return MoveTo(userID, GroupStrangers); }

bool CFriendContactManager::MoveToBlacklist(uint32_t userID) { return MoveTo(userID, GroupBlacklist); }

// First re-sends every record as held, then applies the entries. Entries for users not in the list
// are skipped. Contacts missing from the entries keep their earlier state and are not set offline.
void CFriendContactManager::ApplyOnlineList(const std::vector<OnlineStateEntry>& entries) {
  for (auto& contact : m_contacts) Update(contact.get());
  for (const OnlineStateEntry& entry : entries) {
    ContactRecord* contact = FindContact(entry.userID);
    if (contact == nullptr) continue;
    contact->state = entry.state;
    Update(contact);
  }
  Counts();
}

// The observer gets the record, and the totals are sent, while the record is still in the list.
// The record is then moved out of its slot, so it outlives erase long enough to give its id to
// DeleteContact.
void CFriendContactManager::RemoveContact(uint32_t userID) {
  for (auto it = m_contacts.begin(); it != m_contacts.end(); ++it) {
    if ((*it)->userID != userID) continue;
    if (m_pObserver != nullptr) m_pObserver->OnRemoveItem(it->get());
    Counts();
    std::unique_ptr<ContactRecord> removed = std::move(*it);
    m_contacts.erase(it);
    // The row goes too, so that the contact stays removed when the list is
    // next read from the file.
    CFriendContactStore store(&m_contacts);
    store.DeleteContact(PrepareContactFile(), removed->userID);
    // Stops after the first match.
    return;
  }
}

// When the file is missing, this returns false and keeps the held list. Otherwise it replaces the
// list with the file's rows, all offline. The observer is not told; NotifyAll does that.
bool CFriendContactManager::ReloadAll() {
  std::string path = PrepareContactFile();
  if (!ContactFileExists()) return false;
  Clear();
  CFriendContactStore store(&m_contacts);
  store.SelectAll(path);
  return true;
}

// Appends a default-constructed record for the caller to fill.
ContactRecord* CFriendContactManager::NewContact() {
  m_contacts.push_back(std::make_unique<ContactRecord>());
  return m_contacts.back().get();
}

// Works as an upsert. An existing record is overwritten, put in GroupFriends and given sortID 0.
// noteName is not touched, so a known contact keeps its note name. No totals are sent;
// AddFriendEntries sends them once.
ContactRecord* CFriendContactManager::AddFriendEntry(const FriendEntry& entry) {
  ContactRecord* contact = FindContact(entry.userID);
  if (contact == nullptr) contact = NewContact();
  contact->sortID = 0;
  contact->groupID = GroupFriends;
  contact->userID = entry.userID;
  contact->userName = entry.userName;
  contact->nickName = entry.nickName;
  contact->showID = entry.showID;
  contact->state = entry.online ? StateOnline : StateOffline;
  contact->gender = entry.gender;
  if (m_pObserver != nullptr) m_pObserver->OnAddItem(contact);
  return contact;
}

// The same upsert for any group. An existing record keeps its sortID and noteName, and a new one
// keeps their defaults. Nothing is written to the file.
ContactRecord* CFriendContactManager::AddOrUpdateContact(uint32_t userID, uint32_t showID, bool online,
                                                         uint8_t gender, const std::string& userName,
                                                         const std::string& nickName, uint32_t group) {
  ContactRecord* contact = FindContact(userID);
  if (contact == nullptr) contact = NewContact();
  contact->groupID = group;
  contact->state = online ? StateOnline : StateOffline;
  contact->userID = userID;
  contact->gender = gender;
  contact->userName = userName;
  contact->nickName = nickName;
  contact->showID = showID;
  if (m_pObserver != nullptr) m_pObserver->OnAddItem(contact);
  return contact;
}

// Totals are sent once, after all entries.
void CFriendContactManager::AddFriendEntries(const std::vector<FriendEntry>& entries) {
  for (const FriendEntry& entry : entries) AddFriendEntry(entry);
  Counts();
}
