#include "host_path.h"

#include <windows.h>

#include <string_view>
#include <vector>

#include "standin/detail/paths.h"
#include "standin_state.h"

namespace hall::detail {

namespace {

using Decoder = size_t (*)(std::string_view, char32_t*);
using Encoder = bool (*)(char32_t, std::string&);

std::string Convert(const std::string& in, Decoder decode, Encoder encode, bool* clean) {
  std::string out;
  out.reserve(in.size() * 3 / 2);
  bool ok = true;
  std::string_view rest(in);
  while (!rest.empty()) {
    char32_t cp = 0;
    size_t n = decode(rest, &cp);
    if (n == 0 || !encode(cp, out)) {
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

std::string GbkToUtf8(const std::string& gbk, bool* clean) {
  return Convert(gbk, standin::detail::DecodeGbk, standin::detail::EncodeUtf8, clean);
}

std::string Utf8ToGbk(const std::string& utf8, bool* clean) {
  return Convert(utf8, standin::detail::DecodeUtf8, standin::detail::EncodeGbk, clean);
}

std::string HostPath(const std::string& gbkWinPath) {
  return standin::detail::HostPath(gbkWinPath).value_or(std::string());
}

std::string HostPathUtf8(const std::string& utf8WinPath) {
  auto gbk = standin::detail::Utf8ToGbk(utf8WinPath);
  return gbk ? HostPath(*gbk) : std::string();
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
