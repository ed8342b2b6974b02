#include "host_path.h"

#include <windows.h>

#include <optional>
#include <string_view>
#include <vector>

#include "standin/detail/paths.h"
#include "standin_state.h"

namespace hall::detail {

namespace {

// GBK to UTF-8 a character at a time, each one that does not convert
// becoming '?'.
std::string GbkToUtf8ByCharacter(const std::string& in, bool* clean) {
  std::string out;
  out.reserve(in.size() * 3 / 2);
  bool ok = true;
  std::string_view rest(in);
  while (!rest.empty()) {
    char32_t cp = 0;
    size_t n = standin::detail::DecodeGbk(rest, &cp);
    if (n == 0 || !standin::detail::EncodeUtf8(cp, out)) {
      out += '?';
      ok = false;
      n = n == 0 ? 1 : n;
    }
    rest.remove_prefix(n);
  }
  if (clean != nullptr) *clean = ok;
  return out;
}

}  // namespace

// Text that converts whole goes through the kernel stand-in's conversion in
// one call; only text with a character that does not is taken one character
// at a time.
std::string GbkToUtf8(const std::string& gbk, bool* clean) {
  if (std::optional<std::string> whole = standin::detail::GbkToUtf8(gbk)) {
    if (clean != nullptr) *clean = true;
    return std::move(*whole);
  }
  return GbkToUtf8ByCharacter(gbk, clean);
}

bool Utf8ToGbkInPlace(std::string& text) { return standin::detail::Utf8ToGbkInPlace(text); }

std::string HostPath(const std::string& gbkWinPath) {
  return standin::detail::HostPath(gbkWinPath).value_or(std::string());
}

std::string HostPathUtf8(const std::string& utf8WinPath) {
  auto gbk = standin::detail::Utf8ToGbk(utf8WinPath);
  return gbk ? HostPath(*gbk) : std::string();
}

std::string HostPathAsNamed(const std::string& gbkWinPath) {
  return standin::detail::HostPathAsNamed(gbkWinPath).value_or(std::string());
}

std::string HostPathUtf8AsNamed(const std::string& utf8WinPath) {
  auto gbk = standin::detail::Utf8ToGbk(utf8WinPath);
  return gbk ? HostPathAsNamed(*gbk) : std::string();
}

std::string ProgramFolder() {
  std::string overridden = standin::hall::detail::WorkingDirectory();
  if (!overridden.empty()) return overridden;
  std::vector<char> path(4096);
  DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::string folder(path.data(), n < path.size() ? n : 0);
  folder.erase(folder.find_last_of('\\') + 1);
  return folder;
}

}  // namespace hall::detail
