#pragma once
// The statements of "contacts.data": the contact list and the friend-list
// version. A store is made for one operation over the manager's list.

#include <memory>
#include <string>
#include <vector>

#include "Palnest/FriendContact.h"

using ContactList = std::vector<std::unique_ptr<ContactRecord>>;

class CFriendContactStore {
 public:
  explicit CFriendContactStore(ContactList* contacts);

  // Each returns false after a database error, which it has shown in a box
  // (WriteFriendList shows nothing).
  bool SelectVersion(std::string path, int32_t& version, int32_t& verifyCode);
  bool UpdateVersion(std::string path, int32_t version, int32_t verifyCode);
  bool ReplaceContact(std::string path, const ContactRecord& contact);
  bool DeleteContact(std::string path, uint32_t userID);
  // Replaces the stored friends by the held ones and writes every held
  // contact, all in one transaction; an empty held note name takes the
  // stored one.
  bool WriteFriendList(std::string path);
  // Appends every stored contact to the list.
  bool SelectAll(std::string path);
  // Appends the stored contacts that are not friends and whose user id the
  // list does not hold yet.
  bool SelectNonFriends(std::string path);

 private:
  bool Select(const std::string& path, bool nonFriendsOnly);

  ContactList* m_contacts;
  std::vector<ContactRecord> m_scratch;
};
