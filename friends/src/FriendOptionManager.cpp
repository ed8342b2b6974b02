/*
 * Loads and saves the signed-in user's friend options in "option.data" under the profile
 * directory, through CFriendOptionStore. A successful load records whose options are held.
 * Destruction writes them back only for that same user.
 */
#include "Palnest/FriendOptionManager.h"

#include "FriendOptionStore.h"
#include "Palnest/UserData.h"
#include "ProfileStore.h"

// A zero m_nLoadedFor means no options were loaded, so the destructor saves nothing.
CFriendOptionManager::CFriendOptionManager() : m_nLoadedFor(0) {
  m_Options.OpenFriendSound = 0;
}

CFriendOptionManager::~CFriendOptionManager() {
  // Never zeros over a user's file, nor one user's options into another's.
  if (m_nLoadedFor != 0 && m_nLoadedFor == GetOwnUser().user.userID) SaveOptions();
}

std::string CFriendOptionManager::GetOptionFilePath() {
  return friends::ProfileDirectory() + "\\option.data";
}

bool CFriendOptionManager::LoadOptions() {
  uint32_t me = GetOwnUser().user.userID;
  // Returns false only when no user is signed in. A failed read still returns true, but leaves
  // m_nLoadedFor unchanged.
  if (me == 0) return false;
  friends::CreateFolder(friends::ProfileDirectory());
  CFriendOptionStore store(&m_Options);
  // The owner is recorded only when the read succeeds.
  if (store.SelectOptions(GetOptionFilePath())) m_nLoadedFor = me;
  return true;
}

bool CFriendOptionManager::SaveOptions() {
  if (GetOwnUser().user.userID == 0) return false;
  friends::CreateFolder(friends::ProfileDirectory());
  CFriendOptionStore store(&m_Options);
  store.UpdateOptions(GetOptionFilePath());
  return true;
}
