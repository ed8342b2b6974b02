/*
 * Implements the contacts.data statements on a KvMottrel session. Each public operation hands a
 * lambda to friends::RunStoreOperation, and the lambda first makes sure the tables and one version
 * row exist before running its own statements. Reads collect rows in m_scratch, convert their text
 * with ToAnsi, and append new offline records to the manager's list. Writes convert text to UTF-8
 * first. WriteFriendList is the one write that also reads stored rows, so that note names missing
 * from the held list are kept.
 */
#include "FriendContactStore.h"

#include <unordered_set>

#include "ProfileStore.h"

using namespace KvMottrel;

namespace {

// Column order matters: ReadContact and the bare VALUES list in WriteFriendList both depend on it.
const char kCreateList[] =
    "CREATE TABLE IF NOT EXISTS [contact_list] (userID INTEGER PRIMARY KEY NOT NULL, showID "
    "INTEGER default 0, sortID INTEGER default 0, groupID INTEGER default 0, gender INTEGER "
    "default 0, userName VARCHAR(32), nickName VARCHAR(32), noteName VARCHAR(32) )";
const char kAddNoteName[] =
    "ALTER TABLE [contact_list] ADD COLUMN noteName VARCHAR(32) NOT NULL DEFAULT ''";
// The UPDATEs in UpdateVersion have no WHERE and change every row. PrepareTables inserts a row
// only when there is none.
const char kCreateVersion[] =
    "CREATE TABLE IF NOT EXISTS [contact_version] (Version INTEGER PRIMARY KEY default 0, "
    "VerifyCode INTEGER default 0)";

// The columns of a contact_list row, in table order.
std::size_t ReadContact(AbstractExtractor& in, std::size_t pos, ContactRecord& c) {
  using friends::ReadColumn;
  return ReadColumn(in, pos, c.userID) + ReadColumn(in, pos + 1, c.showID) +
         ReadColumn(in, pos + 2, c.sortID) + ReadColumn(in, pos + 3, c.groupID) +
         ReadColumn(in, pos + 4, c.gender) + ReadColumn(in, pos + 5, c.userName) +
         ReadColumn(in, pos + 6, c.nickName) + ReadColumn(in, pos + 7, c.noteName);
}

using ContactExtraction = friends::RecordListExtraction<ContactRecord, 8>;

// The tables of the file, and the version row of a new file.
void PrepareTables(Session& session) {
  session << kCreateList, now;
  try {
    // Files made before the note name existed gain the column; in every
    // other file the column is there and this fails.
    session << kAddNoteName, now;
  } catch (const std::exception&) {
  }
  session << kCreateVersion, now;
  int32_t count = 0;
  // Runs on every operation, so a file whose version row is gone gets it back the next time it is
  // opened.
  session << "SELECT COUNT(*) FROM [contact_version]", into(count), now;
  // A new row is -1, -1, which LoadVersion reads as no confirmed list.
  if (count <= 0) {
    session << "INSERT INTO [contact_version] VALUES( :Version, :VerifyCode )", useValue(int32_t{-1}),
        useValue(int32_t{-1}), now;
  }
}

}  // namespace

CFriendContactStore::CFriendContactStore(ContactList* contacts) : m_contacts(contacts) {}

bool CFriendContactStore::SelectVersion(std::string path, int32_t& version, int32_t& verifyCode) {
  return friends::RunStoreOperation(path, friends::Report::Box, [&](Session& session) {
    PrepareTables(session);
    int32_t v = 0, code = 0;
    session << "SELECT [contact_version].* FROM [contact_version]", into(v, 0), into(code, 0),
        Limit(1, false, false), now;
    // The caller's variables are assigned only after the SELECT has run, so a statement that
    // throws leaves them untouched.
    version = v;
    verifyCode = code;
  });
}

bool CFriendContactStore::UpdateVersion(std::string path, int32_t version, int32_t verifyCode) {
  return friends::RunStoreOperation(path, friends::Report::Box, [&](Session& session) {
    PrepareTables(session);
    // Both columns change in one transaction, so they stay a pair.
    session.begin();
    session << "UPDATE [contact_version] SET [Version] = ?", use(version), now;
    session << "UPDATE [contact_version] SET [VerifyCode] = ?", use(verifyCode), now;
    session.commit();
  });
}

// REPLACE on the userID primary key inserts the row or overwrites the whole of it.
bool CFriendContactStore::ReplaceContact(std::string path, const ContactRecord& c) {
  return friends::RunStoreOperation(path, friends::Report::Box, [&](Session& session) {
    PrepareTables(session);
    std::string userName = friends::ToUtf8(c.userName);
    std::string nickName = friends::ToUtf8(c.nickName);
    std::string noteName = friends::ToUtf8(c.noteName);
    session << "REPLACE INTO [contact_list] (userID, showID, sortID, groupID, gender, userName, "
               "nickName, noteName) VALUES (?,?,?,?,?,?,?,?)",
        use(c.userID), use(c.showID), use(c.sortID), use(c.groupID), use(c.gender), use(userName),
        use(nickName), use(noteName), now;
  });
}

bool CFriendContactStore::DeleteContact(std::string path, uint32_t userID) {
  return friends::RunStoreOperation(path, friends::Report::Box, [&](Session& session) {
    PrepareTables(session);
    session << "DELETE FROM [contact_list] WHERE userID = ?", use(userID), now;
  });
}

bool CFriendContactStore::WriteFriendList(std::string path) {
  return friends::RunStoreOperation(path, friends::Report::Silent, [&](Session& session) {
    PrepareTables(session);
    // All stored rows are read before the transaction, so the note names of friends about to be
    // deleted can still be recovered.
    m_scratch.clear();
    session << "SELECT [contact_list].* FROM [contact_list]",
        new ContactExtraction(m_scratch, ReadContact), now;

    session.begin();
    // Deletes every stored friend, then writes every held contact of any group. A friend missing
    // from the held list leaves the file, while stored strangers and blacklist rows stay unless a
    // held contact replaces them.
    session << "DELETE FROM [contact_list] WHERE groupID = ?", useValue(int32_t{GroupFriends}), now;
    ContactRecord row;
    std::string userName, nickName, noteName;
    // Prepared once with bindings to row and the three strings. Each execute() sends what they
    // hold at that moment, which is why they are reassigned before each call.
    Statement replace(session);
    replace << "REPLACE INTO [contact_list] VALUES (?,?,?,?,?,?,?,?)", use(row.userID),
        use(row.showID), use(row.sortID), use(row.groupID), use(row.gender), use(userName),
        use(nickName), use(noteName);
    for (auto& contact : *m_contacts) {
      row = *contact;
      userName = friends::ToUtf8(contact->userName);
      nickName = friends::ToUtf8(contact->nickName);
      noteName = friends::ToUtf8(contact->noteName);
      // For example, if the held note name is empty and the stored row has one, the stored UTF-8
      // bytes go back to the file unchanged, and the held record takes an ANSI copy.
      if (contact->noteName.empty()) {
        for (const ContactRecord& stored : m_scratch) {
          if (stored.userID != contact->userID) continue;
          noteName = stored.noteName;  // UTF-8 as stored
          contact->noteName = stored.noteName;
          friends::ToAnsi(contact->noteName);
          break;
        }
      }
      replace.execute();
    }
    session.commit();
  });
}

// Appends and never clears, so SelectAll gives a clean list only after the manager's Clear.
bool CFriendContactStore::Select(const std::string& path, bool nonFriendsOnly) {
  return friends::RunStoreOperation(path, friends::Report::Box, [&](Session& session) {
    PrepareTables(session);
    m_scratch.clear();
    if (nonFriendsOnly) {
      session << "SELECT [contact_list].* FROM [contact_list] WHERE groupID != ?",
          useValue(int32_t{GroupFriends}), new ContactExtraction(m_scratch, ReadContact), now;
    } else {
      session << "SELECT [contact_list].* FROM [contact_list]",
          new ContactExtraction(m_scratch, ReadContact), now;
    }
    // held starts with the list's ids and grows with each appended row, so a user id appears once
    // even if it repeats in the rows read.
    std::unordered_set<uint32_t> held;
    if (nonFriendsOnly) {
      for (const auto& contact : *m_contacts) held.insert(contact->userID);
    }
    for (ContactRecord& stored : m_scratch) {
      if (nonFriendsOnly && !held.insert(stored.userID).second) continue;
      friends::ToAnsi(stored.userName);
      friends::ToAnsi(stored.nickName);
      friends::ToAnsi(stored.noteName);
      auto contact = std::make_unique<ContactRecord>(stored);
      // State is not stored, so every loaded contact starts offline.
      contact->state = StateOffline;
      m_contacts->push_back(std::move(contact));
    }
  });
}

bool CFriendContactStore::SelectAll(std::string path) { return Select(path, false); }

bool CFriendContactStore::SelectNonFriends(std::string path) { return Select(path, true); }
