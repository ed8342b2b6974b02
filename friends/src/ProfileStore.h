#pragma once
// The per-user profile files and the one way every store runs its
// statements: the path converted to UTF-8 opens a session (the file is
// created when missing), the statements run, texts go to the file as UTF-8
// and come back as GBK, and a database error ends the operation with a
// message box showing the error text followed by the file's path.

#include <cstddef>
#include <string>
#include <vector>

#include "KvMottrel/SQLite/Connector.h"
#include "KvMottrel/SessionFactory.h"

namespace friends {

// The working directory, "Profile\" and the own user id in decimal.
std::string ProfileDirectory();
// Creates the folder (and the folders above it) for the owner alone.
void CreateFolder(const std::string& path);

// GBK text as UTF-8, in a new string.
std::string ToUtf8(const std::string& ansi);
// UTF-8 text back to GBK, in place.
void ToAnsi(std::string& text);

// The box of a failed store operation: the error text, then the path.
void ShowStoreError(const KvCorvane::Exception& error, const std::string& path);

enum class Report { Box, Silent };

// Opens the file and runs `body` on its session. A DataException ends the
// body: it is reported (unless Silent) and the result is false. The session
// is closed before this returns.
template <class Body>
bool RunStoreOperation(const std::string& path, Report report, Body&& body) {
  try {
    KvMottrel::Session session =
        KvMottrel::SessionFactory::instance().create(KvMottrel::SQLite::Connector::KEY, ToUtf8(path));
    body(session);
    return true;
  } catch (const KvMottrel::DataException& error) {
    if (report == Report::Box) ShowStoreError(error, path);
    return false;
  }
}

// A result target that appends one Record per row, read from `Columns`
// columns by `Read`, which returns how many columns held a value.
template <class Record, std::size_t Columns>
class RecordListExtraction : public KvMottrel::AbstractExtraction {
 public:
  using Reader = std::size_t (*)(KvMottrel::AbstractExtractor&, std::size_t, Record&);
  RecordListExtraction(std::vector<Record>& list, Reader read) : m_list(list), m_read(read) {}
  std::size_t numOfColumnsHandled() const override { return Columns; }
  std::size_t numOfRowsHandled() const override { return m_rows; }
  void reset() override { m_rows = 0; }
  // A row that cannot be read whole is not added.
  std::size_t extract(std::size_t pos) override {
    Record record;
    const std::size_t n = m_read(*getExtractor(), pos, record);
    m_list.push_back(std::move(record));
    ++m_rows;
    return n;
  }

 private:
  std::vector<Record>& m_list;
  Reader m_read;
  std::size_t m_rows = 0;
};

// Reads one column into `value`; 1 when it held a value, 0 for NULL (the
// value is left as it was).
template <class T>
std::size_t ReadColumn(KvMottrel::AbstractExtractor& in, std::size_t pos, T& value) {
  return in.extract(pos, value) ? 1 : 0;
}

}  // namespace friends
