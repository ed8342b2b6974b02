/*
 * Runs the SQL for one chat-history file through friends::RunStoreOperation, which takes the file
 * path and reports any failure in a box. Every operation first creates the chat_history table if
 * it is missing, so a new or empty file works. Text is stored as UTF-8 and converted to ANSI when
 * read back. The list given at construction is the source for InsertRecords and the destination
 * for SelectPage; InsertRecord and CountRecords never use it, so they accept null.
 */
#include "FriendChatHistoryStore.h"

#include "ProfileStore.h"

using namespace KvMottrel;

namespace {

const char kCreate[] =
    "CREATE TABLE IF NOT EXISTS [chat_history] ([From] VARCHAR(32), [To] VARCHAR(32), [Time] "
    "INTEGER default 0, [Message] VARCHAR(512))";
const char kInsert[] = "INSERT INTO [chat_history] VALUES(:strFrom, :strTo, :nTime, :strMessage )";

// Reads the four columns of one row starting at column pos, in table order, and returns the sum of
// what each ReadColumn call returns.
std::size_t ReadLine(AbstractExtractor& in, std::size_t pos, ChatHistoryRecord& r) {
  using friends::ReadColumn;
  return ReadColumn(in, pos, r.From) + ReadColumn(in, pos + 1, r.To) + ReadColumn(in, pos + 2, r.Time) +
         ReadColumn(in, pos + 3, r.Message);
}

}  // namespace

CFriendChatHistoryStore::CFriendChatHistoryStore(ChatHistoryList* list) : m_pList(list) {}

bool CFriendChatHistoryStore::InsertRecord(std::string path, const std::string& from,
                                           const std::string& to, int64_t time,
                                           const std::string& message) {
  // The lambda captures by reference and runs inside RunStoreOperation, so the locals and
  // arguments outlive it.
  return friends::RunStoreOperation(path, friends::Report::Box, [&](Session& session) {
    session << kCreate, now;
    std::string from8 = friends::ToUtf8(from), to8 = friends::ToUtf8(to);
    std::string message8 = friends::ToUtf8(message);
    session << kInsert, use(from8), use(to8), use(time), use(message8), now;
  });
}

bool CFriendChatHistoryStore::InsertRecords(std::string path) {
  return friends::RunStoreOperation(path, friends::Report::Box, [&](Session& session) {
    session << kCreate, now;
    std::string from8, to8, message8;
    int64_t time = 0;
    Statement insert(session);
    // The statement is bound once to these variables; the loop only reassigns them and calls
    // execute, so each row reuses the same statement.
    insert << kInsert, use(from8), use(to8), use(time), use(message8);
    // begin and commit around the loop put all the lines into one transaction.
    session.begin();
    for (const ChatHistoryRecord& line : *m_pList) {
      from8 = friends::ToUtf8(line.From);
      to8 = friends::ToUtf8(line.To);
      time = line.Time;
      message8 = friends::ToUtf8(line.Message);
      insert.execute();
    }
    session.commit();
  });
}

int32_t CFriendChatHistoryStore::CountRecords(std::string path) {
  int32_t count = 0;
  bool ok = friends::RunStoreOperation(path, friends::Report::Box, [&](Session& session) {
    session << kCreate, now;
    session << "SELECT COUNT(*) FROM [chat_history]", into(count), now;
  });
  // count keeps its initial 0 on failure, and the explicit check returns 0 even if the error came
  // after the select.
  return ok ? count : 0;
}

bool CFriendChatHistoryStore::SelectPage(std::string path, int32_t limit, int32_t offset) {
  // The list is emptied before the file is opened, so a failed read leaves it empty rather than
  // holding the previous page.
  m_pList->clear();
  return friends::RunStoreOperation(path, friends::Report::Box, [&](Session& session) {
    session << kCreate, now;
    // With limit 20 and offset 40 the query returns rows 41 to 60, the third page of twenty.
    session << "SELECT [chat_history].* FROM [chat_history] LIMIT :nLimit Offset :nOffset",
        use(limit), use(offset),
        new friends::RecordListExtraction<ChatHistoryRecord, 4>(*m_pList, ReadLine), now;
    for (ChatHistoryRecord& line : *m_pList) {
      friends::ToAnsi(line.From);
      friends::ToAnsi(line.To);
      friends::ToAnsi(line.Message);
    }
  });
}
