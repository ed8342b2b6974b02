#pragma once
// The updater's two tables of games: the installed ones ("version.xml" in the
// updater's folder) and the offered ones (the update description downloaded
// into "Download\update.xml"), and the four-number versions they compare.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TiXmlDocument;

// Parses `size` bytes of table text (no terminator needed) into doc. The
// tables are GBK: the text is parsed as single-byte legacy text whatever its
// declaration says, from a copy padded past its end, so nothing beyond the
// text is ever read. False on a parse error.
bool ParseTableText(const char* text, size_t size, TiXmlDocument& doc);

// "%d%c" read with exactly one item: an integer, optionally after white
// space, with nothing after it. Anything else, including a number out of the
// 32-bit range, gives 0.
int32_t ParseWholeNumber(const char* text);

struct FourPartVersion {
  int32_t part[4] = {-1, -1, -1, -1};

  // Splits at every '.'; with exactly four parts, sets all four (each by
  // ParseWholeNumber) and returns true; otherwise leaves them and returns false.
  bool Parse(const std::string& text);
};

struct LocalGameEntry {
  std::string name;
  std::string exe;
  std::string version;
};

struct UpdateGameEntry {
  std::string name;
  bool required = false;
  std::string exe;
  std::string version;
  std::string incrementUrl;
  std::string fullUrl;
  uint8_t useIncrement = 0;  // the next download takes the increment package
  uint8_t lastStep = 0;      // the next install completes this game
  // What the packages must be, when the description says so: the hex
  // SHA-256 of each ("incrementSha256", "fullSha256"), empty when not given.
  std::string incrementSha256;
  std::string fullSha256;
};

// A table keyed by game name that keeps document order.
template <class Entry>
class GameTable {
 public:
  Entry* Find(const std::string& name) {
    for (auto& e : entries_) {
      if (e.name == name) return &e;
    }
    return nullptr;
  }
  const Entry* Find(const std::string& name) const { return const_cast<GameTable*>(this)->Find(name); }
  // The entry of that name, created at the end when missing.
  Entry& Set(const std::string& name) {
    if (Entry* e = Find(name)) return *e;
    entries_.push_back(Entry{});
    entries_.back().name = name;
    return entries_.back();
  }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

class UpdateConfig {
 public:
  // Largest XML file read; anything bigger is refused.
  static constexpr size_t kMaxXmlBytes = 1024 * 1024;

  // Reads "version.xml". False when the file cannot be read or parsed, lacks
  // the Version element or one of its three attributes (stored values then
  // stay), or has no Game element. Games lacking an attribute are skipped.
  bool ReadVersionFile(const std::string& path);
  // Reads the update description; same rules, with the Update element's two
  // attributes and the six attributes of each Game (plus the optional
  // digests "incrementSha256" and "fullSha256").
  bool ReadUpdateFile(const std::string& path);
  // Writes "version.xml" from the local table (to a temporary file renamed
  // over the old one, so a crash never leaves half a table).
  bool WriteVersionFile(const std::string& path) const;
  // Records an installed game (its name, exe and version as offered) and
  // writes "version.xml".
  bool RecordInstalled(const UpdateGameEntry& game, const std::string& path);

  int32_t versionCount = 0;
  std::string versionUrl;
  std::string ad;
  GameTable<LocalGameEntry> localGames;
  int32_t updateCount = 0;
  std::string updateUrl;
  GameTable<UpdateGameEntry> updateGames;
};
