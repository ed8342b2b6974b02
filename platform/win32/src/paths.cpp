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

namespace {

// DecodeUtf8's work, inlined into the whole-text conversion: one branch per
// sequence length, each checking its continuation bytes and its range.
inline bool Continues(unsigned char t) { return (t & 0xC0) == 0x80; }

inline size_t Utf8Char(std::string_view bytes, char32_t* code_point) {
  if (bytes.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char c = p[0];
  if (c < 0x80) {
    *code_point = c;
    return 1;
  }
  // 0x80-0xBF continue a sequence; 0xC0 and 0xC1 would start an overlong one.
  if (c < 0xC2) return 0;
  if (c < 0xE0) {
    if (bytes.size() < 2 || !Continues(p[1])) return 0;
    *code_point = static_cast<char32_t>((c & 0x1F) << 6 | (p[1] & 0x3F));
    return 2;
  }
  if (c < 0xF0) {
    if (bytes.size() < 3 || !Continues(p[1]) || !Continues(p[2])) return 0;
    char32_t cp = static_cast<char32_t>((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *code_point = cp;
    return 3;
  }
  if (c < 0xF8) {
    if (bytes.size() < 4 || !Continues(p[1]) || !Continues(p[2]) || !Continues(p[3])) return 0;
    char32_t cp = static_cast<char32_t>((c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 |
                                        (p[3] & 0x3F));
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    *code_point = cp;
    return 4;
  }
  return 0;
}

}  // namespace

size_t DecodeUtf8(std::string_view bytes, char32_t* code_point) { return Utf8Char(bytes, code_point); }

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

// The whole-text conversions copy ASCII (the same bytes in either encoding)
// straight through and look every other character up one at a time.

std::optional<std::string> GbkToUtf8(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  while (!gbk.empty()) {
    size_t ascii = 0;
    while (ascii < gbk.size() && static_cast<unsigned char>(gbk[ascii]) < 0x80) ++ascii;
    out.append(gbk.data(), ascii);
    gbk.remove_prefix(ascii);
    if (gbk.empty()) break;
    char32_t cp;
    size_t n = DecodeGbk(gbk, &cp);
    if (n == 0 || !EncodeUtf8(cp, out)) return std::nullopt;
    gbk.remove_prefix(n);
  }
  return out;
}

namespace {

struct GbkBytes {
  size_t written;
  bool clean;
};

// The loop of both conversions from UTF-8 to GBK: writes the GBK form of the
// text to `out`, which may be the text's own bytes (no character takes more
// bytes in GBK than in UTF-8, and each is read before its bytes are written).
// What does not convert (a byte that starts no character, a character GBK
// lacks) ends the loop when `stop`, else becomes one '?'.
GbkBytes Utf8ToGbkBytes(std::string_view utf8, char* out, bool stop) {
  const GbkTables& tables = GbkTables::Get();
  char* end = out;
  bool clean = true;
  while (!utf8.empty()) {
    unsigned char c = static_cast<unsigned char>(utf8[0]);
    if (c < 0x80) {
      *end++ = static_cast<char>(c);
      utf8.remove_prefix(1);
      continue;
    }
    // Most of Chinese text: three bytes to a double-byte GBK character (GBK
    // has no surrogates; anything else takes the general way below).
    if ((c & 0xF0) == 0xE0 && utf8.size() >= 3) {
      unsigned b1 = static_cast<unsigned char>(utf8[1]), b2 = static_cast<unsigned char>(utf8[2]);
      if (Continues(b1) && Continues(b2)) {
        char32_t cp = (c & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
        uint16_t v = cp >= 0x800 ? tables.Encode(cp) : 0;
        if (v >= 0x100) {
          end[0] = static_cast<char>(v >> 8);
          end[1] = static_cast<char>(v & 0xFF);
          end += 2;
          utf8.remove_prefix(3);
          continue;
        }
      }
    }
    char32_t cp;
    size_t n = Utf8Char(utf8, &cp);
    uint16_t v = n == 0 ? 0 : tables.Encode(cp);
    if (v == 0) {
      clean = false;
      if (stop) break;
      *end++ = '?';
      utf8.remove_prefix(n == 0 ? 1 : n);
      continue;
    }
    if (v >= 0x100) *end++ = static_cast<char>(v >> 8);
    *end++ = static_cast<char>(v & 0xFF);
    utf8.remove_prefix(n);
  }
  return {static_cast<size_t>(end - out), clean};
}

}  // namespace

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
  std::string out(utf8.size(), '\0');
  GbkBytes done = Utf8ToGbkBytes(utf8, out.data(), true);
  if (!done.clean) return std::nullopt;
  out.resize(done.written);
  return out;
}

bool Utf8ToGbkInPlace(std::string& text) {
  GbkBytes done = Utf8ToGbkBytes(text, text.data(), false);
  text.resize(done.written);
  return done.clean;
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

std::optional<std::string> HostPathAsNamed(std::string_view windows_path) {
  std::optional<std::string> utf8 = GbkToUtf8(windows_path);
  if (!utf8) return std::nullopt;
  std::string path = std::move(*utf8);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.erase(0, 2);
  }
  return path;
}

std::optional<std::string> HostPath(std::string_view windows_path) {
  std::optional<std::string> path = HostPathAsNamed(windows_path);
  if (!path || path->empty() || Exists(*path)) return path;
  return ResolveNoCase(*path);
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
