/*
 * Reads and writes the updater's two XML game tables through TinyXML, with the Windows file API
 * beneath. ReadVersionFile and ReadUpdateFile each load a size-bounded file, parse it from a
 * padded copy and fill UpdateConfig's tables by game name in document order. RecordInstalled
 * updates the local table and WriteVersionFile rewrites "version.xml" by renaming a flushed
 * temporary file over it. Numeric attributes go through ParseWholeNumber, so malformed ones become
 * 0.
 */
#include "version_tables.h"

#include <tinyxml.h>
#include <windows.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// Reads a whole file through the file API (Windows-form path), refusing files
// over the limit.
bool ReadSmallFile(const std::string& path, size_t limit, std::string& out) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD size = GetFileSize(h, &high);
  // Sizes needing the high word, or above the limit, are refused; with kMaxXmlBytes a 1048577-byte
  // file fails.
  bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= limit;
  if (ok) {
    out.assign(size, '\0');
    DWORD got = 0;
    // An empty file skips ReadFile and yields an empty string; a short read counts as failure.
    ok = size == 0 || (ReadFile(h, out.data(), size, &got, nullptr) && got == size);
  }
  CloseHandle(h);
  return ok;
}

bool LoadXml(const std::string& path, TiXmlDocument& doc) {
  std::string text;
  if (!ReadSmallFile(path, UpdateConfig::kMaxXmlBytes, text)) return false;
  return ParseTableText(text.data(), text.size(), doc);
}

// Writes bytes to a temporary file beside path and renames it over path.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".new";
  HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The old file is replaced only after every byte is written and flushed.
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size() && FlushFileBuffers(h);
  CloseHandle(h);
  if (ok) ok = MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  // On any failure the temporary file is removed and the file at path stays as it was.
  if (!ok) DeleteFileA(temp.c_str());
  return ok;
}

}  // namespace

bool ParseTableText(const char* text, size_t size, TiXmlDocument& doc) {
  // The parser looks a few bytes ahead of where it stands (a multi-byte
  // character's length, an entity): zeros past the end keep that inside.
  constexpr size_t kPadding = 16;
  // Zero-filled, so the copy is terminated and readable even when size is 0.
  std::vector<char> padded(size + kPadding, '\0');
  if (size != 0) std::memcpy(padded.data(), text, size);
  doc.Parse(padded.data(), nullptr, TIXML_ENCODING_LEGACY);
  return !doc.Error();
}

int32_t ParseWholeNumber(const char* text) {
  // A null attribute reads as 0, like malformed text.
  if (!text) return 0;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  int64_t value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    value = value * 10 + (*p - '0');
    // Stops once the magnitude passes 2147483648, the largest a negative int32 needs, which also
    // keeps value from overflowing on long digit runs.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) return 0;
    ++p;
  }
  // Anything left after the digits gives 0: " 12" reads 12, but "12 " and "12a" read 0.
  if (*p != '\0') return 0;
  if (negative) value = -value;
  // Only the magnitude 2147483648 reaches here out of range: "-2147483648" gives INT32_MIN,
  // "2147483648" gives 0.
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  return static_cast<int32_t>(value);
}

bool FourPartVersion::Parse(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    // With npos the rest of the text is taken: "1..3.4" gives four parts, the empty second reading
    // as 0, and "1.2.3." gives an empty fourth.
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // Three or five parts leave part as it was.
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i) part[i] = ParseWholeNumber(parts[i].c_str());
  return true;
}

bool UpdateConfig::ReadVersionFile(const std::string& path) {
  TiXmlDocument doc;
  if (!LoadXml(path, doc)) return false;
  TiXmlElement* root = doc.FirstChildElement("Version");
  if (!root) return false;
  const char* count = root->Attribute("count");
  const char* url = root->Attribute("url");
  const char* adText = root->Attribute("ad");
  if (!count || !url || !adText) return false;
  // A non-numeric count is stored as 0.
  versionCount = ParseWholeNumber(count);
  versionUrl = url;
  ad = adText;
  TiXmlElement* game = root->FirstChildElement("Game");
  // Fails without a Game element even though count, url and ad are already stored.
  if (!game) return false;
  for (; game; game = game->NextSiblingElement("Game")) {
    const char* name = game->Attribute("name");
    const char* exe = game->Attribute("exe");
    const char* version = game->Attribute("version");
    // A repeated name updates the earlier entry in place, so the last Game of that name wins and
    // order follows its first appearance.
    if (!name || !exe || !version) continue;
    LocalGameEntry& e = localGames.Set(name);
    e.exe = exe;
    e.version = version;
  }
  return true;
}

bool UpdateConfig::ReadUpdateFile(const std::string& path) {
  TiXmlDocument doc;
  if (!LoadXml(path, doc)) return false;
  TiXmlElement* root = doc.FirstChildElement("Update");
  if (!root) return false;
  const char* count = root->Attribute("count");
  const char* url = root->Attribute("url");
  if (!count || !url) return false;
  updateCount = ParseWholeNumber(count);
  updateUrl = url;
  TiXmlElement* game = root->FirstChildElement("Game");
  if (!game) return false;
  for (; game; game = game->NextSiblingElement("Game")) {
    const char* name = game->Attribute("name");
    const char* required = game->Attribute("required");
    const char* version = game->Attribute("version");
    const char* increment = game->Attribute("increment");
    const char* full = game->Attribute("full");
    const char* exe = game->Attribute("exe");
    if (!name || !required || !version || !increment || !full || !exe) continue;
    UpdateGameEntry& e = updateGames.Set(name);
    e.required = ParseWholeNumber(required) != 0;
    e.version = version;
    e.incrementUrl = updateUrl + "/" + increment;
    e.fullUrl = updateUrl + "/" + full;
    e.exe = exe;
    // The two run flags start cleared for every game read, including one overwriting an earlier
    // entry.
    e.useIncrement = 0;
    e.lastStep = 0;
    const char* increment_digest = game->Attribute("incrementSha256");
    const char* full_digest = game->Attribute("fullSha256");
    // A missing digest is stored empty.
    e.incrementSha256 = increment_digest ? increment_digest : "";
    e.fullSha256 = full_digest ? full_digest : "";
  }
  return true;
}

bool UpdateConfig::WriteVersionFile(const std::string& path) const {
  TiXmlDocument doc;
  // TinyXML's document takes ownership of every linked node and deletes them with itself.
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "gb2312", ""));
  auto* root = new TiXmlElement("Version");
  // The count written is the table's real size, not the versionCount read.
  root->SetAttribute("count", std::to_string(localGames.size()).c_str());
  root->SetAttribute("url", versionUrl.c_str());
  root->SetAttribute("ad", ad.c_str());
  doc.LinkEndChild(root);
  for (const LocalGameEntry& e : localGames) {
    auto* game = new TiXmlElement("Game");
    game->SetAttribute("name", e.name.c_str());
    game->SetAttribute("exe", e.exe.c_str());
    game->SetAttribute("version", e.version.c_str());
    root->LinkEndChild(game);
  }
  // The file is laid out as a text-mode save on Windows writes it:
  // four-space indents and CR LF line ends.
  // (On the heap: GCC 12 takes the printer's short strings on the stack for
  // uninitialised when optimising.)
  auto printer = std::make_unique<TiXmlPrinter>();
  printer->SetIndent("    ");
  printer->SetLineBreak("\r\n");
  doc.Accept(printer.get());
  return ReplaceFile(path, printer->Str());
}

bool UpdateConfig::RecordInstalled(const UpdateGameEntry& game, const std::string& path) {
  // The in-memory table changes even when the write then fails; a new game goes at the end.
  LocalGameEntry& e = localGames.Set(game.name);
  e.exe = game.exe;
  e.version = game.version;
  return WriteVersionFile(path);
}
