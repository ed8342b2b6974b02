/*
 * Measures, using the system's lead-byte test, how much of a GBK string fits in a byte budget
 * without splitting a character.
 */
#include "GbkText.h"

#include <windows.h>

namespace friends {

size_t WholeCharacters(std::string_view text, size_t maxBytes) {
  size_t n = 0;
  while (n < text.size() && n < maxBytes) {
    const size_t width = IsDBCSLeadByte(static_cast<BYTE>(text[n])) ? 2 : 1;
    // For example, with a lead byte at index 3 and maxBytes 4, the pair would end at 5, so the
    // result is 3.
    if (n + width > maxBytes || n + width > text.size()) break;
    n += width;
  }
  return n;
}

}  // namespace friends
