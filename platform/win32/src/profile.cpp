// Ini files, read and written whole on every call.

#include "win32/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kernel_util.h"
#include "standin/detail/paths.h"
#include "win32/handle.h"
#include "win32/winerror.h"

namespace {

using standin::detail::IsGbkLeadByte;

// Serializes every read-modify-write of any ini file within this process; it does not guard
// against other processes.
std::mutex& ProfileLock() {
  static auto* lock = new std::mutex();  // lives until exit
  return *lock;
}

// The same six bytes as isspace in the C locale, with no locale lookup.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Equality ignoring the case of ASCII letters; the two bytes of a GBK
// character are compared exactly (a trail byte may be an ASCII letter).
bool SameText(std::string_view a, std::string_view b) {
  // ASCII case folding never changes length, so different sizes cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // A lead byte at the very end has no trail byte and is compared as a single byte.
    if (IsGbkLeadByte(x) && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// Position of the first `c` that is not the trail byte of a GBK character.
size_t FindGbk(std::string_view s, char c) {
  // Skipping trail bytes means a ']' that completes a GBK character is never taken as the
  // delimiter.
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      ++i;
    } else if (s[i] == c) {
      return i;
    }
  }
  return std::string_view::npos;
}

// One line of the file as the profile functions see it.
struct Line {
  std::string text;      // the line as stored (without its line break)
  bool header = false;   // "[name]"
  bool entry = false;    // "key=value" (or a bare key) inside a section
  std::string name;      // section name (header) or key (entry)
  std::string value;     // entry value, blanks and quotes removed
};

// Lines before the first header are kept as text but never become entries.
Line ParseLine(std::string text, bool in_section) {
  Line line;
  line.text = std::move(text);
  std::string t = Trim(line.text);
  // Headers are recognized anywhere, including before any section.
  if (!t.empty() && t[0] == '[') {
    line.header = true;
    std::string_view inner = std::string_view(t).substr(1);
    size_t close = FindGbk(inner, ']');
    // A name that ends in a GBK lead byte is written "[name]": its ']' then
    // reads as a trail byte, yet ends the name when it ends the line.
    if (close == std::string_view::npos && !inner.empty() && inner.back() == ']') close = inner.size() - 1;
    // Text after ']' is ignored, and with no ']' at all the rest of the line is the name, so "[
    // main" gives "main".
    line.name = Trim(inner.substr(0, close));
  } else if (in_section && !t.empty() && t[0] != ';') {
    line.entry = true;
    size_t eq = t.find('=');  // '=' is never a GBK trail byte
    // A line with no '=' is a key with an empty value.
    line.name = Trim(std::string_view(t).substr(0, eq));
    if (eq != std::string::npos) {
      line.value = Trim(std::string_view(t).substr(eq + 1));
      // One pair of matching outer quotes is stripped, so 'a b' gives a b, while a lone 'a stays
      // as it is.
      if (line.value.size() >= 2 && (line.value[0] == '"' || line.value[0] == '\'') &&
          line.value.back() == line.value[0]) {
        line.value = line.value.substr(1, line.value.size() - 2);
      }
    }
  }
  return line;
}

class Profile {
 public:
  // Reads `host`; a missing file is an empty profile.
  explicit Profile(const std::string& host) {
    // Read in binary, so CR is removed by hand below and the bytes are otherwise kept.
    std::ifstream in(host, std::ios::binary);
    exists_ = static_cast<bool>(in);
    std::string line;
    bool in_section = false;
    while (std::getline(in, line)) {
      // Accepts both LF and CRLF line ends.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(ParseLine(line, in_section));
      // After the first header, every later line is inside some section.
      if (lines_.back().header) in_section = true;
    }
  }

  bool exists() const { return exists_; }

  // The first section of that name: [header, end) line indexes.
  std::optional<std::pair<size_t, size_t>> Section(std::string_view name) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
      // Only the first section of a name is used; keys in a later duplicate are invisible to
      // lookups and writes.
      if (lines_[i].header && SameText(lines_[i].name, name)) {
        // A section runs to the next header or to the end of the file.
        size_t end = i + 1;
        while (end < lines_.size() && !lines_[end].header) ++end;
        return std::make_pair(i, end);
      }
    }
    return std::nullopt;
  }

  std::optional<size_t> Key(std::pair<size_t, size_t> section, std::string_view key) const {
    for (size_t i = section.first + 1; i < section.second; ++i) {
      // The first matching key wins.
      if (lines_[i].entry && SameText(lines_[i].name, key)) return i;
    }
    return std::nullopt;
  }

  std::vector<std::string> SectionNames() const {
    std::vector<std::string> names;
    for (const Line& l : lines_) {
      // Duplicate names, compared as lookups compare them, are listed once, in their first
      // spelling.
      if (l.header && std::none_of(names.begin(), names.end(),
                                   [&](const std::string& n) { return SameText(n, l.name); })) {
        names.push_back(l.name);
      }
    }
    return names;
  }

  std::vector<std::string> KeyNames(std::pair<size_t, size_t> section) const {
    std::vector<std::string> names;
    for (size_t i = section.first + 1; i < section.second; ++i) {
      if (lines_[i].entry && std::none_of(names.begin(), names.end(), [&](const std::string& n) {
            return SameText(n, lines_[i].name);
          })) {
        names.push_back(lines_[i].name);
      }
    }
    return names;
  }

  const Line& line(size_t i) const { return lines_[i]; }

  void Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string text = std::string(key) + "=" + std::string(value);
    auto sec = Section(section);
    if (!sec) {
      // A missing section is appended at the end of the file, followed by the new entry.
      lines_.push_back(ParseLine(std::string("[").append(section).append("]"), true));
      lines_.push_back(ParseLine(text, true));
      return;
    }
    if (auto k = Key(*sec, key)) {
      // The whole line is replaced, so the old spacing, quoting and key spelling give way to the
      // caller's.
      lines_[*k] = ParseLine(text, true);
      return;
    }
    size_t at = sec->second;  // after the section's last non-blank line
    while (at > sec->first + 1 && Trim(lines_[at - 1].text).empty()) --at;
    // For example, with "a=1", a blank line and then "[next]", the new key goes after "a=1",
    // keeping the blank line before the next header.
    lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(at), ParseLine(text, true));
  }

  // True when something was removed.
  bool DeleteKey(std::string_view section, std::string_view key) {
    auto sec = Section(section);
    if (!sec) return false;
    auto k = Key(*sec, key);
    if (!k) return false;
    // Only the first matching key is removed.
    lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(*k));
    return true;
  }

  bool DeleteSection(std::string_view section) {
    auto sec = Section(section);
    if (!sec) return false;
    // Removes the header and every line up to the next header, including comments and blank lines.
    lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(sec->first),
                 lines_.begin() + static_cast<ptrdiff_t>(sec->second));
    return true;
  }

  // Writes the profile to a temporary file beside `host` and renames it over
  // `host`. Sets the last error on failure.
  bool Save(const std::string& host) const {
    std::string data;
    // Every line, including the last, is written with CRLF, whatever line ends the file had.
    for (const Line& l : lines_) data += l.text + "\r\n";
    // The pid in the name keeps processes from sharing a temporary file; ProfileLock covers
    // threads.
    std::string temp = host + ".tmp-" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      int err = errno;
      SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : standin::detail::ErrorFromErrno(err));
      return false;
    }
    struct stat st;
    // The existing file's permission bits carry over to the replacement; a new file gets 0666 less
    // the umask.
    if (stat(host.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = write(fd, data.data() + done, data.size() - done);
      // EINTR is retried. A zero or failed write ends the loop, and the size check below reports
      // it.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // The data is synced before the rename, so the name never points at a partly written file.
    bool ok = done == data.size() && fsync(fd) == 0;
    // errno is saved before close can change it.
    int err = errno;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp.c_str(), host.c_str()) != 0) {
      ok = false;
      err = errno;
    }
    if (!ok) {
      // On any failure the temporary file is removed and the original file is left as it was.
      unlink(temp.c_str());
      SetLastError(standin::detail::ErrorFromErrno(err));
    }
    return ok;
  }

 private:
  bool exists_ = false;
  std::vector<Line> lines_;
};

// Null, empty and unmappable names are all rejected.
std::optional<std::string> MapFile(LPCSTR file) {
  if (file == nullptr || *file == '\0') return std::nullopt;
  std::optional<std::string> host = standin::detail::HostPath(file);
  if (!host || host->empty()) return std::nullopt;
  return host;
}

DWORD CopyValue(const std::string& value, LPSTR buffer, DWORD size) {
  // Truncates to size-1 bytes plus a NUL and returns the bytes copied, without the NUL; for
  // example, "hello" into size 4 gives "hel" and 3.
  if (buffer == nullptr || size == 0) return 0;
  size_t n = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  std::string list;
  for (const std::string& n : names) list += n + '\0';
  // Each name is NUL-terminated and one more NUL ends the list; a and bc give "a\0bc\0", which
  // needs 6 bytes, and 5 is returned.
  if (list.size() + 1 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    // An empty list still ends in two NULs when there is room.
    if (list.empty() && size >= 2) buffer[1] = '\0';
    return static_cast<DWORD>(list.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  // When the list does not fit, size-2 bytes are copied and two NULs follow; size 5 with the list
  // above gives "a\0b\0\0" and returns 3.
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

// The value of section/key, or nullopt when the file, section or key is missing.
std::optional<std::string> Lookup(LPCSTR section, LPCSTR key, LPCSTR file) {
  // The whole file is read and parsed under the lock on every lookup.
  std::optional<std::string> host = MapFile(file);
  if (!host) return std::nullopt;
  std::lock_guard<std::mutex> g(ProfileLock());
  Profile profile(*host);
  auto sec = profile.Section(section);
  if (!sec) return std::nullopt;
  auto k = profile.Key(*sec, key);
  if (!k) return std::nullopt;
  return profile.line(*k).value;
}

}  // namespace

extern "C" {

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer,
                               DWORD size, LPCSTR file) {
  // A null section lists section names and a null key lists that section's keys; a missing file or
  // section gives an empty list.
  if (section == nullptr || key == nullptr) {
    std::vector<std::string> names;
    if (std::optional<std::string> host = MapFile(file)) {
      std::lock_guard<std::mutex> g(ProfileLock());
      Profile profile(*host);
      if (section == nullptr) {
        names = profile.SectionNames();
      } else if (auto sec = profile.Section(section)) {
        names = profile.KeyNames(*sec);
      }
    }
    return CopyList(names, buffer, size);
  }
  if (std::optional<std::string> value = Lookup(section, key, file)) {
    return CopyValue(*value, buffer, size);
  }
  // Trailing spaces of the default are dropped.
  std::string fallback = default_value ? default_value : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  return CopyValue(fallback, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(default_value);
  std::optional<std::string> value = Lookup(section, key, file);
  if (!value) return static_cast<UINT>(default_value);
  // Leading decimal digits are parsed, so "12abc" gives 12 and text with no number gives 0;
  // negative values wrap, so "-1" gives 0xFFFFFFFF.
  return static_cast<UINT>(static_cast<INT>(std::strtol(value->c_str(), nullptr, 10)));
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (section == nullptr) {
    // (null, null, null, file) asks to flush a cache; there is none.
    if (key == nullptr && value == nullptr) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::string> host = MapFile(file);
  if (!host) {
    // A null file is a bad parameter, while a file name that cannot be mapped is a bad name.
    SetLastError(file == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_NAME);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(ProfileLock());
  Profile profile(*host);
  if (key == nullptr) {
    // Deleting a missing section or key succeeds without rewriting the file.
    if (!profile.DeleteSection(section)) return TRUE;
  } else if (value == nullptr) {
    if (!profile.DeleteKey(section, key)) return TRUE;
  } else {
    profile.Set(section, key, value);
  }
  // Any change rewrites the whole file through Save.
  return profile.Save(*host) ? TRUE : FALSE;
}

}  // extern "C"
