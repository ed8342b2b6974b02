/*
 * Keeps each friend's chat history in a separate file, named after the friend's ID, inside a
 * ChatHistory folder under the profile directory. Every operation rebuilds the path, makes sure
 * the folder exists, and then uses a short-lived CFriendChatHistoryStore for one job. LoadPage
 * fills the member m_page and returns it by reference, so each call overwrites the page returned
 * before. Lines not yet written wait in per-friend pending lists that GetPendingList creates on
 * demand and FlushPending writes in one go.
 */
#include "Palnest/FriendChatHistoryManager.h"

#include "FriendChatHistoryStore.h"
#include "ProfileStore.h"
#include "Tessmark/FileUtility.h"
#include "Tessmark/StringUtility.h"

CFriendChatHistoryManager::CFriendChatHistoryManager() = default;

CFriendChatHistoryManager::~CFriendChatHistoryManager() = default;

std::string CFriendChatHistoryManager::GetHistoryDirectory() {
  return friends::ProfileDirectory() + "\\ChatHistory\\";
}

std::string CFriendChatHistoryManager::GetHistoryFileName(uint32_t friendID) {
  // Friend 1234 gives "1234.data".
  return StringUtility::toString(friendID) + ".data";
}

void CFriendChatHistoryManager::CreateHistoryDirectory() {
  friends::CreateFolder(GetHistoryDirectory());
}

std::string CFriendChatHistoryManager::HistoryPath(uint32_t friendID) {
  return GetHistoryDirectory() + GetHistoryFileName(friendID);
}

// The folder is made as CreateHistoryDirectory makes it; its name is built
// once for both.
std::string CFriendChatHistoryManager::CreateFolderForFile(uint32_t friendID) {
  std::string folder = GetHistoryDirectory();
  friends::CreateFolder(folder);
  return folder + GetHistoryFileName(friendID);
}

void CFriendChatHistoryManager::AppendMessage(uint32_t friendID, const std::string& from,
                                              const std::string& to, int64_t time,
                                              const std::string& message) {
  std::string path = CreateFolderForFile(friendID);
  CFriendChatHistoryStore store(nullptr);
  store.InsertRecord(std::move(path), from, to, time, message);
}

int32_t CFriendChatHistoryManager::GetMessageCount(uint32_t friendID) {
  std::string path = CreateFolderForFile(friendID);
  CFriendChatHistoryStore store(nullptr);
  return store.CountRecords(std::move(path));
}

const ChatHistoryList& CFriendChatHistoryManager::LoadPage(uint32_t friendID, int32_t limit,
                                                           int32_t offset) {
  std::string path = CreateFolderForFile(friendID);
  CFriendChatHistoryStore store(&m_page);
  store.SelectPage(std::move(path), limit, offset);
  return m_page;
}

// The folder is created even when there is nothing to flush. After writing, the list keeps its
// lines.
bool CFriendChatHistoryManager::FlushPending(uint32_t friendID) {
  std::string path = CreateFolderForFile(friendID);
  auto it = m_pending.find(friendID);
  if (it == m_pending.end() || !it->second) return false;
  CFriendChatHistoryStore store(it->second.get());
  store.InsertRecords(std::move(path));
  return true;
}

void CFriendChatHistoryManager::DeleteHistory(uint32_t friendID, bool clearPending) {
  // Removing the file does not touch the pending lines; unless clearPending is set, a later
  // FlushPending writes them into a new file.
  FileUtility::deleteFile(HistoryPath(friendID));
  if (!clearPending) return;
  auto it = m_pending.find(friendID);
  if (it != m_pending.end() && it->second) it->second->clear();
}

CFriendChatHistoryManager::PendingList* CFriendChatHistoryManager::GetPendingList(uint32_t friendID) {
  // operator[] inserts an empty pointer for a new friend, and the next line fills it, so each
  // friend gets exactly one list.
  std::unique_ptr<PendingList>& list = m_pending[friendID];
  if (!list) list = std::make_unique<PendingList>();
  return list.get();
}
