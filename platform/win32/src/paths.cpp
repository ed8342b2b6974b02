// GBK and UTF-8 text, and the mapping between Windows-form and host paths.

#include "standin/detail/paths.h"

#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel_util.h"

namespace standin::detail {

namespace {

// GBK decoding and encoding tables, built once from the C library's GBK
// converter (iconv). Every double-byte pair is tried, so both directions
// agree exactly with it and no byte sequence reaches iconv afterwards.
class GbkTables {
 public:
  static const GbkTables& Get() {
    static const GbkTables* tables = new GbkTables();  // lives until exit
    return *tables;
  }

  // Code point of a single byte, or 0 when it is not a character by itself.
  char32_t Single(unsigned char c) const { return single_[c]; }
  // Code point of a double-byte pair, or 0 when it is not a character.
  char32_t Double(unsigned char lead, unsigned char trail) const {
    if (!IsGbkLeadByte(lead) || trail < 0x40 || trail > 0xFE) return 0;
    return double_[(lead - 0x81) * kTrails + (trail - 0x40)];
  }
  // GBK bytes of a code point (0 when GBK lacks it; NUL is handled by the
  // caller). Values below 0x100 are single bytes.
  uint16_t Encode(char32_t cp) const { return cp < encode_.size() ? encode_[cp] : 0; }

 private:
  static constexpr int kTrails = 0xFE - 0x40 + 1;

  GbkTables() : double_((0xFE - 0x81 + 1) * kTrails, 0), encode_(0x10000, 0) {
    for (int c = 0; c < 0x80; ++c) single_[c] = static_cast<char32_t>(c);
    iconv_t cd = iconv_open("UTF-32LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;  // ASCII only
    auto convert = [cd](const unsigned char* in, size_t len) -> char32_t {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char inbuf[2] = {static_cast<char>(in[0]), len > 1 ? static_cast<char>(in[1]) : '\0'};
      unsigned char outbuf[8];
      char* ip = inbuf;
      char* op = reinterpret_cast<char*>(outbuf);
      size_t il = len, ol = sizeof(outbuf);
      if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 4) return 0;
      return static_cast<char32_t>(outbuf[0] | (outbuf[1] << 8) | (outbuf[2] << 16) |
                                   (static_cast<uint32_t>(outbuf[3]) << 24));
    };
    for (int c = 0x80; c < 0x100; ++c) {
      unsigned char b = static_cast<unsigned char>(c);
      single_[c] = convert(&b, 1);
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        char32_t cp = convert(pair, 2);
        double_[(lead - 0x81) * kTrails + (trail - 0x40)] = cp;
        if (cp != 0 && cp < encode_.size() && encode_[cp] == 0) {
          encode_[cp] = static_cast<uint16_t>((lead << 8) | trail);
        }
      }
    }
    for (int c = 0xFF; c >= 1; --c) {
      if (single_[c] != 0 && single_[c] < encode_.size()) encode_[single_[c]] = static_cast<uint16_t>(c);
    }
    iconv_close(cd);
  }

  char32_t single_[256] = {};
  std::vector<char32_t> double_;
  std::vector<uint16_t> encode_;
};

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` ignoring ASCII case; the
// smallest such name when several do, so the choice is stable.
std::optional<std::string> FindNoCase(const std::string& folder, const std::string& name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = readdir(dir.get())) {
    std::string_view entry = e->d_name;
    if (SameNameNoCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  return best;
}

std::string ResolveNoCase(const std::string& path) {
  bool absolute = !path.empty() && path[0] == '/';
  bool trailing = path.size() > 1 && path.back() == '/';
  std::string result = absolute ? "/" : "";
  bool missing = false;  // once a folder is missing, later names are kept as given
  size_t pos = 0;
  bool first = true;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    std::string folder = result;
    std::string next = result;
    if (!first && !(absolute && next == "/")) next += '/';
    first = false;
    if (!missing && part != "." && part != ".." && !Exists(next + part)) {
      std::optional<std::string> found = FindNoCase(folder, part);
      if (found) {
        part = *found;
      } else {
        missing = true;
      }
    }
    result = next + part;
  }
  if (trailing && !result.empty() && result.back() != '/') result += '/';
  return result;
}

}  // namespace

size_t DecodeGbk(std::string_view bytes, char32_t* code_point) {
  if (bytes.empty()) return 0;
  const GbkTables& t = GbkTables::Get();
  unsigned char c = static_cast<unsigned char>(bytes[0]);
  if (c == 0) {
    *code_point = 0;
    return 1;
  }
  if (char32_t cp = t.Single(c)) {
    *code_point = cp;
    return 1;
  }
  if (bytes.size() < 2) return 0;
  char32_t cp = t.Double(c, static_cast<unsigned char>(bytes[1]));
  if (cp == 0) return 0;
  *code_point = cp;
  return 2;
}

bool EncodeGbk(char32_t code_point, std::string& out) {
  if (code_point == 0) {
    out += '\0';
    return true;
  }
  uint16_t v = GbkTables::Get().Encode(code_point);
  if (v == 0) return false;
  if (v >= 0x100) out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
  return true;
}

size_t DecodeUtf8(std::string_view bytes, char32_t* code_point) {
  if (bytes.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(bytes[0]);
  if (c < 0x80) {
    *code_point = c;
    return 1;
  }
  size_t len;
  char32_t cp;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    unsigned char t = static_cast<unsigned char>(bytes[i]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *code_point = cp;
  return len;
}

bool EncodeUtf8(char32_t cp, std::string& out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return true;
}

std::optional<std::string> GbkToUtf8(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  while (!gbk.empty()) {
    char32_t cp;
    size_t n = DecodeGbk(gbk, &cp);
    if (n == 0 || !EncodeUtf8(cp, out)) return std::nullopt;
    gbk.remove_prefix(n);
  }
  return out;
}

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t cp;
    size_t n = DecodeUtf8(utf8, &cp);
    if (n == 0 || !EncodeGbk(cp, out)) return std::nullopt;
    utf8.remove_prefix(n);
  }
  return out;
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

std::optional<std::string> HostPath(std::string_view windows_path) {
  std::optional<std::string> utf8 = GbkToUtf8(windows_path);
  if (!utf8) return std::nullopt;
  std::string path = std::move(*utf8);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.erase(0, 2);
  }
  if (path.empty() || Exists(path)) return path;
  return ResolveNoCase(path);
}

std::optional<std::string> WindowsPath(std::string_view host_path) {
  std::optional<std::string> gbk = Utf8ToGbk(host_path);
  if (!gbk) return std::nullopt;
  // Only a single byte 0x2F is a separator; GBK trail bytes are never 0x2F.
  std::replace(gbk->begin(), gbk->end(), '/', '\\');
  return gbk;
}

std::string ProgramPath() { return ReadLink("/proc/self/exe"); }

std::string ProgramFolder() {
  std::string path = ProgramPath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace standin::detail
