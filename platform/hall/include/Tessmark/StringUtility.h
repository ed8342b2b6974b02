#pragma once
// Text helpers of the hall. "Ansi" is the local code page (GBK, code page
// 936). Input and output may be one and the same string.

#include <string>
#include <type_traits>

class StringUtility {
 public:
  // True when every byte converted; a byte that cannot be converted becomes
  // '?' and the rest is converted all the same.
  static bool AnsiToUTF8(const std::string& in, std::string& out);
  static bool UTF8ToAnsi(const std::string& in, std::string& out);

  // Decimal text of a number.
  template <class T, class = std::enable_if_t<std::is_integral_v<T>>>
  static std::string toString(T value) {
    return std::to_string(value);
  }
};
