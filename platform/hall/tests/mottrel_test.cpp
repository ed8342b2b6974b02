// The database layer over real SQLite files: sessions, statements, binding by
// position, extraction by column offset, limits, transactions and errors.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "KvMottrel/SQLite/Connector.h"
#include "KvMottrel/SessionFactory.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

using namespace KvMottrel;

namespace {

// Each test registers the SQLite connector first and unregisters it afterwards, so SessionFactory
// can find SQLite::Connector::KEY only while a test runs.
class MottrelTest : public ::testing::Test {
 protected:
  void SetUp() override { SQLite::Connector::registerConnector(); }
  void TearDown() override { SQLite::Connector::unregisterConnector(); }

  // Names are appended to the temp folder's Windows-form path, which is why the tests separate
  // folders with backslashes.
  Session Open(const std::string& name = "db.data") {
    return SessionFactory::instance().create(SQLite::Connector::KEY, dir.WinPath() + name);
  }

  // Reads a query's rows through the plain C API, as text joined with '|'.
  std::vector<std::string> Raw(const std::string& name, const std::string& sql) {
    // Reads the file through the plain C API at its host path, so the checks do not depend on the
    // layer under test. If prepare fails, st stays null, the loop is skipped, and finalizing a
    // null statement does nothing in SQLite.
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    EXPECT_EQ(sqlite3_open_v2(dir.File(name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (i > 0) row += '|';
        const unsigned char* t = sqlite3_column_text(st, i);
        row += t != nullptr ? reinterpret_cast<const char*>(t) : "NULL";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
  }

  hall::testing::TempDir dir;
};

// A record read from several columns starting at a position, as the friends
// module reads its rows.
struct Pair {
  // The defaults differ from anything the tables hold, so a test can tell when a NULL column left
  // a field untouched.
  int32_t number = -7;
  std::string text = "default";
};

// Handles two adjacent columns. The extractor's return values are summed, and the tests show they
// count the columns actually filled: 2 for a row with values and 0 for a row of NULLs.
// lastColumns, when given, keeps that count for the last row.
class PairExtraction : public AbstractExtraction {
 public:
  explicit PairExtraction(std::vector<Pair>& rows, std::size_t* lastColumns = nullptr)
      : m_rows(rows), m_lastColumns(lastColumns) {}
  std::size_t numOfColumnsHandled() const override { return 2; }
  std::size_t numOfRowsHandled() const override { return m_handled; }
  // A Pair is pushed even when both columns are NULL, so a row of NULLs still yields one row
  // holding the defaults.
  std::size_t extract(std::size_t pos) override {
    Pair p;
    std::size_t n = 0;
    n += getExtractor()->extract(pos, p.number);
    n += getExtractor()->extract(pos + 1, p.text);
    m_rows.push_back(p);
    ++m_handled;
    if (m_lastColumns != nullptr) *m_lastColumns = n;
    return n;
  }

 private:
  std::vector<Pair>& m_rows;
  std::size_t* m_lastColumns;
  std::size_t m_handled = 0;
};

// Counts live instances through a shared int, so the tests can see when a statement deletes a
// binding it was given. It binds the constant 5 at its position.
struct LifeProbe : AbstractBinding {
  explicit LifeProbe(int* alive) : m_alive(alive) { ++*m_alive; }
  ~LifeProbe() override { --*m_alive; }
  std::size_t numOfColumnsHandled() const override { return 1; }
  void bind(std::size_t pos) override { getBinder()->bind(pos, int32_t{5}); }
  int* m_alive;
};

TEST_F(MottrelTest, CreatesTheFileAndBindsByPositionInJoinOrder) {
  {
    Session session = Open();
    session << "CREATE TABLE IF NOT EXISTS [t] (a INTEGER, b VARCHAR(32), c INTEGER, d INTEGER)", now;
    int32_t a = -5;
    std::string b = "text";
    uint32_t c = 0xFFFFFFFFu;
    // 2^47-1 reads back as 140737488355327, and c reads back as 4294967295 rather than -1, so
    // neither the 64-bit nor the unsigned value is cut short.
    int64_t d = INT64_C(0x7FFFFFFFFFFF);
    // Named and question-mark placeholders alike are filled by position.
    session << "INSERT INTO [t] VALUES(:x, :y, ?, ?)", use(a), use(b), use(c), use(d), now;
    // The NullBinding is created with new and joined to the statement, which stores NULL for the
    // fourth column.
    session << "INSERT INTO [t] VALUES(?, ?, ?, ?)", useValue(int32_t{1}), useValue("two"),
        useValue(uint32_t{3}), new NullBinding, now;
  }
  EXPECT_EQ(Raw("db.data", "SELECT * FROM t"),
            (std::vector<std::string>{"-5|text|4294967295|140737488355327", "1|two|3|NULL"}));
}

// Names are matched as Windows matches them: a file or folder whose name
// differs only in case is the one opened, and none is made beside it.
TEST_F(MottrelTest, OpensTheFileWhoseNameDiffersOnlyInCase) {
  // Writing a file creates the folder "Profile", so later opens that spell it in a different case
  // must find this folder.
  dir.Write("Profile/keep.txt", "");
  Open("Profile\\History.data") << "CREATE TABLE t (v)", now;
  Open("Profile\\HISTORY.DATA") << "INSERT INTO t VALUES (7)", now;
  Open("profile\\history.data") << "INSERT INTO t VALUES (8)", now;
  // The new file lands in the existing "Profile" folder; no "PROFILE" folder is made beside it.
  Open("PROFILE\\new.data") << "CREATE TABLE n (v)", now;
  EXPECT_EQ(Raw("Profile/History.data", "SELECT * FROM t"), (std::vector<std::string>{"7", "8"}));
  EXPECT_EQ(Raw("Profile/new.data", "SELECT name FROM sqlite_master"), (std::vector<std::string>{"n"}));
  EXPECT_FALSE(dir.Exists("profile"));
  EXPECT_FALSE(dir.Exists("Profile/HISTORY.DATA"));
}

TEST_F(MottrelTest, ExtractsByColumnOffsetAndNullKeepsTheDefault) {
  Session session = Open();
  session << "CREATE TABLE t (k INTEGER, n INTEGER, s TEXT, u INTEGER)", now;
  session << "INSERT INTO t VALUES (1, 10, 'ten', 4294967295)", now;
  session << "INSERT INTO t VALUES (2, NULL, NULL, NULL)", now;
  session << "INSERT INTO t VALUES (3, 0, '', 0)", now;

  std::vector<Pair> pairs;
  int32_t key = 0;
  std::size_t columns = 99;
  // The raw pointer stays usable after joining because select, which owns the extraction, lives
  // until the end of the test.
  auto* extraction = new PairExtraction(pairs, &columns);
  Statement select(session);
  // Extractions take columns in the order they are joined: into(key) reads column 0 and the
  // PairExtraction starts at column 1, reading n and s.
  select << "SELECT k, n, s FROM t WHERE k = ?", into(key), extraction, useValue(int32_t{1});
  EXPECT_EQ(select.execute(), 1u);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(key, 1);
  EXPECT_EQ(pairs[0].number, 10);
  EXPECT_EQ(pairs[0].text, "ten");
  EXPECT_EQ(columns, 2u);
  EXPECT_EQ(extraction->numOfRowsHandled(), 1u);

  std::vector<Pair> nulls;
  session << "SELECT n, s FROM t WHERE k = 2", new PairExtraction(nulls, &columns), now;
  ASSERT_EQ(nulls.size(), 1u);
  EXPECT_EQ(nulls[0].number, -7);
  EXPECT_EQ(nulls[0].text, "default");
  // Both columns were NULL, so the extractor filled nothing and returned 0 for each.
  EXPECT_EQ(columns, 0u);

  // A zero and an empty text are values, not NULL.
  std::vector<Pair> zeros;
  session << "SELECT n, s FROM t WHERE k = 3", new PairExtraction(zeros, &columns), now;
  ASSERT_EQ(zeros.size(), 1u);
  EXPECT_EQ(zeros[0].number, 0);
  EXPECT_EQ(zeros[0].text, "");
  EXPECT_EQ(columns, 2u);

  uint32_t u = 9;
  // Without a default, a NULL leaves u as it was (9). With into(u, 3), the NULL writes 3 instead.
  // A stored zero is a value, so it overrides the default.
  session << "SELECT u FROM t WHERE k = 2", into(u), now;
  EXPECT_EQ(u, 9u);
  session << "SELECT u FROM t WHERE k = 2", into(u, uint32_t{3}), now;
  EXPECT_EQ(u, 3u);
  session << "SELECT u FROM t WHERE k = 1", into(u), now;
  EXPECT_EQ(u, 0xFFFFFFFFu);
  session << "SELECT u FROM t WHERE k = 3", into(u, uint32_t{3}), now;
  EXPECT_EQ(u, 0u);
}

TEST_F(MottrelTest, LimitAndSingleValueExtraction) {
  Session session = Open();
  session << "CREATE TABLE t (v INTEGER)", now;
  for (int32_t i = 1; i <= 3; ++i) session << "INSERT INTO t VALUES (?)", use(i), now;

  int32_t v = 0;
  Statement one(session);
  // With this limit, only one of the three rows reaches the single-value into, so no second-row
  // error occurs. Repeated execution returns one row each time.
  one << "SELECT v FROM t", into(v), Limit(1, false, false);
  EXPECT_EQ(one.execute(), 1u);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(one.execute(), 1u);  // a held statement runs again

  try {
    // Without a limit, the second row has nowhere to go. The ExtractException thrown is caught
    // through its DataException base.
    session << "SELECT v FROM t", into(v), now;
    FAIL() << "a second row reached a single value";
  } catch (const DataException& e) {  // the stores catch it as a data error
    EXPECT_NE(dynamic_cast<const ExtractException*>(&e), nullptr);
    EXPECT_EQ(e.message(), "value already extracted");
    EXPECT_EQ(e.code(), 0);
  }

  // With these arguments, the same queries throw instead of stopping; Limit(5, false, true) throws
  // even though there are only three rows.
  EXPECT_THROW((session << "SELECT v FROM t", into(v), Limit(1, true), now), DataException);
  std::vector<Pair> rows;
  EXPECT_THROW((session << "SELECT v, v FROM t", new PairExtraction(rows), Limit(5, false, true), now),
               DataException);
  std::vector<Pair> some;
  // A plain Limit(2) stops after two of the three rows without an error.
  session << "SELECT v, 'x' FROM t", new PairExtraction(some), Limit(2), now;
  EXPECT_EQ(some.size(), 2u);
}

TEST_F(MottrelTest, HeldStatementBindsTheVariablesCurrentValueOnEveryRun) {
  Session session = Open();
  session << "CREATE TABLE t (v INTEGER, s TEXT)", now;
  int32_t v = 0;
  std::string s;
  Statement insert(session);
  // use() binds by reference, so each execute reads the current v and s: the loop stores 1/a, 2/aa
  // and 3/aaa.
  insert << "INSERT INTO t VALUES (?, ?)", use(v), use(s);
  session.begin();
  for (v = 1; v <= 3; ++v) {
    s = std::string(static_cast<size_t>(v), 'a');
    EXPECT_EQ(insert.execute(), 1u);
  }
  session.commit();
  EXPECT_EQ(Raw("db.data", "SELECT * FROM t"), (std::vector<std::string>{"1|a", "2|aa", "3|aaa"}));
}

TEST_F(MottrelTest, SessionDroppedWithoutCommitRollsBack) {
  {
    Session session = Open();
    session << "CREATE TABLE t (v INTEGER)", now;
    session.begin();
    session << "INSERT INTO t VALUES (1)", now;
    EXPECT_TRUE(session.isTransaction());
    session.commit();
    EXPECT_FALSE(session.isTransaction());
    // This transaction is never committed; dropping the session discards row 2.
    session.begin();
    session << "INSERT INTO t VALUES (2)", now;
  }
  {
    Session session = Open();
    session.begin();
    session << "INSERT INTO t VALUES (3)", now;
    session.rollback();
  }
  EXPECT_EQ(Raw("db.data", "SELECT * FROM t"), (std::vector<std::string>{"1"}));
}

TEST_F(MottrelTest, EveryFailureIsADataExceptionWithSqlitesText) {
  // 4096 bytes that are not a valid SQLite header make the open fail with "file is not a
  // database".
  dir.Write("broken.data", std::string(4096, 'x'));
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string text;
  };
  // Every case must throw a DataException whose message is SQLite's text and whose displayText
  // adds the prefix "Data error: ".
  std::vector<Case> cases = {
      {"syntax", [&] { Open() << "SELEC 1", now; }, "near \"SELEC\": syntax error"},
      {"missing table", [&] { Open() << "SELECT * FROM absent", now; }, "no such table: absent"},
      {"missing folder",
       [&] { SessionFactory::instance().create(SQLite::Connector::KEY, dir.WinPath() + "no\\such\\x.data"); },
       "unable to open database file"},
      {"not a database", [&] { Open("broken.data") << "CREATE TABLE IF NOT EXISTS t (v)", now; }, "file is not a database"},
      {"constraint",
       [&] {
         Session s = Open();
         s << "CREATE TABLE IF NOT EXISTS u (k INTEGER PRIMARY KEY)", now;
         s << "INSERT INTO u VALUES (1)", now;
         // A second row with the same primary key fails the UNIQUE constraint.
         s << "INSERT INTO u VALUES (1)", now;
       },
       "UNIQUE constraint failed: u.k"},
      {"too many values", [&] { Open() << "SELECT ?", useValue(1), useValue(2), now; },
       "column index out of range"},
      {"too few values", [&] { Open() << "SELECT ?, ?", useValue(1), now; },
       "statement has 2 placeholders, 1 values bound"},
      {"two statements", [&] { Open() << "SELECT 1; DROP TABLE u", now; },
       "more than one statement in the text"},
      {"commit without begin", [&] { Open().commit(); },
       "cannot commit - no transaction is active"},
      {"name not UTF-8",
       [&] { SessionFactory::instance().create(SQLite::Connector::KEY, "a\xFF.data"); },
       "invalid file name: a\xFF.data"},
      {"unknown connector", [&] { SessionFactory::instance().create("odbc", "x"); },
       "no connector registered: odbc"},
      {"extraction beyond the columns",
       [&] {
         int32_t a = 0, b = 0;
         // Two single-value intos need two columns, but the query returns one.
         Open() << "SELECT 1", into(a), into(b), now;
       },
       "result has 1 columns, 2 needed"},
  };
  for (const auto& c : cases) {
    try {
      c.run();
      // ADD_FAILURE records the miss without stopping, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const DataException& e) {
      EXPECT_EQ(e.message(), c.text) << c.what;
      EXPECT_EQ(e.displayText(), "Data error: " + c.text) << c.what;
    }
  }
}

// Counts the times SQLite sleeps while it waits for a lock: a file system
// that passes everything on to the default one, installed as the default
// while the watch lives.
class LockWaitWatch {
 public:
  // Copies the default VFS, renames the copy, clears pNext and swaps in a counting xSleep.
  // Registering it with makeDflt set to 1 routes sessions opened afterwards through it.
  LockWaitWatch() {
    real_ = sqlite3_vfs_find(nullptr);
    shim_ = *real_;
    shim_.zName = "lock-wait-watch";
    shim_.pNext = nullptr;
    shim_.xSleep = &Sleep;
    sleeps_ = 0;
    sqlite3_vfs_register(&shim_, 1);
  }
  // Unregisters the copy, then registers the saved VFS again as the default.
  ~LockWaitWatch() {
    sqlite3_vfs_unregister(&shim_);
    sqlite3_vfs_register(real_, 1);
  }
  int sleeps() const { return sleeps_.load(); }

 private:
  // This is a static callback with no context of its own, so the real VFS and the counter are
  // static and only one watch can be active at a time.
  static int Sleep(sqlite3_vfs*, int microseconds) {
    ++sleeps_;
    return real_->xSleep(real_, microseconds);
  }
  static inline sqlite3_vfs* real_ = nullptr;
  static inline std::atomic<int> sleeps_{0};
  sqlite3_vfs shim_;
};

// Another connection (another process on the same profile) holds the
// database's write lock for a moment: a session waits for it instead of
// failing at once with "database is locked".
TEST_F(MottrelTest, ASessionWaitsForAnotherWriterToFinish) {
  { Open() << "CREATE TABLE t (v INTEGER)", now; }
  LockWaitWatch watch;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dir.File("db.data").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock, and the uncommitted insert keeps it held until COMMIT.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
  std::atomic<bool> done{false};
  std::string failure;
  std::thread writer([&] {
    try {
      Open() << "INSERT INTO t VALUES (2)", now;
    } catch (const DataException& e) {
      failure = e.message();
    }
    done = true;
  });
  // The other writer finishes once the session is seen waiting.
  EXPECT_TRUE(hall::testing::WaitUntil([&] { return watch.sleeps() > 0 || done.load(); }));
  EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  writer.join();
  sqlite3_close(other);
  // An empty message means the insert succeeded after waiting.
  EXPECT_EQ(failure, "");
  EXPECT_GT(watch.sleeps(), 0);
  EXPECT_EQ(Raw("db.data", "SELECT v FROM t ORDER BY v"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(MottrelTest, StatementOwnsWhatIsJoinedAndNoSessionIsANullPointer) {
  int alive = 0;
  {
    Session session = Open();
    // A statement run with now is destroyed at the end of the expression, and its probe with it,
    // so the count returns to 0.
    session << "SELECT ?", new LifeProbe(&alive), now;
    EXPECT_EQ(alive, 0);
    Statement held(session);
    // The held statement keeps its probe alive, so the count is 1.
    held << "SELECT ?", new LifeProbe(&alive);
    EXPECT_EQ(alive, 1);
    try {
      // Execution fails because two placeholders have only one value bound, yet the probe is still
      // freed and the count stays 1.
      session << "SELECT ?, ?", new LifeProbe(&alive), now;
    } catch (const DataException&) {
    }
    EXPECT_EQ(alive, 1);
  }
  // Leaving the scope destroys held, which frees the last probe.
  EXPECT_EQ(alive, 0);

  // A default-constructed Session has nothing behind it; streaming text into it throws
  // NullPointerException with code 0.
  Session none;
  try {
    none << "SELECT 1";
    FAIL();
  } catch (const KvCorvane::NullPointerException& e) {
    EXPECT_EQ(e.code(), 0);
  }
}

TEST_F(MottrelTest, PathsAreWindowsFormUtf8AndNeverUris) {
  // A Windows-form path with Chinese text (UTF-8, as the stores pass it).
  {
    // The multibyte UTF-8 name must appear on disk as the same bytes.
    Session s = SessionFactory::instance().create(SQLite::Connector::KEY,
                                                  dir.WinPath() + "\xE5\xA5\xBD\xE5\x8F\x8B.data");
    s << "CREATE TABLE t (v)", now;
  }
  EXPECT_TRUE(dir.Exists("\xE5\xA5\xBD\xE5\x8F\x8B.data"));

  // A relative name that looks like a URI is a plain file name.
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The relative name below resolves against the working directory, so it is switched to the temp
  // folder and restored before the check.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  {
    Session s = SessionFactory::instance().create(SQLite::Connector::KEY, "file:x.data?mode=memory");
    s << "CREATE TABLE t (v)", now;
  }
  ASSERT_EQ(chdir(old), 0);
  // A file named exactly like the URI text exists, so the name was opened as a plain path and not
  // as an in-memory database.
  EXPECT_TRUE(dir.Exists("file:x.data?mode=memory"));
}

}  // namespace
