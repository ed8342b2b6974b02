#pragma once
// Result targets. An extraction reads one row's columns from the column
// position the statement gives it; a NULL column is not extracted and leaves
// its target as it was. The statement owns every extraction joined to it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "KvMottrel/DataException.h"

namespace KvMottrel {

// Implemented by a connector: reads column `pos` of the current row. Returns
// false, leaving `val` untouched, when the column holds NULL.
class AbstractExtractor {
 public:
  virtual ~AbstractExtractor();
  virtual bool extract(std::size_t pos, int32_t& val) = 0;
  virtual bool extract(std::size_t pos, uint32_t& val) = 0;
  virtual bool extract(std::size_t pos, int64_t& val) = 0;
  virtual bool extract(std::size_t pos, uint8_t& val) = 0;
  virtual bool extract(std::size_t pos, bool& val) = 0;
  virtual bool extract(std::size_t pos, std::string& val) = 0;
  virtual bool isNull(std::size_t pos) = 0;
};

// Implemented by a connector: what a prepared statement returns.
class AbstractPreparator {
 public:
  virtual ~AbstractPreparator();
  // Number of columns of each result row.
  virtual std::size_t columnsReturned() const = 0;
};

// Runs once per execution, after the statement is prepared and before the
// first row is read: checks that the result suits an extraction.
class AbstractPrepare {
 public:
  explicit AbstractPrepare(AbstractPreparator* preparator);
  virtual ~AbstractPrepare();
  virtual void prepare() = 0;

 protected:
  AbstractPreparator* preparation() const { return m_preparator; }

 private:
  AbstractPreparator* m_preparator;
};

class AbstractExtraction {
 public:
  AbstractExtraction();
  virtual ~AbstractExtraction();
  AbstractExtraction(const AbstractExtraction&) = delete;
  AbstractExtraction& operator=(const AbstractExtraction&) = delete;

  void setExtractor(AbstractExtractor* extractor) { m_extractor = extractor; }
  AbstractExtractor* getExtractor() const { return m_extractor; }

  // How many columns one row gives this extraction.
  virtual std::size_t numOfColumnsHandled() const = 0;
  // How many rows it has read since the last reset.
  virtual std::size_t numOfRowsHandled() const = 0;
  // Reads the current row from column `pos` on; returns the number of
  // columns that held a value.
  virtual std::size_t extract(std::size_t pos) = 0;
  // Called at the start of every execution.
  virtual void reset();
  // The check run before the first row; by default, that the result has the
  // columns pos .. pos + numOfColumnsHandled() - 1. The statement owns it.
  virtual AbstractPrepare* createPrepareObject(AbstractPreparator* preparator, std::size_t pos);

 private:
  AbstractExtractor* m_extractor;
};

// One value from one row. A second row is an error.
template <class T>
class Extraction : public AbstractExtraction {
 public:
  explicit Extraction(T& result) : m_result(result), m_default(), m_hasDefault(false) {}
  Extraction(T& result, const T& def) : m_result(result), m_default(def), m_hasDefault(true) {}

  std::size_t numOfColumnsHandled() const override { return 1; }
  std::size_t numOfRowsHandled() const override { return m_rows; }
  void reset() override { m_rows = 0; }
  std::size_t extract(std::size_t pos) override {
    if (m_rows > 0) throw ExtractException("value already extracted", 0);
    ++m_rows;
    if (getExtractor()->extract(pos, m_result)) return 1;
    if (m_hasDefault) m_result = m_default;
    return 0;
  }

 private:
  T& m_result;
  T m_default;
  bool m_hasDefault;
  std::size_t m_rows = 0;
};

template <class T>
Extraction<T>* into(T& result) {
  return new Extraction<T>(result);
}
// With a value for NULL.
template <class T>
Extraction<T>* into(T& result, const T& def) {
  return new Extraction<T>(result, def);
}

}  // namespace KvMottrel
