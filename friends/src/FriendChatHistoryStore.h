#pragma once
// The statements of one friend's chat-history file.

#include <string>

#include "Palnest/FriendChatHistoryManager.h"

class CFriendChatHistoryStore {
 public:
  explicit CFriendChatHistoryStore(ChatHistoryList* list);

  // False after a database error, which it has shown in a box.
  bool InsertRecord(std::string path, const std::string& from, const std::string& to, int64_t time,
                    const std::string& message);
  // Every line of the list, in one transaction.
  bool InsertRecords(std::string path);
  // 0 after a database error.
  int32_t CountRecords(std::string path);
  // Empties the list, then fills it with up to `limit` lines from `offset`.
  bool SelectPage(std::string path, int32_t limit, int32_t offset);

 private:
  ChatHistoryList* m_pList;
};
