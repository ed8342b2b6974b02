#pragma once
// GBK text in fixed room.

#include <cstddef>
#include <string_view>

namespace friends {

// The length of the longest prefix of text, at most maxBytes long, that
// ends on a whole character: a double-byte character that would be cut, or
// whose second byte is missing, is left out.
size_t WholeCharacters(std::string_view text, size_t maxBytes);

}  // namespace friends
