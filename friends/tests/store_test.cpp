// The per-user files: paths, first-run creation, GBK text stored as UTF-8,
// error boxes, the contact list with its friend-list road, the options and
// the chat history.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <afxwin.h>

#include "KvMottrel/SQLite/Connector.h"
#include "Palnest/FriendChatHistoryManager.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendOptionManager.h"
#include "Palnest/UserData.h"
#include "ProfileStore.h"
#include "sqlite_cli.h"
#include "standin/hall.h"
#include "testing/temp_dir.h"

using friends_test::SqliteCli;
using friends_test::SqliteRows;
using Rows = std::vector<std::string>;

namespace {

// UTF-8 byte forms of the names, for comparing with what sqlite3 prints from the files; the plain
// literals elsewhere in this file are what the managers take in and hand back.
const char kFolderUtf8[] = "\xE5\xA5\xBD\xE5\x8F\x8B";  // 好友
const char kZhangUtf8[] = "\xE5\xBC\xA0\xE4\xB8\x89";   // 张三
const char kLiUtf8[] = "\xE6\x9D\x8E\xE5\x9B\x9B";      // 李四
// The literal is split because a \x escape keeps taking hex digits, and 'A' is one: "\x80A" would
// be read as a single escape.
const char kLaoAUtf8[] = "\xE8\x80\x81" "A";            // 老A

// Only userID is set; every other field of the copied record is zeroed. The managers build their
// profile paths from this ID each time they are asked, so switching it mid-test changes which
// files they touch.
void SetOwnUserID(uint32_t id) {
  tagUserData user{};
  user.userID = id;
  CopyUserData(GetOwnUser().user, user);
}

// Records each callback as a short string in call order, so a test can compare the exact sequence
// of add, update, remove, clear and count calls.
struct Observer : IFriendListObserver {
  Rows log;
  void OnClearAll() override { log.push_back("clear"); }
  void OnCounts(uint32_t friends, uint32_t online) override {
    log.push_back("counts " + std::to_string(friends) + "/" + std::to_string(online));
  }
  void OnUpdateItem(ContactRecord* c) override { log.push_back("update " + std::to_string(c->userID)); }
  void OnAddItem(ContactRecord* c) override { log.push_back("add " + std::to_string(c->userID)); }
  void OnRemoveItem(ContactRecord* c) override { log.push_back("remove " + std::to_string(c->userID)); }
};

// showID is the ID plus 100000, so Entry(1, ...) is stored as showID 100001, as the contact_list
// rows below show; gender is always 1.
FriendEntry Entry(uint32_t id, const std::string& name, const std::string& nick, bool online = false) {
  FriendEntry e;
  e.userID = id;
  e.userName = name;
  e.nickName = nick;
  e.showID = id + 100000;
  e.gender = 1;
  e.online = online;
  return e;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears recorded message boxes and hall settings left by an earlier test before the connector
    // is registered; TearDown undoes these steps in reverse order.
    standin::hall::Reset();
    KvMottrel::SQLite::Connector::registerConnector();
    // The program folder's name is Chinese: every path goes through GBK.
    ASSERT_EQ(mkdir(dir.File(kFolderUtf8).c_str(), 0700), 0);
    // The Windows form of the folder just made on the host, with a trailing backslash, so the
    // managers' paths can be compared by plain concatenation.
    workingDirectory = dir.WinPath() + "好友\\";
    standin::hall::SetWorkingDirectory(workingDirectory);
    // 12345 is the default user of Host and WinProfile, so every file checked below lives under
    // Profile/12345 unless a test switches users.
    SetOwnUserID(12345);
  }
  void TearDown() override {
    // Setting the user back to 0 keeps the next test from starting with this user's paths.
    SetOwnUserID(0);
    KvMottrel::SQLite::Connector::unregisterConnector();
    standin::hall::Reset();
  }

  // Host path of a file of user `id`.
  std::string Host(const std::string& relative, uint32_t id = 12345) const {
    // Host("ChatHistory/7.data") gives <dir>/<program folder>/Profile/12345/ChatHistory/7.data,
    // the file that sqlite3 reads directly.
    return dir.File(std::string(kFolderUtf8) + "/Profile/" + std::to_string(id) + "/" + relative);
  }
  // No trailing backslash: the cases below append "\\contacts.data" and similar names themselves.
  std::string WinProfile(uint32_t id = 12345) const {
    return workingDirectory + "Profile\\" + std::to_string(id);
  }

  hall::testing::TempDir dir;
  std::string workingDirectory;
};

// ---- Paths and first run --------------------------------------------------

TEST_F(StoreTest, ProfilePaths) {
  CFriendContactManager contacts;
  CFriendOptionManager options;
  CFriendChatHistoryManager history;
  EXPECT_EQ(contacts.GetContactFilePath(), workingDirectory + "Profile\\12345\\contacts.data");
  EXPECT_EQ(options.GetOptionFilePath(), workingDirectory + "Profile\\12345\\option.data");
  EXPECT_EQ(history.GetHistoryDirectory(), workingDirectory + "Profile\\12345\\ChatHistory\\");
  // 4000000000 is above the int32 range; the file name must show it as an unsigned decimal, not as
  // a negative number.
  EXPECT_EQ(history.GetHistoryFileName(4000000000u), "4000000000.data");
  // The path is built from the user ID that is current at call time, not at construction, so the
  // same manager now points at Profile\0.
  SetOwnUserID(0);
  EXPECT_EQ(contacts.GetContactFilePath(), workingDirectory + "Profile\\0\\contacts.data");
}

TEST_F(StoreTest, FirstRunCreatesEveryFileWithItsTablesAndSeedRows) {
  CFriendContactManager contacts;
  CFriendOptionManager options;
  CFriendChatHistoryManager history;
  // On first run LoadVersion creates contacts.data with both tables and seeds the version row with
  // -1|-1.
  ASSERT_TRUE(contacts.LoadVersion());
  EXPECT_EQ(contacts.GetVersion(), -1);
  EXPECT_EQ(contacts.GetVerifyCode(), -1);
  // The seeded option row has every flag 0 except OpenFriendSound, which is 1.
  ASSERT_TRUE(options.LoadOptions());
  const FriendOptionRecord& o = options.GetOptions();
  EXPECT_EQ(Rows({std::to_string(o.RefuseAddFriend), std::to_string(o.RefuseOnlineTips),
                  std::to_string(o.SentCloseWindow), std::to_string(o.RefuseInviteGame),
                  std::to_string(o.SendHotKey), std::to_string(o.OpenFriendSound)}),
            Rows({"0", "0", "0", "0", "0", "1"}));
  // Asking about peer 7 is enough to create ChatHistory/7.data with its table, as the check at the
  // end of this test shows, even though it holds no messages.
  EXPECT_EQ(history.GetMessageCount(7), 0);
  EXPECT_TRUE(history.LoadPage(7, 20, 0).empty());

  // Lists each table of a file once, followed by its column names joined by commas in declaration
  // order.
  const std::string tableColumns = "SELECT m.name, group_concat(p.name) FROM sqlite_master m, "
                                   "pragma_table_info(m.name) p GROUP BY m.name ORDER BY m.name";
  EXPECT_EQ(SqliteRows(Host("contacts.data"), tableColumns),
            Rows({"contact_list|userID,showID,sortID,groupID,gender,userName,nickName,noteName",
                  "contact_version|Version,VerifyCode"}));
  EXPECT_EQ(SqliteRows(Host("contacts.data"), "SELECT * FROM contact_version"), Rows({"-1|-1"}));
  EXPECT_EQ(SqliteRows(Host("contacts.data"), "SELECT COUNT(*) FROM contact_list"), Rows({"0"}));
  EXPECT_EQ(SqliteRows(Host("option.data"), tableColumns),
            Rows({"friend_option|RefuseAddFriend,RefuseOnlineTips,SentCloseWindow,RefuseInviteGame,"
                  "SendHotKey,OpenFriendSound"}));
  EXPECT_EQ(SqliteRows(Host("option.data"), "SELECT * FROM friend_option"), Rows({"0|0|0|0|0|1"}));
  EXPECT_EQ(SqliteRows(Host("ChatHistory/7.data"), tableColumns), Rows({"chat_history|From,To,Time,Message"}));

  // Every new folder is the owner's alone.
  for (const std::string& folder : {dir.File(std::string(kFolderUtf8) + "/Profile"), Host(""), Host("ChatHistory")}) {
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
    // Masking with 0777 drops the file-type bits, so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

// For user 0 the option manager neither loads nor saves and creates no folder, and its unloaded
// record has sound off; the contact manager still creates Profile/0/contacts.data.
TEST_F(StoreTest, UserIdZero) {
  SetOwnUserID(0);
  CFriendOptionManager options;
  EXPECT_FALSE(options.LoadOptions());
  EXPECT_FALSE(options.SaveOptions());
  EXPECT_EQ(options.GetOptions().OpenFriendSound, 0);
  EXPECT_FALSE(dir.Exists(std::string(kFolderUtf8) + "/Profile"));

  CFriendContactManager contacts;
  contacts.LoadVersion();
  EXPECT_TRUE(dir.Exists(std::string(kFolderUtf8) + "/Profile/0/contacts.data"));
}

// ---- Database errors ------------------------------------------------------------

TEST_F(StoreTest, BrokenFilesShowTheErrorAndThePathAndChangeNothing) {
  // 4096 bytes of 'x' carry no SQLite header, so every open or query fails with "file is not a
  // database".
  dir.Write(std::string(kFolderUtf8) + "/Profile/12345/contacts.data", std::string(4096, 'x'));
  dir.Write(std::string(kFolderUtf8) + "/Profile/12345/option.data", std::string(4096, 'x'));
  dir.Write(std::string(kFolderUtf8) + "/Profile/12345/ChatHistory/7.data", std::string(4096, 'x'));
  CFriendContactManager contacts;
  CFriendOptionManager options;
  CFriendChatHistoryManager history;
  // The box text is this message followed directly by the Windows path of the broken file.
  const std::string text = "Data error: file is not a database";
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string path;
  };
  // Each case must show exactly one box. The loads and the option save still return true; the
  // history calls give 0 messages or an empty page.
  const Case cases[] = {
      {"version", [&] { EXPECT_TRUE(contacts.LoadVersion()); }, WinProfile() + "\\contacts.data"},
      {"options", [&] { EXPECT_TRUE(options.LoadOptions()); }, WinProfile() + "\\option.data"},
      {"save options", [&] { EXPECT_TRUE(options.SaveOptions()); }, WinProfile() + "\\option.data"},
      {"count", [&] { EXPECT_EQ(history.GetMessageCount(7), 0); },
       WinProfile() + "\\ChatHistory\\7.data"},
      {"page", [&] { EXPECT_TRUE(history.LoadPage(7, 20, 0).empty()); },
       WinProfile() + "\\ChatHistory\\7.data"},
      {"append", [&] { history.AppendMessage(7, "a", "b", 1, "c"); },
       WinProfile() + "\\ChatHistory\\7.data"},
      {"reload", [&] { EXPECT_TRUE(contacts.ReloadAll()); }, WinProfile() + "\\contacts.data"},
  };
  for (const Case& c : cases) {
    // Clearing before each run makes the single box belong to this case alone.
    standin::hall::ClearMessageBoxes();
    c.run();
    auto boxes = standin::hall::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].text, text + c.path) << c.what;
    EXPECT_EQ(boxes[0].caption, "程序异常");
    EXPECT_EQ(boxes[0].flags, 0x400u);
    EXPECT_EQ(boxes[0].last, 0);
    // No application object exists here, so the box has no parent window.
    EXPECT_EQ(boxes[0].parent, nullptr);
  }
  // The failed reads left the version at -1 and the options at their unloaded values, with sound
  // off.
  EXPECT_EQ(contacts.GetVersion(), -1);
  EXPECT_EQ(options.GetOptions().OpenFriendSound, 0);

  // Writing the friend list tells nobody, and stores no version.
  standin::hall::ClearMessageBoxes();
  contacts.AddFriendEntries({Entry(1, "a", "b")});
  // A failed commit returns false without a box, keeps version -1, and the file's 4096 bytes stay
  // unchanged.
  EXPECT_FALSE(contacts.CommitFriendList(1, 9));
  EXPECT_TRUE(standin::hall::MessageBoxes().empty());
  EXPECT_EQ(contacts.GetVersion(), -1);
  EXPECT_EQ(dir.Read(std::string(kFolderUtf8) + "/Profile/12345/contacts.data"), std::string(4096, 'x'));
}

// ---- Contacts ----------------------------------------------------------------------

TEST_F(StoreTest, FriendListRoadStoresOnlyAMatchingList) {
  CFriendContactManager contacts;
  Observer observer;
  contacts.SetObserver(&observer);
  contacts.LoadVersion();

  // The road: stored non-friends, the entries, the commit.
  auto road = [&](uint32_t version, uint32_t friendCount, const std::vector<FriendEntry>& entries) {
    contacts.ReloadNonFriends(true);
    contacts.AddFriendEntries(entries);
    return contacts.CommitFriendList(friendCount, version);
  };
  const std::vector<FriendEntry> three = {Entry(1, "zhang", "张三", true), Entry(2, "li", "李四"),
                                          Entry(3, "wang", "王五", true)};
  EXPECT_TRUE(road(77, 3, three));
  // One add per new entry, then counts friends/online: 3 friends, of whom users 1 and 3 are
  // online.
  EXPECT_EQ(observer.log, Rows({"add 1", "add 2", "add 3", "counts 3/2"}));
  EXPECT_EQ(contacts.GetVersion(), 77);
  // The verify code stored with the version is the committed friend count, here 3.
  EXPECT_EQ(contacts.GetVerifyCode(), 3);
  EXPECT_EQ(SqliteRows(Host("contacts.data"), "SELECT * FROM contact_version"), Rows({"77|3"}));
  // Columns are userID, showID, sortID, groupID, gender, userName, nickName, noteName: friends get
  // sortID 0 and group 2, and the note name is empty.
  EXPECT_EQ(SqliteRows(Host("contacts.data"), "SELECT * FROM contact_list ORDER BY userID"),
            Rows({"1|100001|0|2|1|zhang|" + std::string(kZhangUtf8) + "|",
                  "2|100002|0|2|1|li|" + std::string(kLiUtf8) + "|",
                  "3|100003|0|2|1|wang|\xE7\x8E\x8B\xE4\xBA\x94|"}));

  // Four announced, three held: the list changes in memory only.
  contacts.Clear();
  observer.log.clear();
  // Four announced but three held: the commit returns false, memory still holds three friends and
  // reports 3/2, and the file keeps 77|3.
  EXPECT_FALSE(road(78, 4, three));
  EXPECT_EQ(contacts.CountFriends(), 3u);
  EXPECT_EQ(observer.log.back(), "counts 3/2");
  EXPECT_EQ(SqliteRows(Host("contacts.data"), "SELECT * FROM contact_version"), Rows({"77|3"}));
  // Reading the version again from the file confirms that no 78 was stored.
  contacts.LoadVersion();
  EXPECT_EQ(contacts.GetVersion(), 77);
}

TEST_F(StoreTest, MatchingListReplacesStoredFriendsAndKeepsNoteNamesAndOtherGroups) {
  {
    // The scope creates the file with its tables and closes the manager before sqlite3 writes to
    // the file.
    CFriendContactManager seed;
    seed.LoadVersion();
  }
  // Stored: friend 1 with a note name, friend 9 the server no longer sends,
  // stranger 4 and blacklisted 8.
  SqliteCli(Host("contacts.data"),
            "INSERT INTO contact_list VALUES (1, 11, 0, 2, 1, 'zhang', 'old', '" + std::string(kLaoAUtf8) +
                "'), (9, 99, 0, 2, 0, 'gone', 'gone', ''), (4, 44, 7, 4, 0, 's', 's', 'sn'), "
                "(8, 88, 0, 8, 1, 'b', 'b', '')");
  CFriendContactManager contacts;
  // Only non-friend rows are loaded: stranger 4 and blacklisted 8, each with its stored sort ID
  // and note name and the offline state.
  contacts.ReloadNonFriends(true);
  ASSERT_EQ(contacts.GetContacts().size(), 2u);
  EXPECT_EQ(contacts.FindContact(4)->sortID, 7u);
  EXPECT_EQ(contacts.FindContact(4)->noteName, "sn");
  EXPECT_EQ(contacts.FindContact(4)->state, StateOffline);
  contacts.AddFriendEntries({Entry(1, "zhang", "张三"), Entry(5, "li", "李四")});
  // Two announced, two held: friend 9 is dropped from the file, while friend 1 keeps the note name
  // read from its stored row even though it was not loaded into memory.
  ASSERT_TRUE(contacts.CommitFriendList(2, 90));
  EXPECT_EQ(contacts.FindContact(1)->noteName, "老A");
  // Groups 4 and 8 stay untouched; friend 5 is new and has an empty note name.
  EXPECT_EQ(SqliteRows(Host("contacts.data"), "SELECT userID, groupID, nickName, noteName FROM contact_list ORDER BY userID"),
            Rows({"1|2|" + std::string(kZhangUtf8) + "|" + kLaoAUtf8, "4|4|s|sn", "5|2|" + std::string(kLiUtf8) + "|",
                  "8|8|b|"}));
  EXPECT_EQ(SqliteRows(Host("contacts.data"), "SELECT * FROM contact_version"), Rows({"90|2"}));

  // A second list before the next online list adds no second record of a
  // stored contact.
  contacts.ReloadNonFriends(true);
  // Memory holds 1, 5, 4 and 8; reading 4 and 8 again from the file updates their records instead
  // of adding copies.
  EXPECT_EQ(contacts.GetContacts().size(), 4u);
}

// The file holds UTF-8; every name read back is the GBK text it was.
TEST_F(StoreTest, NamesComeBackAsTheSameGbkText) {
  {
    CFriendContactManager seed;
    seed.LoadVersion();
  }
  // sqlite3 writes the names as UTF-8, as a user of the file would; the managers must turn them
  // back into the program's text.
  SqliteCli(Host("contacts.data"), "INSERT INTO contact_list VALUES (4, 44, 7, 4, 0, 's', 's', '" +
                                       std::string(kLaoAUtf8) + "'), (1, 11, 0, 2, 1, '" + kZhangUtf8 + "', '" +
                                       kLiUtf8 + "', '" + kLaoAUtf8 + "')");
  // Both reload roads are run on a fresh manager; friend 1 is checked only after ReloadAll,
  // because ReloadNonFriends skips group 2.
  for (bool strangers_only : {true, false}) {
    SCOPED_TRACE(strangers_only ? "strangers" : "everyone");
    CFriendContactManager contacts;
    if (strangers_only) {
      contacts.ReloadNonFriends(true);
    } else {
      ASSERT_TRUE(contacts.ReloadAll());
      ASSERT_NE(contacts.FindContact(1), nullptr);
      EXPECT_EQ(contacts.FindContact(1)->userName, "张三");
      EXPECT_EQ(contacts.FindContact(1)->nickName, "李四");
      EXPECT_EQ(contacts.FindContact(1)->noteName, "老A");
    }
    ASSERT_NE(contacts.FindContact(4), nullptr);
    EXPECT_EQ(contacts.FindContact(4)->noteName, "老A");
  }
}

TEST_F(StoreTest, AStoredStrangerSentAsFriendStaysAFriend) {
  CFriendContactManager contacts;
  contacts.LoadVersion();
  // User 6 is saved to the file as a stranger while the list is still unconfirmed.
  contacts.AddOrUpdateContact(6, 66, false, 0, "f", "f", GroupStrangers);
  contacts.SaveContact(contacts.FindContact(6));
  // The server now sends 6 as a friend, but announces one friend too many:
  // nothing is stored and 6 stays a stranger in the file.
  contacts.ReloadNonFriends(true);
  contacts.AddFriendEntries({Entry(6, "f", "f")});
  // One friend held against two announced, so nothing is written and the row for 6 keeps group 4.
  EXPECT_FALSE(contacts.CommitFriendList(2, 1));
  // The next list matches: the stored stranger row must not come back as a
  // second record that overwrites the friend.
  contacts.ReloadNonFriends(true);
  contacts.AddFriendEntries({Entry(6, "f", "f")});
  ASSERT_TRUE(contacts.CommitFriendList(1, 2));
  EXPECT_EQ(contacts.GetContacts().size(), 1u);
  EXPECT_EQ(SqliteRows(Host("contacts.data"), "SELECT userID, groupID FROM contact_list"), Rows({"6|2"}));
}

TEST_F(StoreTest, VersionOfAnUnconfirmedListIsMinusOne) {
  CFriendContactManager contacts;
  contacts.LoadVersion();
  struct Case {
    const char* row;
    int32_t version;
    int32_t verifyCode;
  };
  // A stored verify code of -1 makes the version -1 too; a NULL verify code reads as 0 and the
  // version is kept; 0|0 stays 0|0.
  const Case cases[] = {{"55, -1", -1, -1}, {"55, 3", 55, 3}, {"0, 0", 0, 0}, {"56, NULL", 56, 0}};
  for (const Case& c : cases) {
    SqliteCli(Host("contacts.data"), std::string("DELETE FROM contact_version; INSERT INTO contact_version VALUES (") + c.row + ")");
    contacts.LoadVersion();
    EXPECT_EQ(contacts.GetVersion(), c.version) << c.row;
    EXPECT_EQ(contacts.GetVerifyCode(), c.verifyCode) << c.row;
  }
}

TEST_F(StoreTest, OldContactFileGainsTheNoteNameColumn) {
  // Writing a file first creates the user folder, since sqlite3 does not create missing
  // directories.
  dir.Write(std::string(kFolderUtf8) + "/Profile/12345/.keep", "");
  // The contact table as first created, without the noteName column.
  SqliteCli(Host("contacts.data"),
            "CREATE TABLE [contact_list] (userID INTEGER PRIMARY KEY NOT NULL, showID INTEGER default 0, "
            "sortID INTEGER default 0, groupID INTEGER default 0, gender INTEGER default 0, userName "
            "VARCHAR(32), nickName VARCHAR(32)); INSERT INTO contact_list VALUES (3, 33, 0, 4, 1, 'u', 'n')");
  CFriendContactManager contacts;
  // ReloadAll adds the missing column without a box, and the existing row gets an eighth column
  // that prints empty.
  ASSERT_TRUE(contacts.ReloadAll());
  EXPECT_TRUE(standin::hall::MessageBoxes().empty());
  ASSERT_NE(contacts.FindContact(3), nullptr);
  EXPECT_EQ(contacts.FindContact(3)->noteName, "");
  EXPECT_EQ(SqliteRows(Host("contacts.data"), "SELECT * FROM contact_list"), Rows({"3|33|0|4|1|u|n|"}));
}

TEST_F(StoreTest, MovesBetweenGroups) {
  CFriendContactManager contacts;
  Observer observer;
  contacts.SetObserver(&observer);
  contacts.LoadVersion();
  // The entries are in memory only; nothing is committed, so the file gains only the rows that the
  // moves below save.
  contacts.AddFriendEntries({Entry(1, "zhang", "张三", true), Entry(2, "li", "李四")});
  observer.log.clear();

  // Blacklisting keeps the online state; the log shows two updates for user 1, then 1 friend with
  // 0 online, since only friend 2, who is offline, remains.
  ASSERT_TRUE(contacts.MoveToBlacklist(1));
  EXPECT_EQ(contacts.FindContact(1)->groupID, GroupBlacklist);
  EXPECT_EQ(contacts.FindContact(1)->state, StateOnline);
  EXPECT_TRUE(contacts.IsBlacklisted(1));
  EXPECT_EQ(observer.log, Rows({"update 1", "update 1", "counts 1/0"}));
  // Only user 1 was written, now with group 8.
  EXPECT_EQ(SqliteRows(Host("contacts.data"), "SELECT userID, groupID, nickName FROM contact_list"),
            Rows({"1|8|" + std::string(kZhangUtf8)}));

  ASSERT_TRUE(contacts.MoveToStrangers(1));
  // The same row is rewritten with group 4.
  EXPECT_EQ(SqliteRows(Host("contacts.data"), "SELECT userID, groupID FROM contact_list"), Rows({"1|4"}));

  struct Refusal {
    bool toBlacklist;
    uint32_t userID;
    const char* text;
    unsigned flags;
  };
  // Each refusal shows one box under the caption below, with the flags listed per case, and makes
  // no observer call; an unknown user sent to the blacklist gets flags 0.
  const Refusal refusals[] = {
      {false, 1, "该好友已经在陌生人列表中...", 0x400},
      {false, 77, "列表中没有这个用户...", 0x400},
      {true, 77, "列表中没有这个用户...", 0},
  };
  for (const Refusal& r : refusals) {
    standin::hall::ClearMessageBoxes();
    observer.log.clear();
    EXPECT_FALSE(r.toBlacklist ? contacts.MoveToBlacklist(r.userID) : contacts.MoveToStrangers(r.userID));
    auto boxes = standin::hall::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, r.text);
    EXPECT_EQ(boxes[0].caption, "好友服务");
    EXPECT_EQ(boxes[0].flags, r.flags);
    EXPECT_EQ(boxes[0].parent, nullptr) << "no application: no parent";
    EXPECT_TRUE(observer.log.empty());
  }
  // Blacklisting from the strangers' group works, and a second attempt is refused with its own
  // message.
  ASSERT_TRUE(contacts.MoveToBlacklist(1));
  standin::hall::ClearMessageBoxes();
  EXPECT_FALSE(contacts.MoveToBlacklist(1));
  ASSERT_EQ(standin::hall::MessageBoxes().size(), 1u);
  EXPECT_EQ(standin::hall::MessageBoxes()[0].text, "该用户已经在黑名单列表中...");

  // With an application, the boxes belong to its main window.
  {
    // With an application and a main window set, both refusals name that window as their parent.
    CWinApp app("Palnest test");
    CWnd mainWindow;
    app.m_pMainWnd = &mainWindow;
    standin::hall::ClearMessageBoxes();
    EXPECT_FALSE(contacts.MoveToBlacklist(1));
    EXPECT_FALSE(contacts.MoveToStrangers(77));
    auto boxes = standin::hall::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].parent, &mainWindow);
    EXPECT_EQ(boxes[1].parent, &mainWindow);
    // mainWindow is destroyed before app, so the application's pointer to it is cleared first.
    app.m_pMainWnd = nullptr;
  }
}

TEST_F(StoreTest, RemovedContactStaysRemoved) {
  CFriendContactManager contacts;
  Observer observer;
  contacts.SetObserver(&observer);
  contacts.LoadVersion();
  contacts.AddFriendEntries({Entry(1, "a", "a", true), Entry(2, "b", "b", true)});
  ASSERT_TRUE(contacts.MoveToBlacklist(2));
  // User 2 sits in the blacklist and friend 1 is the one committed friend, so both rows are in the
  // file.
  ASSERT_TRUE(contacts.CommitFriendList(1, 5));
  observer.log.clear();

  contacts.RemoveContact(1);
  EXPECT_EQ(observer.log, Rows({"remove 1", "counts 1/1"}));  // counted while still listed
  EXPECT_EQ(contacts.FindContact(1), nullptr);
  // Removing the blacklisted user deletes its row as well; the unknown ID 99 changes nothing.
  contacts.RemoveContact(2);
  contacts.RemoveContact(99);
  // Both rows are gone from the file, and a full reload brings back no contact.
  EXPECT_EQ(SqliteRows(Host("contacts.data"), "SELECT COUNT(*) FROM contact_list"), Rows({"0"}));
  ASSERT_TRUE(contacts.ReloadAll());
  EXPECT_TRUE(contacts.GetContacts().empty());
}

TEST_F(StoreTest, OnlineListAndObserverCalls) {
  CFriendContactManager contacts;
  Observer observer;
  contacts.LoadVersion();
  contacts.AddFriendEntries({Entry(1, "a", "a"), Entry(2, "b", "b")});
  // Stranger 3 is stored by the commit below along with the two friends, and is loaded by the
  // reloads that follow.
  contacts.AddOrUpdateContact(3, 33, true, 0, "c", "c", GroupStrangers);
  ASSERT_TRUE(contacts.CommitFriendList(2, 1));
  // The observer is attached only now, so the commit's calls are not logged.
  contacts.SetObserver(&observer);

  // The online-list road: everything from the file (offline), then states.
  ASSERT_TRUE(contacts.ReloadAll());
  EXPECT_TRUE(observer.log.empty());
  EXPECT_EQ(contacts.GetState(3), StateOffline);
  contacts.ApplyOnlineList({{2, StateOnline}, {42, StateOnline}, {3, StateOnline}});
  // First one update per contact, then one per listed user that is known; 42 is ignored. The count
  // is 2 friends with 1 online, because 3 is a stranger.
  EXPECT_EQ(observer.log, Rows({"update 1", "update 2", "update 3", "update 2", "update 3", "counts 2/1"}));
  EXPECT_EQ(contacts.CountOnlineFriends(), 1u);

  observer.log.clear();
  // Setting a known user's state gives one update; the unknown user 42 gives no call.
  contacts.SetState(1, StateOnline);
  contacts.SetState(42, StateOnline);
  contacts.NotifyAll();
  // NotifyAll clears the view, sends one update per contact, then the counts: 2 friends, both now
  // online.
  EXPECT_EQ(observer.log, Rows({"update 1", "clear", "update 1", "update 2", "update 3", "counts 2/2"}));
  // Unknown users read as an empty nick name, offline and not blacklisted.
  EXPECT_EQ(contacts.GetNickName(42), "");
  EXPECT_EQ(contacts.GetState(42), StateOffline);
  EXPECT_FALSE(contacts.IsBlacklisted(42));

  // A friend entry keeps the note name and the sort id is 0.
  contacts.FindContact(3)->noteName = "n";
  // A friend entry for an existing stranger moves the record into the friends group, resets its
  // sort ID to 0, keeps its note name and takes the entry's state.
  ContactRecord* c = contacts.AddFriendEntry(Entry(3, "c2", "c2", false));
  EXPECT_EQ(c->groupID, GroupFriends);
  EXPECT_EQ(c->sortID, 0u);
  EXPECT_EQ(c->noteName, "n");
  EXPECT_EQ(c->state, StateOffline);
  ContactRecord* fresh = contacts.AddOrUpdateContact(50, 5, false, 1, "u", "n", GroupBlacklist);
  // A new record outside the friends group starts with every sort ID bit set and in the offline
  // state.
  EXPECT_EQ(fresh->sortID, 0xFFFFFFFFu);
  EXPECT_EQ(fresh->state, StateOffline);
}

TEST_F(StoreTest, MissingContactFileIsNotReadOrCreatedByReloads) {
  // LoadVersion is never called here, so no file exists; both reloads return false and leave the
  // in-memory contact alone.
  CFriendContactManager contacts;
  contacts.AddOrUpdateContact(3, 33, true, 0, "c", "c", GroupStrangers);
  EXPECT_FALSE(contacts.ContactFileExists());
  EXPECT_FALSE(contacts.ReloadAll());
  EXPECT_FALSE(contacts.LoadNonFriends());
  EXPECT_EQ(contacts.GetContacts().size(), 1u);
  EXPECT_FALSE(contacts.ContactFileExists());
}

// ---- Options ----------------------------------------------------------------------------

TEST_F(StoreTest, OptionsRoundTripAndNullColumnsTakeTheDefaults) {
  {
    CFriendOptionManager options;
    ASSERT_TRUE(options.LoadOptions());
    FriendOptionRecord& o = options.GetOptions();
    o.RefuseAddFriend = 1;
    o.SendHotKey = 1;
    o.OpenFriendSound = 0;
    ASSERT_TRUE(options.SaveOptions());
    // Column order is RefuseAddFriend, RefuseOnlineTips, SentCloseWindow, RefuseInviteGame,
    // SendHotKey, OpenFriendSound.
    EXPECT_EQ(SqliteRows(Host("option.data"), "SELECT * FROM friend_option"), Rows({"1|0|0|0|1|0"}));
  }
  // NULL columns take their defaults on load: RefuseAddFriend 0 and OpenFriendSound 1, while the
  // set and saved values are read as stored.
  SqliteCli(Host("option.data"), "UPDATE friend_option SET RefuseAddFriend = NULL, OpenFriendSound = NULL, RefuseOnlineTips = 1");
  CFriendOptionManager options;
  ASSERT_TRUE(options.LoadOptions());
  const FriendOptionRecord& o = options.GetOptions();
  EXPECT_EQ(o.RefuseAddFriend, 0);
  EXPECT_EQ(o.RefuseOnlineTips, 1);
  EXPECT_EQ(o.SendHotKey, 1);
  EXPECT_EQ(o.OpenFriendSound, 1);
}

TEST_F(StoreTest, EmptiedOptionTableGetsARowWithSoundOnBeforeTheSave) {
  CFriendOptionManager options;
  ASSERT_TRUE(options.LoadOptions());
  options.GetOptions().OpenFriendSound = 0;
  options.GetOptions().SentCloseWindow = 1;
  // With the row deleted, the save first inserts a default row and turns sound back on in memory,
  // then writes the record, so SentCloseWindow 1 is kept.
  SqliteCli(Host("option.data"), "DELETE FROM friend_option");
  ASSERT_TRUE(options.SaveOptions());
  EXPECT_EQ(options.GetOptions().OpenFriendSound, 1);
  EXPECT_EQ(SqliteRows(Host("option.data"), "SELECT * FROM friend_option"), Rows({"0|0|1|0|0|1"}));
}

TEST_F(StoreTest, OptionsAreSavedAtDestructionOnlyForTheUserTheyWereLoadedFor) {
  // Never loaded: nothing written.
  { CFriendOptionManager options; }
  EXPECT_FALSE(dir.Exists(std::string(kFolderUtf8) + "/Profile/12345/option.data"));

  // Loaded for 12345 and changed: written back.
  {
    CFriendOptionManager options;
    options.LoadOptions();
    // No explicit save: destroying a manager that loaded for the current user writes its options
    // back.
    options.GetOptions().SendHotKey = 1;
  }
  EXPECT_EQ(SqliteRows(Host("option.data"), "SELECT SendHotKey FROM friend_option"), Rows({"1"}));

  // Loaded for 12345, then another user is set: neither file is written.
  {
    CFriendOptionManager options;
    options.LoadOptions();
    options.GetOptions().RefuseInviteGame = 1;
    // Switching users before destruction blocks the write, so RefuseInviteGame 1 never reaches
    // either file.
    SetOwnUserID(777);
  }
  EXPECT_FALSE(dir.Exists(std::string(kFolderUtf8) + "/Profile/777/option.data"));
  // Still the values of the second block: SendHotKey 1 and sound on.
  EXPECT_EQ(SqliteRows(Host("option.data"), "SELECT * FROM friend_option"), Rows({"0|0|0|0|1|1"}));
}

// ---- Own user record -----------------------------------------------------------------------

TEST_F(StoreTest, UserNamesAreCopiedTerminatedWithinTheirField) {
  // Each name field holds 32 bytes; the copy keeps at most 31 bytes plus a terminator and never
  // splits a two-byte character.
  struct Case {
    std::string name;
    std::string copy;
  };
  const Case cases[] = {
      {"short", "short"},
      {std::string(32, 'a'), std::string(31, 'a')},
      {std::string(31, 'b'), std::string(31, 'b')},
      // 14 two-byte characters (28 bytes), then 'x', then a character that
      // would need bytes 30 and 31: it is left out whole.
      {"张三张三张三张三张三张三张三" + std::string("xy") + "张三", "张三张三张三张三张三张三张三xy"},
      {std::string(29, 'c') + "张三", std::string(29, 'c') + "张"},
      {std::string(30, 'd') + "张三", std::string(30, 'd')},
      {"", ""},
  };
  for (const Case& c : cases) {
    tagUserData from{};
    // The source record is zeroed, so names shorter than 32 bytes are terminated; a 32-byte name
    // fills the field with no terminator.
    std::memcpy(from.userName, c.name.data(), std::min<size_t>(c.name.size(), 32));
    std::memcpy(from.nickName, c.name.data(), std::min<size_t>(c.name.size(), 32));
    from.userID = 5;
    from.faceID = 9;
    tagUserData to;
    // Filling with 0x55 means any byte the copy fails to write or terminate would show up in the
    // strings read below.
    std::memset(&to, 0x55, sizeof to);
    CopyUserData(to, from);
    EXPECT_EQ(std::string(to.userName), c.copy);
    EXPECT_EQ(std::string(to.nickName), c.copy);
    EXPECT_EQ(to.userID, 5u);
    EXPECT_EQ(to.faceID, 9u);
  }
}

// ---- Chat history --------------------------------------------------------------------------------

TEST_F(StoreTest, ChatHistoryPagesOfTwenty) {
  CFriendChatHistoryManager history;
  for (int i = 0; i < 45; ++i) {
    // 45 messages with times increasing by one second, to be read back in the order they were
    // added.
    history.AppendMessage(1001, "我", "张三", 1700000000 + i, "消息" + std::to_string(i));
  }
  const int32_t count = history.GetMessageCount(1001);
  ASSERT_EQ(count, 45);
  // Rounds up: (45 + 19) / 20 = 3 pages, the last holding 5 messages.
  const int32_t pages = (count + 19) / 20;
  ASSERT_EQ(pages, 3);
  const size_t sizes[] = {20, 20, 5};
  for (int32_t page = 1; page <= pages; ++page) {
    // Page p starts at offset (p - 1) * 20, so page 3 starts at 40 and returns messages 40 to 44.
    const ChatHistoryList& lines = history.LoadPage(1001, 20, (page - 1) * 20);
    ASSERT_EQ(lines.size(), sizes[page - 1]) << page;
    for (size_t i = 0; i < lines.size(); ++i) {
      const int n = (page - 1) * 20 + static_cast<int>(i);
      EXPECT_EQ(lines[i].From, "我");
      EXPECT_EQ(lines[i].To, "张三");
      EXPECT_EQ(lines[i].Time, 1700000000 + n);
      EXPECT_EQ(lines[i].Message, "消息" + std::to_string(n));
    }
  }
  // An offset past the last message gives an empty page, not an error.
  EXPECT_TRUE(history.LoadPage(1001, 20, 60).empty());
  // The file holds the names and text as UTF-8, and the time as a plain integer.
  EXPECT_EQ(SqliteRows(Host("ChatHistory/1001.data"), "SELECT * FROM chat_history LIMIT 1"),
            Rows({"\xE6\x88\x91|" + std::string(kZhangUtf8) + "|1700000000|\xE6\xB6\x88\xE6\x81\xAF" "0"}));
}

TEST_F(StoreTest, ChatHistoryKeepsSixtyFourBitTimesAndLongTexts) {
  CFriendChatHistoryManager history;
  // 0x100000001 needs more than 32 bits, -1 is negative, and the last value is the largest int64;
  // each must come back unchanged and in order.
  const int64_t times[] = {0, INT64_C(0x100000001), INT64_C(-1), INT64_C(0x7FFFFFFFFFFFFFFF)};
  for (int64_t t : times) history.AppendMessage(5, "a", "b", t, std::string(2000, 'm'));
  const ChatHistoryList& lines = history.LoadPage(5, 20, 0);
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].Time, times[i]);
    EXPECT_EQ(lines[i].Message.size(), 2000u);
  }
}

// A row whose reading fails part way (an error of the database layer) is not
// kept in the list; the rows before it are.
TEST(ListExtractionTest, KeepsOnlyRowsReadWhole) {
  // Every int64 column reads as 7 and every string column as "text" until the column at failAt
  // throws; the other types fail.
  struct Columns : KvMottrel::AbstractExtractor {
    std::size_t failAt = 99;
    bool extract(std::size_t, int32_t&) override { return false; }
    bool extract(std::size_t, uint32_t&) override { return false; }
    bool extract(std::size_t, int64_t& val) override { return val = 7, true; }
    bool extract(std::size_t, uint8_t&) override { return false; }
    bool extract(std::size_t, bool&) override { return false; }
    bool extract(std::size_t pos, std::string& val) override {
      if (pos == failAt) throw KvMottrel::DataException("column failed");
      return val = "text", true;
    }
    bool isNull(std::size_t) override { return false; }
  } columns;
  // A row is read from four columns starting at pos; the sum of the ReadColumn results for a whole
  // row is the 4 checked below.
  auto read = [](KvMottrel::AbstractExtractor& in, std::size_t pos, ChatHistoryRecord& r) {
    return friends::ReadColumn(in, pos, r.From) + friends::ReadColumn(in, pos + 1, r.To) +
           friends::ReadColumn(in, pos + 2, r.Time) + friends::ReadColumn(in, pos + 3, r.Message);
  };
  ChatHistoryList rows;
  friends::RecordListExtraction<ChatHistoryRecord, 4> extraction(rows, read);
  extraction.setExtractor(&columns);
  // The first row is read whole and added to rows.
  EXPECT_EQ(extraction.extract(0), 4u);
  columns.failAt = 3;  // the second row's message
  // Each call reads from position 0 again, so failAt = 3 hits the Message column of the second
  // call, which throws.
  EXPECT_THROW(extraction.extract(0), KvMottrel::DataException);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Message, "text");
  EXPECT_EQ(rows[0].Time, 7);
  // Only the row read whole is counted as handled.
  EXPECT_EQ(extraction.numOfRowsHandled(), 1u);
}

TEST_F(StoreTest, ChatHistoryDeletionAndPendingLists) {
  CFriendChatHistoryManager history;
  history.AppendMessage(8, "a", "b", 1, "x");
  history.AppendMessage(9, "a", "b", 1, "y");
  // Without a pending list for peer 8, a flush returns false.
  EXPECT_FALSE(history.FlushPending(8));
  // The first call creates the list and later calls return the same one, so messages pushed
  // through this pointer reach the manager.
  CFriendChatHistoryManager::PendingList* pending = history.GetPendingList(8);
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(history.GetPendingList(8), pending);
  // Flushing an empty list succeeds and adds nothing to the file.
  EXPECT_TRUE(history.FlushPending(8));
  EXPECT_EQ(history.GetMessageCount(8), 1);
  pending->push_back({"我", "张三", 5, "待"});
  pending->push_back({"张三", "我", 6, "发"});
  // Both pending messages are written in the order pushed, so the last one on the page is the
  // second.
  EXPECT_TRUE(history.FlushPending(8));
  EXPECT_EQ(history.GetMessageCount(8), 3);
  EXPECT_EQ(history.LoadPage(8, 20, 0).back().Message, "发");

  // Deleting also empties the peer's pending list and removes the file; peer 9's history is
  // untouched.
  history.DeleteHistory(8, true);
  EXPECT_TRUE(pending->empty());
  EXPECT_FALSE(dir.Exists(std::string(kFolderUtf8) + "/Profile/12345/ChatHistory/8.data"));
  EXPECT_EQ(history.GetMessageCount(8), 0);
  EXPECT_EQ(history.GetMessageCount(9), 1);
  // Deleting a history that does not exist shows no box.
  history.DeleteHistory(404, true);  // nothing there
  EXPECT_TRUE(standin::hall::MessageBoxes().empty());
  // Appending after a delete starts a new history with only this message.
  history.AppendMessage(8, "a", "b", 2, "new");
  EXPECT_EQ(history.GetMessageCount(8), 1);
  EXPECT_EQ(history.LoadPage(8, 20, 0).front().Message, "new");
}

}  // namespace
