// The connector-independent part of the database layer: statements, sessions
// and the session factory.

#include <limits>

#include "KvMottrel/SessionFactory.h"

namespace KvMottrel {

// DataException derives from IOException, so a handler for IOException or RuntimeException also
// catches database errors and ExtractException.
KV_IMPLEMENT_EXCEPTION(DataException, KvCorvane::IOException, "Data error")
KV_IMPLEMENT_EXCEPTION(ExtractException, DataException, "Extract error")

AbstractBinder::~AbstractBinder() = default;
AbstractBinding::AbstractBinding() : m_binder(nullptr) {}
AbstractBinding::~AbstractBinding() = default;

AbstractExtractor::~AbstractExtractor() = default;
AbstractPreparator::~AbstractPreparator() = default;
AbstractPrepare::AbstractPrepare(AbstractPreparator* preparator) : m_preparator(preparator) {}
AbstractPrepare::~AbstractPrepare() = default;

namespace {

// The default check of an extraction: its columns exist in the result.
class ColumnRangePrepare : public AbstractPrepare {
 public:
  ColumnRangePrepare(AbstractPreparator* preparator, std::size_t pos, std::size_t count)
      : AbstractPrepare(preparator), m_pos(pos), m_count(count) {}
  void prepare() override {
    std::size_t have = preparation()->columnsReturned();
    // For example, an extraction at position 1 taking one column, against a one-column result,
    // needs 2 columns and fails with "result has 1 columns, 2 needed".
    if (m_pos + m_count > have) {
      throw DataException("result has " + std::to_string(have) + " columns, " +
                          std::to_string(m_pos + m_count) + " needed");
    }
  }

 private:
  std::size_t m_pos;
  std::size_t m_count;
};

}  // namespace

AbstractExtraction::AbstractExtraction() : m_extractor(nullptr) {}
AbstractExtraction::~AbstractExtraction() = default;
void AbstractExtraction::reset() {}
AbstractPrepare* AbstractExtraction::createPrepareObject(AbstractPreparator* preparator,
                                                        std::size_t pos) {
  // The caller owns the returned check; execute() holds it in a unique_ptr and runs it once.
  return new ColumnRangePrepare(preparator, pos, numOfColumnsHandled());
}

StatementImpl::~StatementImpl() = default;

SessionImpl::SessionImpl(const std::string& connectionString)
    : m_connectionString(connectionString) {}
SessionImpl::~SessionImpl() = default;

// ---- Statement ----------------------------------------------------------

Statement::Statement(Session& session) : m_session(session.impl()) {
  // A statement from a session made with Session() fails here, before any SQL is joined.
  if (!m_session) throw KvCorvane::NullPointerException(0);
}

Statement::Statement(Statement&& other) noexcept = default;
Statement& Statement::operator=(Statement&& other) noexcept = default;
Statement::~Statement() = default;

Statement& Statement::operator<<(const std::string& text) {
  m_sql += text;
  return *this;
}

Statement& Statement::operator<<(const char* text) {
  // A null pointer adds nothing instead of failing.
  if (text != nullptr) m_sql += text;
  return *this;
}

Statement& Statement::operator,(AbstractBinding* binding) {
  if (binding == nullptr) throw KvCorvane::NullPointerException(0);
  // Ownership passes to the statement at once, and the order of joining fixes the placeholder
  // positions.
  m_bindings.emplace_back(binding);
  return *this;
}

Statement& Statement::operator,(AbstractExtraction* extraction) {
  if (extraction == nullptr) throw KvCorvane::NullPointerException(0);
  m_extractions.emplace_back(extraction);
  return *this;
}

Statement& Statement::operator,(const Limit& limit) {
  if (limit.isLowerLimit()) {
    // A second limit of the same kind replaces the first.
    m_lowerLimit = limit;
  } else {
    m_upperLimit = limit;
  }
  return *this;
}

Statement& Statement::operator,(Manipulator manipulator) {
  // With `now` this runs execute() right here, so anything joined after it has no effect on that
  // run.
  manipulator(*this);
  return *this;
}

std::size_t Statement::execute() {
  if (!m_session) throw KvCorvane::NullPointerException(0);
  if (!m_impl) m_impl.reset(m_session->createStatementImpl());
  if (!m_impl) throw KvCorvane::NullPointerException(0);
  // Compiles again when the text changed or was never prepared. m_preparedSql is cleared first so
  // that, if prepare throws, the next execute compiles again instead of resetting a failed
  // statement.
  if (m_preparedSql != m_sql || m_preparedSql.empty()) {
    m_preparedSql.clear();
    m_impl->prepare(m_sql);
    m_preparedSql = m_sql;
  } else {
    m_impl->reset();
  }

  std::size_t pos = 0;
  for (auto& binding : m_bindings) {
    binding->setBinder(m_impl->binder());
    // Each binding starts where the previous one ended; two single-value bindings take positions 0
    // and 1, and the total must match the placeholder count.
    binding->bind(pos);
    pos += binding->numOfColumnsHandled();
  }
  if (pos != m_impl->placeholders()) {
    throw DataException("statement has " + std::to_string(m_impl->placeholders()) +
                        " placeholders, " + std::to_string(pos) + " values bound");
  }

  pos = 0;
  for (auto& extraction : m_extractions) {
    // Resetting clears each extraction's row count so single-value targets can read again in this
    // run; the column checks fail before any row touches a target.
    extraction->reset();
    extraction->setExtractor(m_impl->extractor());
    std::unique_ptr<AbstractPrepare> check(
        extraction->createPrepareObject(m_impl->preparator(), pos));
    if (check) check->prepare();
    pos += extraction->numOfColumnsHandled();
  }

  const std::size_t upper =
      m_upperLimit ? m_upperLimit->value() : std::numeric_limits<std::size_t>::max();
  std::size_t rows = 0;
  while (m_impl->next()) {
    // A row fetched beyond the limit stops the loop: with a limit of 2, a third row throws under a
    // hard limit and is skipped under a soft one; exactly 2 rows pass either way.
    if (rows >= upper) {
      if (m_upperLimit->isHardLimit()) {
        throw DataException("more rows than the limit of " + std::to_string(upper));
      }
      break;
    }
    ++rows;
    pos = 0;
    for (auto& extraction : m_extractions) {
      // The count of non-NULL columns is not used; a NULL column leaves its target as it was
      // unless it has a default.
      extraction->extract(pos);
      pos += extraction->numOfColumnsHandled();
    }
  }
  // Checked only after every row was read, so targets already hold values when this throws.
  if (m_lowerLimit && rows < m_lowerLimit->value()) {
    throw DataException("fewer rows than the lower limit of " +
                        std::to_string(m_lowerLimit->value()));
  }
  // Statements with result targets report rows read; others report the connector's count of rows
  // changed.
  return m_extractions.empty() ? m_impl->affectedRows() : rows;
}

void now(Statement& statement) { statement.execute(); }

// ---- Session ------------------------------------------------------------

Session::Session() = default;

Session::Session(std::shared_ptr<SessionImpl> impl) : m_impl(std::move(impl)) {}

Session::Session(const std::string& connector, const std::string& connectionString)
    : Session(SessionFactory::instance().create(connector, connectionString)) {}

Session::~Session() = default;

SessionImpl* Session::checked() const {
  if (!m_impl) throw KvCorvane::NullPointerException(0);
  return m_impl.get();
}

Statement Session::operator<<(const std::string& text) {
  Statement statement(*this);
  statement << text;
  return statement;
}

Statement Session::operator<<(const char* text) {
  Statement statement(*this);
  statement << text;
  return statement;
}

void Session::begin() { checked()->begin(); }
void Session::commit() { checked()->commit(); }
void Session::rollback() { checked()->rollback(); }
// Without a connection this answers false instead of throwing like begin() or commit().
bool Session::isTransaction() const { return m_impl && m_impl->isTransaction(); }
bool Session::isConnected() const { return m_impl && m_impl->isConnected(); }
void Session::close() {
  if (m_impl) m_impl->close();
}

// ---- SessionFactory -----------------------------------------------------

Connector::~Connector() = default;

SessionFactory& SessionFactory::instance() {
  // Never deleted, so the factory stays usable while static objects are destroyed at exit.
  static SessionFactory* factory = new SessionFactory;  // lives until exit
  return *factory;
}

void SessionFactory::add(std::unique_ptr<Connector> connector) {
  if (!connector) throw KvCorvane::NullPointerException(0);
  std::lock_guard<std::mutex> guard(m_lock);
  // The connector's name is the key; a new name gets an empty entry here, which the next line
  // fills.
  Entry& entry = m_connectors[connector->name()];
  if (!entry.connector) entry.connector = std::move(connector);
  ++entry.registrations;
}

void SessionFactory::remove(const std::string& key) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_connectors.find(key);
  if (it == m_connectors.end()) return;
  // An unknown key is ignored; the entry goes once its registration count reaches zero.
  if (--it->second.registrations <= 0) m_connectors.erase(it);
}

bool SessionFactory::has(const std::string& key) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_connectors.count(key) != 0;
}

Session SessionFactory::create(const std::string& key, const std::string& connectionString) {
  std::shared_ptr<Connector> connector;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_connectors.find(key);
    // Copying the shared pointer keeps the connector alive while the session opens outside the
    // lock, even if it is removed meanwhile.
    if (it != m_connectors.end()) connector = it->second.connector;
  }
  // The key is added to the message, as in "no connector registered: sqlite".
  if (!connector) throw DataException("no connector registered", key);
  return Session(connector->createSession(connectionString));
}

}  // namespace KvMottrel
