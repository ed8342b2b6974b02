// Text conversions at the edges of the COM stand-in.

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <mutex>

#include "internal.h"

namespace com_internal {

namespace {

// Converts with iconv; an unconvertible input unit becomes `replacement` in
// the output and is skipped (one byte or one wide character at a time).
std::string Convert(const char* to, const char* from, const char* in, size_t in_bytes, size_t unit,
                    const std::string& replacement) {
  // A descriptor that cannot be opened, such as for an unknown encoding name, yields an empty
  // string, the same result as empty input.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out;
  char buffer[1024];
  char* src = const_cast<char*>(in);
  size_t left = in_bytes;
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof(buffer);
    // iconv moves src, left, dst and room past whatever it converted, so each pass resumes exactly
    // where the previous one stopped.
    size_t r = iconv(cd, &src, &left, &dst, &room);
    // Output produced before an error is kept, so the text around a bad unit survives.
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1)) {
      // E2BIG only means the 1024-byte buffer filled up; the next pass starts again with an empty
      // buffer.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a truncated sequence at the end): skip one unit.
      out += replacement;
      // The skip is capped by what remains. For example, with 4-byte units and 2 bytes left after
      // a truncated character, 2 bytes are skipped and the loop ends.
      size_t skip = left < unit ? left : unit;
      src += skip;
      left -= skip;
      // Returns the descriptor to its initial state so the skipped unit leaves no partial state
      // behind.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

std::wstring BytesToWide(const std::string& bytes) {
  // Only whole wide characters are kept. For example, 10 bytes with a 4-byte wchar_t give 2
  // characters, and the trailing 2 bytes are dropped.
  std::wstring out(bytes.size() / sizeof(wchar_t), L'\0');
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(wchar_t));
  return out;
}

std::string WideReplacement() {
  // The replacement is spliced into WCHAR_T output, so it must be the raw bytes of one wide
  // question mark rather than a single ASCII byte.
  wchar_t q = L'?';
  return std::string(reinterpret_cast<const char*>(&q), sizeof(q));
}

}  // namespace

std::wstring AnsiToWide(const char* text, size_t length) {
  if (length == 0) return std::wstring();
  // A bad GBK byte is skipped on its own (unit 1), so conversion retries at the very next byte.
  return BytesToWide(Convert("WCHAR_T", "GBK", text, length, 1, WideReplacement()));
}
std::wstring AnsiToWide(const std::string& text) { return AnsiToWide(text.data(), text.size()); }

std::string WideToAnsi(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  // length counts wide characters but iconv takes bytes; a character that cannot be converted is
  // skipped whole.
  return Convert("GBK", "WCHAR_T", reinterpret_cast<const char*>(text), length * sizeof(wchar_t),
                 sizeof(wchar_t), "?");
}
std::string WideToAnsi(const std::wstring& text) { return WideToAnsi(text.data(), text.size()); }

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  return Convert("UTF-8", "WCHAR_T", reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t),
                 sizeof(wchar_t), "?");
}

std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  return BytesToWide(Convert("WCHAR_T", "UTF-8", text.data(), text.size(), 1, WideReplacement()));
}

// Only ASCII a to z are folded to upper case; every other character, accented letters included,
// compares unchanged.
static wchar_t Fold(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

bool NameEquals(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

// Orders by folded characters, then by length. For example, "abc" sorts before "ABD" because C is
// below D, and "ab" sorts before "ABC" because it is the shorter prefix.
bool NameLess(const std::wstring& a, const std::wstring& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    wchar_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace com_internal
