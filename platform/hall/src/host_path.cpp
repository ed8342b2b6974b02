#include "host_path.h"

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "standin_state.h"

namespace hall::detail {

std::string ConvertText(const char* from, const char* to, const std::string& in, bool* clean) {
  std::string out;
  if (clean != nullptr) *clean = true;
  if (in.empty()) return out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (clean != nullptr) *clean = false;
    return in;
  }
  std::vector<char> buffer(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer.data(), buffer.size() - dstLeft);
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // An invalid or incomplete sequence, or a character the target lacks:
    // one '?' for the byte, then go on after it.
    out += '?';
    if (clean != nullptr) *clean = false;
    ++src;
    --srcLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* dst = buffer.data();
  size_t dstLeft = buffer.size();
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer.data(), buffer.size() - dstLeft);
  iconv_close(cd);
  return out;
}

std::string HostPathUtf8(const std::string& utf8WinPath) {
  std::string host = utf8WinPath;
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return host;
}

std::string HostPath(const std::string& gbkWinPath) {
  return HostPathUtf8(ConvertText("CP936", "UTF-8", gbkWinPath));
}

std::string WinPath(const std::string& hostPath) {
  std::string win = ConvertText("UTF-8", "CP936", hostPath);
  for (char& c : win) {
    if (c == '/') c = '\\';
  }
  return win;
}

std::string ProgramFolder() {
  std::string overridden = standin::hall::detail::WorkingDirectory();
  if (!overridden.empty()) return overridden;
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "\\";
  std::string exe(buffer.data(), static_cast<size_t>(n));
  exe.erase(exe.find_last_of('/') + 1);
  return WinPath(exe);
}

}  // namespace hall::detail
