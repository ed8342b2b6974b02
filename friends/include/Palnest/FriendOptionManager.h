#pragma once
// The user's six friend options, kept in "option.data".

#include <cstdint>
#include <string>

#include "Palnest/Singleton.h"

struct FriendOptionRecord {
  uint8_t RefuseAddFriend = 0;
  uint8_t RefuseOnlineTips = 0;
  uint8_t SentCloseWindow = 0;
  uint8_t RefuseInviteGame = 0;
  uint8_t SendHotKey = 0;  // 0: Ctrl+Enter sends, 1: Enter sends
  uint8_t OpenFriendSound = 1;
};

class CFriendOptionManager : public Singleton<CFriendOptionManager> {
 public:
  // All six options off until they are loaded.
  CFriendOptionManager();
  // Saves the options when they were loaded for the user now set.
  ~CFriendOptionManager() override;

  // Both refuse (false) while no own user is set.
  bool LoadOptions();
  bool SaveOptions();

  FriendOptionRecord& GetOptions() { return m_Options; }
  std::string GetOptionFilePath();

 private:
  FriendOptionRecord m_Options;
  // The own user id the options were loaded for; 0 before a load.
  uint32_t m_nLoadedFor;
};
