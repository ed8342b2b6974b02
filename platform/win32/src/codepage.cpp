// Code pages: GBK as the ANSI code page, and UTF-8.

#include "win32/codepage.h"

#include <cstring>
#include <string>
#include <string_view>

#include "standin/detail/paths.h"
#include "win32/handle.h"
#include "win32/winerror.h"

using standin::detail::DecodeGbk;
using standin::detail::DecodeUtf8;
using standin::detail::EncodeGbk;
using standin::detail::EncodeUtf8;

namespace {

enum class Page { Gbk, Utf8, Unknown };

// The ANSI, OEM and thread code pages and 936 all select GBK. Any page other than these and UTF-8
// is rejected by the conversion functions.
Page PageOf(UINT code_page) {
  switch (code_page) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case 936:
      return Page::Gbk;
    case CP_UTF8:
      return Page::Utf8;
    default:
      return Page::Unknown;
  }
}

constexpr char32_t kReplacement = 0xFFFD;

// Copies `count` units into dst when it has room (dst_size 0 = size query).
// Returns the count, or 0 with ERROR_INSUFFICIENT_BUFFER.
template <class T>
int Deliver(const T* data, size_t count, T* dst, int dst_size) {
  // Counts above INT_MAX cannot be returned as an int. With dst_size 0 only the required count is
  // reported. A buffer that is too small still receives a prefix: 5 units into 3 copies 3 and
  // returns 0.
  if (count > 0x7FFFFFFF) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return 0;
  }
  if (dst_size == 0) return static_cast<int>(count);
  if (count > static_cast<size_t>(dst_size)) {
    std::memcpy(dst, data, static_cast<size_t>(dst_size) * sizeof(T));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, data, count * sizeof(T));
  return static_cast<int>(count);
}

}  // namespace

extern "C" {

UINT GetACP() { return 936; }
UINT GetOEMCP() { return 936; }

BOOL IsDBCSLeadByte(BYTE c) { return standin::detail::IsGbkLeadByte(c) ? TRUE : FALSE; }

BOOL IsDBCSLeadByteEx(UINT code_page, BYTE c) {
  if (PageOf(code_page) != Page::Gbk) {
    // A UTF-8 page is a valid page without lead bytes, so it returns FALSE with no error set.
    // Unknown pages also set ERROR_INVALID_PARAMETER.
    if (code_page != CP_UTF8) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return IsDBCSLeadByte(c);
}

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_bytes, LPWSTR dst,
                        int dst_chars) {
  Page page = PageOf(code_page);
  // A src_bytes of -1 means NUL-terminated input, and the terminator is counted and converted too.
  if (page == Page::Unknown || src == nullptr || src_bytes == 0 || src_bytes < -1 ||
      dst_chars < 0 || (dst_chars > 0 && dst == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // UTF-8 accepts only MB_ERR_INVALID_CHARS, while GBK ignores the flags.
  if (page == Page::Utf8 && (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t len = src_bytes == -1 ? std::strlen(src) + 1 : static_cast<size_t>(src_bytes);
  std::string_view in(src, len);
  std::wstring out;
  out.reserve(len);
  while (!in.empty()) {
    char32_t cp;
    // The decoder returns the bytes it consumed, or 0 on an invalid sequence. Without
    // MB_ERR_INVALID_CHARS, a single bad byte becomes U+FFFD and decoding resumes at the next
    // byte.
    size_t n = page == Page::Gbk ? DecodeGbk(in, &cp) : DecodeUtf8(in, &cp);
    if (n == 0) {
      if (flags & MB_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      cp = kReplacement;
      n = 1;
    }
    out += static_cast<wchar_t>(cp);
    in.remove_prefix(n);
  }
  return Deliver(out.data(), out.size(), dst, dst_chars);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_chars, LPSTR dst,
                        int dst_bytes, LPCSTR default_char, LPBOOL used_default) {
  Page page = PageOf(code_page);
  if (page == Page::Unknown || src == nullptr || src_chars == 0 || src_chars < -1 ||
      dst_bytes < 0 || (dst_bytes > 0 && dst == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (page == Page::Utf8) {
    // UTF-8 can encode every code point, so a default character or used flag is rejected.
    if (default_char != nullptr || used_default != nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if ((flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
  }
  size_t len = src_chars == -1 ? std::wcslen(src) + 1 : static_cast<size_t>(src_chars);
  std::string fallback = "?";
  if (default_char != nullptr) {
    // The default character is one character of the code page.
    std::string_view d(default_char, std::strlen(default_char));
    char32_t cp;
    // Only the first GBK character of default_char is kept, so "AB" falls back to "A". A string
    // whose first bytes do not decode is rejected.
    size_t n = d.empty() ? 0 : DecodeGbk(d, &cp);
    if (n == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    fallback.assign(default_char, n);
  }
  bool used = false;
  std::string out;
  out.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    char32_t cp = static_cast<char32_t>(src[i]);
    // A high surrogate followed by a low one is joined, so D83D DE00 becomes 0x1F600. An unpaired
    // surrogate is passed to the encoder unchanged.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < len) {
      char32_t low = static_cast<char32_t>(src[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (page == Page::Utf8) {
      if (!EncodeUtf8(cp, out)) {
        if (flags & WC_ERR_INVALID_CHARS) {
          SetLastError(ERROR_NO_UNICODE_TRANSLATION);
          return 0;
        }
        EncodeUtf8(kReplacement, out);
      }
    } else if (!EncodeGbk(cp, out)) {
      out += fallback;
      used = true;
    }
  }
  int result = Deliver(out.data(), out.size(), dst, dst_bytes);
  // The used flag is reported even when delivery fails.
  if (used_default != nullptr) *used_default = used ? TRUE : FALSE;
  return result;
}

}  // extern "C"
