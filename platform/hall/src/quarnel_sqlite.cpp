// The SQLite connector: sessions and statements over the SQLite C API.

#include <sqlite3.h>

#include <climits>
#include <string>

#include "KvMottrel/SQLite/Connector.h"
#include "KvMottrel/SessionFactory.h"
#include "host_path.h"

namespace KvMottrel::SQLite {

namespace {

// How long a statement waits for another connection (another process on the
// same profile) that holds the database's lock before it fails as locked.
constexpr int kBusyTimeoutMs = 2000;

// Throws a DataException carrying `rc` and never returns. It prefers the connection's own message
// when a handle is given, and falls back to SQLite's generic text for `rc` when there is no handle
// or no message.
[[noreturn]] void Fail(sqlite3* db, int rc) {
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw DataException(text != nullptr ? text : sqlite3_errstr(rc), rc);
}

// Holds a reference to the statement's pointer, not a copy of it, so after `prepare` replaces the
// statement this binder binds to the new one. Positions arrive zero-based.
class SqliteBinder : public AbstractBinder {
 public:
  explicit SqliteBinder(sqlite3_stmt*& stmt) : m_stmt(stmt) {}

  void bind(std::size_t pos, const int32_t& val) override {
    Check(sqlite3_bind_int(m_stmt, Index(pos), val));
  }
  void bind(std::size_t pos, const uint32_t& val) override {
    // Bound as a 64-bit integer so that values above INT32_MAX keep their value; for example,
    // 4000000000 stays positive instead of wrapping negative.
    Check(sqlite3_bind_int64(m_stmt, Index(pos), static_cast<sqlite3_int64>(val)));
  }
  void bind(std::size_t pos, const int64_t& val) override {
    Check(sqlite3_bind_int64(m_stmt, Index(pos), val));
  }
  void bind(std::size_t pos, const uint8_t& val) override {
    Check(sqlite3_bind_int(m_stmt, Index(pos), val));
  }
  void bind(std::size_t pos, const bool& val) override {
    Check(sqlite3_bind_int(m_stmt, Index(pos), val ? 1 : 0));
  }
  void bind(std::size_t pos, const std::string& val) override {
    // `sqlite3_bind_text` takes an int length, so longer strings are refused with SQLITE_TOOBIG.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `val` may go away once the call returns.
    if (val.size() > static_cast<std::size_t>(INT_MAX)) Fail(nullptr, SQLITE_TOOBIG);
    Check(sqlite3_bind_text(m_stmt, Index(pos), val.data(), static_cast<int>(val.size()),
                            SQLITE_TRANSIENT));
  }
  void bindNull(std::size_t pos) override { Check(sqlite3_bind_null(m_stmt, Index(pos))); }

 private:
  // Maps a zero-based position to SQLite's one-based parameter index, so pos 0 becomes 1. A pos at
  // or above INT_MAX is refused because the +1 would overflow int.
  static int Index(std::size_t pos) {
    if (pos >= static_cast<std::size_t>(INT_MAX)) Fail(nullptr, SQLITE_RANGE);
    return static_cast<int>(pos) + 1;
  }
  void Check(int rc) {
    // The message is taken from the connection that owns the statement.
    if (rc != SQLITE_OK) Fail(sqlite3_db_handle(m_stmt), rc);
  }
  sqlite3_stmt*& m_stmt;
};

// One object serves as both extractor and preparator, reading columns of the current row after
// `next` returned true. It shares the statement's pointer by reference, as the binder does.
class SqliteExtractor : public AbstractExtractor, public AbstractPreparator {
 public:
  explicit SqliteExtractor(sqlite3_stmt*& stmt) : m_stmt(stmt) {}

  bool extract(std::size_t pos, int32_t& val) override { return Int(pos, val); }
  bool extract(std::size_t pos, uint32_t& val) override { return Int(pos, val); }
  bool extract(std::size_t pos, int64_t& val) override { return Int(pos, val); }
  bool extract(std::size_t pos, uint8_t& val) override { return Int(pos, val); }
  bool extract(std::size_t pos, bool& val) override {
    int64_t v = 0;
    if (!Int(pos, v)) return false;
    // Any nonzero integer reads as true; for example, 2 gives true.
    val = v != 0;
    return true;
  }
  bool extract(std::size_t pos, std::string& val) override {
    const int column = Column(pos);
    // No text for a value is either NULL or a failed conversion.
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    if (text == nullptr) {
      // A NULL column returns false and leaves `val` unchanged. Otherwise, a missing text means
      // SQLite could not allocate the converted text.
      if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL) return false;
      Fail(sqlite3_db_handle(m_stmt), SQLITE_NOMEM);
    }
    // The length is read after the text, so it is the length of the converted text that was just
    // fetched.
    int bytes = sqlite3_column_bytes(m_stmt, column);
    val.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
    return true;
  }
  bool isNull(std::size_t pos) override {
    return sqlite3_column_type(m_stmt, Column(pos)) == SQLITE_NULL;
  }

  std::size_t columnsReturned() const override {
    return static_cast<std::size_t>(sqlite3_column_count(m_stmt));
  }

 private:
  // `sqlite3_column_int64` gives 0 for NULL, so the column type is checked only when the value is
  // 0. A NULL returns false and leaves `val` unchanged.
  template <class T>
  bool Int(std::size_t pos, T& val) {
    const int column = Column(pos);
    // Only a 0 can stand for NULL.
    sqlite3_int64 v = sqlite3_column_int64(m_stmt, column);
    if (v == 0 && sqlite3_column_type(m_stmt, column) == SQLITE_NULL) return false;
    val = static_cast<T>(v);
    return true;
  }
  int Column(std::size_t pos) const {
    // Checked against the column count of the prepared statement; SQLite's column indexes are
    // zero-based like `pos`, so no shift is needed.
    if (pos >= columnsReturned()) {
      throw DataException("column " + std::to_string(pos) + " out of range");
    }
    return static_cast<int>(pos);
  }
  sqlite3_stmt*& m_stmt;
};

class SqliteSession;
sqlite3* OpenDb(const SqliteSession* session);

// Owns one prepared statement, which the binder and extractor reach through `m_stmt`. `prepare`
// must come before `next`, `reset` or any binding. The session is not owned, and `prepare` and
// `next` both check through OpenDb that it is still open.
class SqliteStatement : public StatementImpl {
 public:
  explicit SqliteStatement(const SqliteSession* session)
      : m_session(session), m_stmt(nullptr), m_binder(m_stmt), m_extractor(m_stmt) {}
  ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

  void prepare(const std::string& sql) override {
    // Finalizing a null statement does nothing, so this is also right on the first `prepare`.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_changes = 0;
    m_db = OpenDb(m_session);
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) Fail(m_db, rc);
    // Text holding only blanks or comments compiles to no statement and is refused.
    if (m_stmt == nullptr) throw DataException("empty statement");
    // One statement only: whatever follows may be blanks, ';' or comments.
    if (tail != nullptr && *tail != '\0') {
      sqlite3_stmt* extra = nullptr;
      rc = sqlite3_prepare_v2(m_db, tail, -1, &extra, nullptr);
      bool more = rc != SQLITE_OK || extra != nullptr;
      sqlite3_finalize(extra);
      if (more) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw DataException("more than one statement in the text");
      }
    }
  }

  void reset() override {
    // Rewinds the statement and sets every parameter back to NULL, so the next run starts from no
    // bindings.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_changes = 0;
  }

  std::size_t placeholders() const override {
    return static_cast<std::size_t>(sqlite3_bind_parameter_count(m_stmt));
  }
  AbstractBinder* binder() override { return &m_binder; }
  AbstractExtractor* extractor() override { return &m_extractor; }
  AbstractPreparator* preparator() override { return &m_extractor; }

  bool next() override {
    // Called only for its check: it throws if the session was closed after this statement was
    // prepared.
    OpenDb(m_session);
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
      // `sqlite3_changes` reports the last write on the whole connection, so a read-only statement
      // records 0 rather than inheriting another statement's count.
      m_changes = sqlite3_stmt_readonly(m_stmt) ? 0 : static_cast<std::size_t>(sqlite3_changes(m_db));
      return false;
    }
    Fail(m_db, rc);
  }

  // Stays 0 until the statement has run to SQLITE_DONE.
  std::size_t affectedRows() const override { return m_changes; }

 private:
  const SqliteSession* m_session;
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_stmt;
  std::size_t m_changes = 0;
  SqliteBinder m_binder;
  SqliteExtractor m_extractor;
};

// Owns one connection. The constructor first opens the exact name read-write without creating it;
// only if that fails does it open the host-matched path with create. Configure runs after either
// success.
class SqliteSession : public SessionImpl {
 public:
  explicit SqliteSession(const std::string& connectionString)
      : SessionImpl(connectionString), m_db(nullptr) {
    // A file under the very name given is the one meant, and opening it
    // looks at nothing else; only when there is none is the name matched
    // as Windows matches it, and the file created when missing.
    if (Open(hall::detail::HostPathUtf8AsNamed(connectionString), SQLITE_OPEN_READWRITE) ==
        SQLITE_OK) {
      Configure();
      return;
    }
    // SQLite usually hands back a handle even when opening fails, so it is closed here before the
    // second attempt.
    sqlite3_close_v2(m_db);  // what the failed open left
    m_db = nullptr;
    std::string path = hall::detail::HostPathUtf8(connectionString);
    // An empty name would open a private temporary database.
    if (path.empty()) throw DataException("invalid file name", connectionString);
    int rc = Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (rc != SQLITE_OK) {
      // The message is copied before the handle is closed, because the text belongs to the handle.
      std::string text = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
      sqlite3_close_v2(m_db);
      m_db = nullptr;
      throw DataException(text, rc);
    }
    Configure();
  }
  ~SqliteSession() override { close(); }

  StatementImpl* createStatementImpl() override {
    // A closed session creates no statements.
    if (m_db == nullptr) throw DataException("session is closed");
    return new SqliteStatement(this);
  }
  sqlite3* db() const { return m_db; }
  void begin() override { Exec("BEGIN"); }
  void commit() override { Exec("COMMIT"); }
  void rollback() override { Exec("ROLLBACK"); }
  bool isTransaction() const override {
    // SQLite leaves autocommit mode only while a BEGIN is open.
    return m_db != nullptr && sqlite3_get_autocommit(m_db) == 0;
  }
  bool isConnected() const override { return m_db != nullptr; }
  void close() override {
    if (m_db == nullptr) return;
    // An open transaction is rolled back before closing. Clearing `m_db` makes every statement's
    // later `prepare` or `next` throw through OpenDb.
    if (isTransaction()) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
  }

 private:
  // Opens the file at a host path into m_db (an empty path opens nothing:
  // SQLite would take it for a private temporary database).
  int Open(std::string path, int flags) {
    if (path.empty()) return SQLITE_CANTOPEN;
    // SQLite reads a name that starts with "file:" as a URI: a plain
    // relative name must never be taken for one.
    if (path.compare(0, 5, "file:") == 0) path = "./" + path;
    return sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
  }
  void Configure() {
    // With extended result codes on, the rc carried by a DataException tells the finer cause. The
    // busy timeout keeps a lock held by another connection from failing the statement at once.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
  }
  void Exec(const char* sql) {
    // Refused after `close`.
    if (m_db == nullptr) throw DataException("session is closed");
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(m_db, rc);
  }
  sqlite3* m_db;
};

// Opens nothing: it returns the session's live handle or throws once the session is closed.
sqlite3* OpenDb(const SqliteSession* session) {
  sqlite3* db = session->db();
  if (db == nullptr) throw DataException("session is closed");
  return db;
}

// Registered under KEY, and gives each session its own connection.
class SqliteConnector : public KvMottrel::Connector {
 public:
  const std::string& name() const override { return SQLite::Connector::KEY; }
  std::shared_ptr<SessionImpl> createSession(const std::string& connectionString) override {
    return std::make_shared<SqliteSession>(connectionString);
  }
};

}  // namespace

const std::string Connector::KEY = "sqlite";

void Connector::registerConnector() {
  // Adds this connector to the factory; `unregisterConnector` removes it by the same KEY.
  SessionFactory::instance().add(std::make_unique<SqliteConnector>());
}

void Connector::unregisterConnector() { SessionFactory::instance().remove(KEY); }

}  // namespace KvMottrel::SQLite
