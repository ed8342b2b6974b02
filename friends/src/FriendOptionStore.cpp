/*
 * Keeps the friend options as one row of a SQLite table, opened per call through
 * RunStoreOperation, which shows a box on a database error. Both operations first make sure the
 * table and its row exist. Select then copies the row into the caller's record, and update writes
 * each field back in one transaction.
 */
#include "FriendOptionStore.h"

#include "ProfileStore.h"

using namespace KvMottrel;

namespace {

const char kCreate[] =
    "CREATE TABLE IF NOT EXISTS [friend_option] (RefuseAddFriend INTEGER default 0, "
    "RefuseOnlineTips INTEGER default 0, SentCloseWindow INTEGER default 0, RefuseInviteGame "
    "INTEGER default 0, SendHotKey INTEGER default 0, OpenFriendSound INTEGER default 1)";

// The six columns in record order; a NULL column takes the default record's
// value.
std::size_t ReadOptions(AbstractExtractor& in, std::size_t pos, FriendOptionRecord& o) {
  using friends::ReadColumn;
  // Returns the sum of the six ReadColumn results, reading columns pos through pos + 5.
  return ReadColumn(in, pos, o.RefuseAddFriend) + ReadColumn(in, pos + 1, o.RefuseOnlineTips) +
         ReadColumn(in, pos + 2, o.SentCloseWindow) + ReadColumn(in, pos + 3, o.RefuseInviteGame) +
         ReadColumn(in, pos + 4, o.SendHotKey) + ReadColumn(in, pos + 5, o.OpenFriendSound);
}

// The table, and its one row in a new or emptied file.
void PrepareTable(Session& session, FriendOptionRecord& o) {
  session << kCreate, now;
  int32_t count = 0;
  session << "SELECT COUNT(*) FROM [friend_option]", into(count), now;
  // Only a new or emptied table gets a row. The insert first sets the caller's OpenFriendSound to
  // 1, so the row starts with the sound on and the other five values from the record.
  if (count <= 0) {
    o.OpenFriendSound = 1;
    session << "INSERT INTO [friend_option] VALUES(:bRefuseAddFriend, :bRefuseOnlineTips, "
               ":bSentCloseWindow, :bRefuseInviteGame, :bEnterShortcut, :bOpenFriendSound )",
        use(o.RefuseAddFriend), use(o.RefuseOnlineTips), use(o.SentCloseWindow),
        use(o.RefuseInviteGame), use(o.SendHotKey), use(o.OpenFriendSound), now;
  }
}

}  // namespace

CFriendOptionStore::CFriendOptionStore(FriendOptionRecord* options) : m_pOptions(options) {}

bool CFriendOptionStore::SelectOptions(std::string path) {
  return friends::RunStoreOperation(path, friends::Report::Box, [&](Session& session) {
    PrepareTable(session, *m_pOptions);
    std::vector<FriendOptionRecord> rows;
    // Limit(1) reads at most one row. When no row comes back, the record keeps the values it
    // already had.
    session << "SELECT [friend_option].* FROM [friend_option]",
        new friends::RecordListExtraction<FriendOptionRecord, 6>(rows, ReadOptions),
        Limit(1, false, false), now;
    // Replaces the whole record with the row read.
    if (!rows.empty()) *m_pOptions = rows.front();
  });
}

bool CFriendOptionStore::UpdateOptions(std::string path) {
  return friends::RunStoreOperation(path, friends::Report::Box, [&](Session& session) {
    FriendOptionRecord& o = *m_pOptions;
    PrepareTable(session, o);
    // All six updates commit together. They have no WHERE clause, so each one sets its column in
    // every row, which here is the single row.
    session.begin();
    session << "UPDATE [friend_option] SET [RefuseAddFriend] = ?", use(o.RefuseAddFriend), now;
    session << "UPDATE [friend_option] SET [RefuseOnlineTips] = ?", use(o.RefuseOnlineTips), now;
    session << "UPDATE [friend_option] SET [SentCloseWindow] = ?", use(o.SentCloseWindow), now;
    session << "UPDATE [friend_option] SET [RefuseInviteGame] = ?", use(o.RefuseInviteGame), now;
    session << "UPDATE [friend_option] SET [SendHotKey] = ?", use(o.SendHotKey), now;
    session << "UPDATE [friend_option] SET [OpenFriendSound] = ?", use(o.OpenFriendSound), now;
    session.commit();
  });
}
