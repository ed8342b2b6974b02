#pragma once
// The chat history: one file per friend in the user's "ChatHistory" folder,
// one row per chat line in the order stored, read back page by page.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Palnest/Singleton.h"

struct ChatHistoryRecord {
  std::string From;
  std::string To;
  int64_t Time = 0;  // seconds since 1970
  std::string Message;
};

using ChatHistoryList = std::vector<ChatHistoryRecord>;

class CFriendChatHistoryManager : public Singleton<CFriendChatHistoryManager> {
 public:
  using PendingList = ChatHistoryList;

  CFriendChatHistoryManager();
  ~CFriendChatHistoryManager() override;

  void AppendMessage(uint32_t friendID, const std::string& from, const std::string& to, int64_t time,
                     const std::string& message);
  // 0 when the file cannot be read.
  int32_t GetMessageCount(uint32_t friendID);
  // Up to `limit` lines from line `offset` on; valid until the next call.
  const ChatHistoryList& LoadPage(uint32_t friendID, int32_t limit, int32_t offset);
  // Writes the friend's pending lines; false when the friend has no
  // pending list.
  bool FlushPending(uint32_t friendID);
  void DeleteHistory(uint32_t friendID, bool clearPending);
  PendingList* GetPendingList(uint32_t friendID);

  std::string GetHistoryDirectory();
  std::string GetHistoryFileName(uint32_t friendID);
  void CreateHistoryDirectory();

 private:
  std::string HistoryPath(uint32_t friendID);
  // Creates the history folder; the path of the friend's file in it.
  std::string CreateFolderForFile(uint32_t friendID);

  std::map<uint32_t, std::unique_ptr<PendingList>> m_pending;
  ChatHistoryList m_page;
};
