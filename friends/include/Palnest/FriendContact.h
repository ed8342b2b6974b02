/*
 * Holds one contact's record, the group and state values it takes, and the observer interface
 * through which the contact manager reports each list change to the friend list window.
 */
#pragma once
// One contact of the user's list, and what the friend list window is told.

#include <cstdint>
#include <string>

enum ContactGroup : uint32_t {
  GroupFriends = 2,
  GroupStrangers = 4,
  GroupBlacklist = 8,
};

enum ContactState : uint8_t {
  StateOffline = 1,
  StateOnline = 2,
};

struct ContactRecord {
  // Each id starts at 0xFFFFFFFF, so a record not yet filled names none of the three groups.
  uint32_t sortID = 0xFFFFFFFFu;
  uint32_t userID = 0xFFFFFFFFu;
  uint32_t showID = 0xFFFFFFFFu;
  uint32_t groupID = 0xFFFFFFFFu;
  uint8_t state = StateOffline;  // never stored
  uint8_t gender = 0;
  std::string userName;
  std::string nickName;
  std::string noteName;
};

class IFriendListObserver {
 public:
  virtual ~IFriendListObserver() = default;
  virtual void OnClearAll() = 0;
  virtual void OnCounts(uint32_t friendCount, uint32_t onlineFriendCount) = 0;
  virtual void OnUpdateItem(ContactRecord* contact) = 0;
  virtual void OnAddItem(ContactRecord* contact) = 0;
  virtual void OnRemoveItem(ContactRecord* contact) = 0;
};
