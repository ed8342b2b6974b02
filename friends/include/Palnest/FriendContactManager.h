#pragma once
// The user's contact list in memory: friends from the server, strangers and
// blacklisted users kept on this computer, with their online states. It
// tells the friend list window of every change and keeps the list and the
// friend-list version in the user's "contacts.data".

#include <memory>
#include <string>
#include <vector>

#include "Palnest/FriendContact.h"
#include "Palnest/FriendProtocol.h"
#include "Palnest/Singleton.h"

class CFriendContactManager : public Singleton<CFriendContactManager> {
 public:
  CFriendContactManager();
  ~CFriendContactManager() override;

  void SetObserver(IFriendListObserver* observer);
  // Deletes every contact; the observer is not told.
  void Clear();

  ContactRecord* FindContact(uint32_t userID);
  std::string GetNickName(uint32_t userID);
  uint8_t GetState(uint32_t userID);
  bool IsBlacklisted(uint32_t userID);
  void SetState(uint32_t userID, uint8_t state);
  uint32_t CountFriends();
  uint32_t CountOnlineFriends();
  // Tells the observer the whole list again.
  void NotifyAll();

  int32_t GetVersion() const { return m_nVersion; }
  int32_t GetVerifyCode() const { return m_nVerifyCode; }
  std::string GetContactFilePath();

  // Reads the stored version; a list that was never confirmed gives -1.
  bool LoadVersion();
  bool SaveVersion();
  bool SaveFriendList();
  bool SaveContact(ContactRecord* contact);
  bool ContactFileExists();
  // Adds the stored strangers and blacklisted users that the list lacks.
  bool LoadNonFriends();
  void ReloadNonFriends(bool fromFile);
  // Stores the list and the version when the held friends number
  // friendCount; true when both were written.
  bool CommitFriendList(uint32_t friendCount, uint32_t version);
  bool MoveToStrangers(uint32_t userID);
  bool MoveToBlacklist(uint32_t userID);
  void ApplyOnlineList(const std::vector<OnlineStateEntry>& entries);
  // Takes the contact off the list and out of the file.
  void RemoveContact(uint32_t userID);
  bool ReloadAll();
  ContactRecord* NewContact();
  ContactRecord* AddFriendEntry(const FriendEntry& entry);
  ContactRecord* AddOrUpdateContact(uint32_t userID, uint32_t showID, bool online, uint8_t gender,
                                    const std::string& userName, const std::string& nickName,
                                    uint32_t group);
  void AddFriendEntries(const std::vector<FriendEntry>& entries);

  const std::vector<std::unique_ptr<ContactRecord>>& GetContacts() const { return m_contacts; }

 private:
  bool MoveTo(uint32_t userID, uint32_t group);
  void Update(ContactRecord* contact);
  void Counts();
  // The contacts file's path, its folder made first.
  std::string PrepareContactFile();

  std::vector<std::unique_ptr<ContactRecord>> m_contacts;
  IFriendListObserver* m_pObserver;
  int32_t m_nVersion;
  int32_t m_nVerifyCode;
};
