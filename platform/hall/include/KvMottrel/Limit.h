#pragma once
// A bound on the number of rows a statement reads. An upper limit stops
// reading after `value` rows (a hard one fails when more rows exist); a lower
// limit fails when fewer rows came.

#include <cstddef>

namespace KvMottrel {

class Limit {
 public:
  Limit(std::size_t value, bool hardLimit = false, bool isLowerLimit = false)
      : m_value(value), m_hardLimit(hardLimit), m_isLowerLimit(isLowerLimit) {}
  std::size_t value() const { return m_value; }
  bool isHardLimit() const { return m_hardLimit; }
  bool isLowerLimit() const { return m_isLowerLimit; }

 private:
  std::size_t m_value;
  bool m_hardLimit;
  bool m_isLowerLimit;
};

}  // namespace KvMottrel
