#pragma once
// Sessions and statements. A session is one open connection to a database,
// made by the session factory through a connector; a statement is SQL text
// joined, with the comma operator, to its bound values, its result targets,
// an optional Limit and, last, `now` to run it at once:
//
//   session << "SELECT COUNT(*) FROM [t] WHERE id = ?", into(count), use(id), now;
//
// Bound values fill the placeholders by position in the order joined, and
// result targets take the columns of each row by position in the order
// joined. A statement held in a variable runs with execute() as often as
// needed. The statement owns everything joined to it.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KvCorvane/Exception.h"
#include "KvMottrel/Binding.h"
#include "KvMottrel/DataException.h"
#include "KvMottrel/Extraction.h"
#include "KvMottrel/Limit.h"

namespace KvMottrel {

// Connector side of a statement.
class StatementImpl {
 public:
  virtual ~StatementImpl();
  // Compiles the SQL text (one statement).
  virtual void prepare(const std::string& sql) = 0;
  // Makes a prepared statement ready for a new execution; clears bindings.
  virtual void reset() = 0;
  virtual std::size_t placeholders() const = 0;
  virtual AbstractBinder* binder() = 0;
  virtual AbstractExtractor* extractor() = 0;
  virtual AbstractPreparator* preparator() = 0;
  // Runs to the next row: true when a row is ready, false when done.
  virtual bool next() = 0;
  // Rows changed by the last execution of a writing statement.
  virtual std::size_t affectedRows() const = 0;
};

// Connector side of a session: one open database.
class SessionImpl {
 public:
  explicit SessionImpl(const std::string& connectionString);
  virtual ~SessionImpl();
  SessionImpl(const SessionImpl&) = delete;
  SessionImpl& operator=(const SessionImpl&) = delete;

  virtual StatementImpl* createStatementImpl() = 0;
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual bool isTransaction() const = 0;
  virtual bool isConnected() const = 0;
  // Rolls back an open transaction and closes the database.
  virtual void close() = 0;

  const std::string& connectionString() const { return m_connectionString; }

 private:
  std::string m_connectionString;
};

class Session;

class Statement {
 public:
  using Manipulator = void (*)(Statement&);

  explicit Statement(Session& session);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Appends SQL text.
  Statement& operator<<(const std::string& text);
  Statement& operator<<(const char* text);

  Statement& operator,(AbstractBinding* binding);
  Statement& operator,(AbstractExtraction* extraction);
  Statement& operator,(const Limit& limit);
  Statement& operator,(Manipulator manipulator);

  // Binds, runs and reads the rows. Returns the number of rows read when the
  // statement has result targets, else the number of rows changed.
  std::size_t execute();

  const std::string& toString() const { return m_sql; }

 private:
  std::shared_ptr<SessionImpl> m_session;
  std::string m_sql;
  std::string m_preparedSql;
  std::unique_ptr<StatementImpl> m_impl;
  std::vector<std::unique_ptr<AbstractBinding>> m_bindings;
  std::vector<std::unique_ptr<AbstractExtraction>> m_extractions;
  std::optional<Limit> m_upperLimit;
  std::optional<Limit> m_lowerLimit;
};

// Runs the statement it is joined to.
void now(Statement& statement);

class Session {
 public:
  // A session without a connection; making a statement from it fails.
  Session();
  explicit Session(std::shared_ptr<SessionImpl> impl);
  // Through the session factory.
  Session(const std::string& connector, const std::string& connectionString);
  Session(const Session&) = default;
  Session& operator=(const Session&) = default;
  Session(Session&&) noexcept = default;
  Session& operator=(Session&&) noexcept = default;
  // The last copy of a session closes the database, rolling back an open
  // transaction.
  ~Session();

  Statement operator<<(const std::string& text);
  Statement operator<<(const char* text);

  void begin();
  void commit();
  void rollback();
  bool isTransaction() const;
  bool isConnected() const;
  void close();

  const std::shared_ptr<SessionImpl>& impl() const { return m_impl; }

 private:
  SessionImpl* checked() const;
  std::shared_ptr<SessionImpl> m_impl;
};

}  // namespace KvMottrel
