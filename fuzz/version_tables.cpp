// Fuzz target: the updater's XML tables: a file read both as the installed
// games' table ("version.xml") and as the downloaded update description,
// and the versions in them parsed. A table of installed games that reads is
// written again and must read back as the same games, address and
// advertisement.

#include <string>

#include "fuzz_check.h"
#include "input_file.h"
#include "version_tables.h"

namespace {

void Versions(const std::string& text) {
  FourPartVersion version;
  if (version.Parse(text)) {
    for (int32_t part : version.part) FUZZ_CHECK(part == 0 || ParseWholeNumber(std::to_string(part).c_str()) == part);
  }
}

bool SameLocal(const UpdateConfig& a, const UpdateConfig& b) {
  if (a.versionUrl != b.versionUrl || a.ad != b.ad || a.localGames.size() != b.localGames.size()) return false;
  auto it = b.localGames.begin();
  for (const LocalGameEntry& e : a.localGames) {
    if (e.name != it->name || e.exe != it->exe || e.version != it->version) return false;
    ++it;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_input::WriteInput("tables.xml", data, size);
  UpdateConfig update;
  if (update.ReadUpdateFile(path)) {
    for (const UpdateGameEntry& game : update.updateGames) Versions(game.version);
  }
  UpdateConfig local;
  // A table whose every game lacks an attribute reads as no games; the
  // updater writes the table only to record a game, never empty.
  if (!local.ReadVersionFile(path) || local.localGames.empty()) return 0;
  for (const LocalGameEntry& game : local.localGames) Versions(game.version);
  const std::string copy = fuzz_input::Folder().WinPath() + "version.xml";
  FUZZ_CHECK(local.WriteVersionFile(copy));
  UpdateConfig again;
  FUZZ_CHECK(again.ReadVersionFile(copy));
  FUZZ_CHECK(SameLocal(local, again));
  return 0;
}
