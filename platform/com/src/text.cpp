// Text conversions at the edges of the COM stand-in, through the kernel
// part's code pages (GBK for the A functions, UTF-8 for the registry file).

#include <cstring>

#include "internal.h"
#include "win32/codepage.h"

namespace com_internal {

namespace {

std::wstring ToWide(UINT code_page, const char* text, size_t length) {
  if (length == 0) return std::wstring();
  int n = MultiByteToWideChar(code_page, 0, text, static_cast<int>(length), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text, static_cast<int>(length), out.data(), n);
  return out;
}

std::string FromWide(UINT code_page, const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  int n = WideCharToMultiByte(code_page, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(code_page, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

wchar_t Fold(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

}  // namespace

std::wstring AnsiToWide(const char* text, size_t length) { return ToWide(CP_ACP, text, length); }
std::wstring AnsiToWide(const std::string& text) { return AnsiToWide(text.data(), text.size()); }
std::string WideToAnsi(const wchar_t* text, size_t length) { return FromWide(CP_ACP, text, length); }
std::string WideToAnsi(const std::wstring& text) { return WideToAnsi(text.data(), text.size()); }
std::string WideToUtf8(const std::wstring& text) { return FromWide(CP_UTF8, text.data(), text.size()); }
std::wstring Utf8ToWide(const std::string& text) { return ToWide(CP_UTF8, text.data(), text.size()); }

bool NameEquals(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool NameLess(const std::wstring& a, const std::wstring& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    wchar_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace com_internal
