// fuzz_seeds <folder>: writes every fuzz target's seeds into <folder>/<target>/,
// replacing what an earlier run left there.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "seeds/seeds.h"

namespace fuzz_seeds {
namespace {

namespace fs = std::filesystem;

// A function-local static is built on first use, so Registration objects constructed before main
// in any translation unit can insert into it; the map orders the targets by name for main's loop.
std::map<std::string, SeedWriter>& Writers() {
  static std::map<std::string, SeedWriter> writers;
  return writers;
}

class FolderSink : public SeedSink {
 public:
  explicit FolderSink(fs::path folder) : m_folder(std::move(folder)) {}
  using SeedSink::Write;
  void Write(const std::string& name, const std::string& bytes) override {
    std::ofstream out(m_folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The failed flag is sticky and is also set when the file could not be opened; the count still
    // goes up for a failed write.
    if (!out) m_failed = true;
    ++m_count;
  }
  bool failed() const { return m_failed; }
  int count() const { return m_count; }

 private:
  fs::path m_folder;
  bool m_failed = false;
  int m_count = 0;
};

}  // namespace

// A second registration under the same target name replaces the first writer.
Registration::Registration(const char* target, SeedWriter writer) { Writers()[target] = writer; }

}  // namespace fuzz_seeds

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  int status = 0;
  for (const auto& [target, writer] : fuzz_seeds::Writers()) {
    const fs::path folder = fs::path(argv[1]) / target;
    std::error_code ec;
    // Errors from removing and creating the folder are dropped into ec; a folder that could not be
    // made shows up as failed writes below.
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    fuzz_seeds::FolderSink sink(folder);
    writer(sink);
    std::printf("%s: %d seeds\n", target.c_str(), sink.count());
    // A target whose writes failed or that wrote no seed gives exit status 1, but the loop still
    // runs the remaining targets.
    if (sink.failed() || sink.count() == 0) status = 1;
  }
  return status;
}
