// Resources from ZIP packs: name matching, the newest pack first, passwords,
// damaged entries and the disk fallback, over packs the tests write.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "standin/win32.h"
#include "testing/temp_dir.h"
#include "zip_files.h"

namespace {

using coretest::CoreTest;
using hall::testing::TempDir;
using Entry = coretest::ZipEntry;
using coretest::MakeZip;

class ResourceTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // Relative names resolve against the program folder: disk files of
    // this test go into a folder of its own there.
    app_ = core_->Resource_MakePath(nullptr);
    disk_ = coretest::HostPath(app_) + "sprocade_resource_test_files";
    std::filesystem::remove_all(disk_);
  }
  void TearDown() override {
    std::filesystem::remove_all(disk_);
    CoreTest::TearDown();
  }

  // A pack in the test's temporary folder: its absolute Windows name.
  std::string Pack(const std::string& name, const std::vector<Entry>& entries, const char* password = nullptr) {
    std::filesystem::create_directories(std::filesystem::path(dir_.File(name)).parent_path());
    MakeZip(dir_.File(name), entries, password);
    return dir_.WinPath() + name;
  }

  // A file below the program folder, for the disk fallback of relative names.
  std::string DiskFile(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(disk_);
    std::ofstream(disk_ + "/" + name, std::ios::binary) << bytes;
    return "sprocade_resource_test_files\\" + name;
  }

  // Resource_Load as a string; "<null>" for no result.
  std::string Load(const std::string& name) {
    DWORD size = 0xDEAD;
    void* data = core_->Resource_Load(name.c_str(), &size);
    if (!data) return "<null>";
    std::string out(static_cast<const char*>(data), size);
    core_->Resource_Free(data);
    return out;
  }

  TempDir dir_;
  std::string app_;
  std::string disk_;
};

TEST_F(ResourceTest, PackEntriesServeRelativeNamesInAnyCaseAndSlash) {
  std::string pack = Pack("data/ui.zip", {{"Images/Button.png", "button bytes"},
                                         {"sounds\\click.wav", "click", false},
                                         {"empty.txt", ""},
                                         {"C:\\x.png", "never"},
                                         {"/abs.txt", "never"}});
  ASSERT_TRUE(core_->Resource_AttachPack(pack.c_str()));
  for (const char* name : {"images\\button.png", "IMAGES/BUTTON.PNG", "Images/Button.png"})
    EXPECT_EQ(Load(name), "button bytes") << name;
  EXPECT_EQ(Load("SOUNDS/Click.WAV"), "click");
  // A zero-length entry is an empty resource, not a failure.
  DWORD size = 7;
  void* empty = core_->Resource_Load("empty.txt", &size);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(size, 0u);
  core_->Resource_Free(empty);
  // Absolute names never look into the packs.
  EXPECT_EQ(Load("C:\\x.png"), "<null>");
  EXPECT_EQ(Load("/abs.txt"), "<null>");
  // Names not in the pack go to the disk, silently.
  core_->ReportError("before");
  EXPECT_EQ(Load(DiskFile("plain.txt", "on disk")), "on disk");
  EXPECT_EQ(Load("images\\none.png"), "<null>");
  EXPECT_STREQ(core_->System_GetLastError(), "before");
  // Loading without asking for the size works too.
  void* data = core_->Resource_Load("images/button.png");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data, "button bytes", 12), 0);
  core_->Resource_Free(data);
  core_->Resource_Free(nullptr);
}

TEST_F(ResourceTest, TheNewestPackWinsUntilRemoved) {
  std::string old_pack = Pack("old.zip", {{"a.txt", "old a"}, {"b.txt", "old b"}});
  std::string new_pack = Pack("new.zip", {{"A.TXT", "new a"}});
  ASSERT_TRUE(core_->Resource_AttachPack(old_pack.c_str()));
  ASSERT_TRUE(core_->Resource_AttachPack(new_pack.c_str()));
  DiskFile("a.txt", "disk a");
  EXPECT_EQ(Load("a.txt"), "new a");
  EXPECT_EQ(Load("b.txt"), "old b");
  EXPECT_EQ(Load("sprocade_resource_test_files/a.txt"), "disk a");

  // Removal goes by the name in any case; an unknown name changes nothing.
  core_->Resource_RemovePack((dir_.WinPath() + "NOPE.ZIP").c_str());
  EXPECT_EQ(Load("a.txt"), "new a");
  std::string upper = new_pack;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  core_->Resource_RemovePack(upper.c_str());
  EXPECT_EQ(Load("a.txt"), "old a");
  // Attached again it is the newest once more.
  ASSERT_TRUE(core_->Resource_AttachPack(new_pack.c_str()));
  EXPECT_EQ(Load("a.txt"), "new a");
  core_->Resource_RemoveAllPacks();
  EXPECT_EQ(Load("a.txt"), "<null>");
  EXPECT_EQ(Load("b.txt"), "<null>");

  // A pack whose file went away is passed over.
  ASSERT_TRUE(core_->Resource_AttachPack(old_pack.c_str()));
  ASSERT_TRUE(core_->Resource_AttachPack(new_pack.c_str()));
  std::filesystem::remove(dir_.File("new.zip"));
  EXPECT_EQ(Load("a.txt"), "old a");
}

TEST_F(ResourceTest, AttachingChecksNamePasswordAndArchive) {
  std::string pack = Pack("ui.zip", {{"a.txt", "a"}});
  dir_.Write("plain.zip", "not an archive");
  struct Case {
    const char* what;
    std::string name;
    const char* password;
    bool attached;
  } cases[] = {
      {"first time", pack, nullptr, true},
      {"the same pack in other case", dir_.WinPath() + "UI.ZIP", "x", false},
      {"the same pack with '/'", dir_.WinPath(false) + "/ui.zip", nullptr, false},
      {"no such file", dir_.WinPath() + "none.zip", nullptr, false},
      {"not a ZIP file", dir_.WinPath() + "plain.zip", nullptr, false},
      {"a name too long", dir_.WinPath() + std::string(300, 'z') + ".zip", nullptr, false},
      {"no name", "", nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(core_->Resource_AttachPack(c.name.empty() ? nullptr : c.name.c_str(), c.password), c.attached)
        << c.what;

  // Passwords of up to 63 characters.
  core_->Resource_RemoveAllPacks();
  std::string longest(63, 'p');
  EXPECT_FALSE(core_->Resource_AttachPack(pack.c_str(), (longest + "p").c_str()));
  EXPECT_EQ(Load("a.txt"), "<null>");
  std::string locked = Pack("locked.zip", {{"a.txt", "secret a"}}, longest.c_str());
  EXPECT_TRUE(core_->Resource_AttachPack(locked.c_str(), longest.c_str()));
  EXPECT_EQ(Load("a.txt"), "secret a");

  // A relative pack name is taken against the program folder.
  EXPECT_FALSE(core_->Resource_AttachPack("no_such_pack.zip"));
}

TEST_F(ResourceTest, PacksAreOpenedByTheirOwnSpelling) {
  // A folder whose name holds a two-byte character with a lower-case Latin
  // letter as its second byte: upper-casing that byte would name another
  // folder.
  const std::string host_folder = reinterpret_cast<const char*>(u8"癮");
  const std::string gbk_folder = "癮";
  ASSERT_EQ(gbk_folder, "\xB0\x61");
  std::filesystem::create_directories(dir_.File(host_folder));
  MakeZip(dir_.File(host_folder + "/ui.zip"), {{"a.txt", "from the pack"}});
  std::string name = dir_.WinPath() + gbk_folder + "\\ui.zip";
  ASSERT_TRUE(core_->Resource_AttachPack(name.c_str()));
  EXPECT_EQ(Load("a.txt"), "from the pack");
  // The comparison still ignores the case of Latin letters only.
  EXPECT_FALSE(core_->Resource_AttachPack((dir_.WinPath() + gbk_folder + "\\UI.ZIP").c_str()));
  // The folder of the character that a byte-wise upper-casing would make
  // of it is another pack.
  std::filesystem::create_directories(dir_.File(reinterpret_cast<const char*>(u8"癆")));
  MakeZip(dir_.File(std::string(reinterpret_cast<const char*>(u8"癆")) + "/ui.zip"), {{"a.txt", "other pack"}});
  EXPECT_TRUE(core_->Resource_AttachPack((dir_.WinPath() + "\xB0\x41\\ui.zip").c_str()));
  EXPECT_EQ(Load("a.txt"), "other pack");
  core_->Resource_RemovePack((dir_.WinPath() + "\xB0\x41\\ui.zip").c_str());
  core_->Resource_RemovePack((dir_.WinPath() + gbk_folder + "\\Ui.Zip").c_str());
  EXPECT_EQ(Load("a.txt"), "<null>");
}

TEST_F(ResourceTest, PasswordsOpenEncryptedPacksAndAWrongOneFailsWithoutFallback) {
  std::string open_pack = Pack("open.zip", {{"a.txt", "open a"}, {"b.txt", "open b"}});
  std::string locked = Pack("locked.zip", {{"a.txt", std::string(2000, 'L')}, {"c.bin", "stored c", false}}, "s3cret");
  DiskFile("a.txt", "disk a");
  struct Case {
    const char* what;
    const char* password;
    bool opens;
  } cases[] = {
      {"right password", "s3cret", true},
      {"wrong password", "guess", false},
      {"no password", nullptr, false},
      {"empty password", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core_->Resource_RemoveAllPacks();
    ASSERT_TRUE(core_->Resource_AttachPack(open_pack.c_str()));
    ASSERT_TRUE(core_->Resource_AttachPack(locked.c_str(), c.password));
    core_->ReportError("");
    if (c.opens) {
      EXPECT_EQ(Load("a.txt"), std::string(2000, 'L'));
      EXPECT_EQ(Load("c.bin"), "stored c");
      EXPECT_STREQ(core_->System_GetLastError(), "");
    } else {
      // Neither the older pack nor the disk file is tried.
      EXPECT_EQ(Load("a.txt"), "<null>");
      EXPECT_STREQ(core_->System_GetLastError(), "Can't load resource: a.txt");
      EXPECT_EQ(Load("C.BIN"), "<null>");
      EXPECT_STREQ(core_->System_GetLastError(), "Can't load resource: C.BIN");
    }
    // Entries only the older pack has still come from it.
    EXPECT_EQ(Load("b.txt"), "open b");
  }
  // A password does not get in the way of entries stored without one.
  core_->Resource_RemoveAllPacks();
  ASSERT_TRUE(core_->Resource_AttachPack(open_pack.c_str(), "s3cret"));
  EXPECT_EQ(Load("b.txt"), "open b");
}

TEST_F(ResourceTest, DamagedEntriesFailCleanly) {
  std::string content(5000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  struct Case {
    const char* what;
    bool deflate;
    const char* password;
    int size_shift;   // added to the sizes in the headers
    bool flip;        // one byte of the entry's data changed
  } cases[] = {
      {"stored, one byte changed", false, nullptr, 0, true},
      {"deflated, one byte changed", true, nullptr, 0, true},
      {"encrypted, one byte changed", false, "pw", 0, true},
      {"stored, size one too big", false, nullptr, +1, false},
      {"stored, size one too small", false, nullptr, -1, false},
      {"deflated, size one too big", true, nullptr, +1, false},
      {"deflated, size one too small", true, nullptr, -1, false},
      {"deflated, size far too big", true, nullptr, 0x7FFF0000, false},
  };
  std::string good = Pack("good.zip", {{"res.bin", "good copy"}});
  DiskFile("res.bin", "disk copy");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeZip(dir_.File("bad.zip"), {{"other.txt", "fine"}, {"res.bin", content, c.deflate}}, c.password);
    std::string bytes = dir_.Read("bad.zip");
    if (c.size_shift) coretest::ShiftZipSize(bytes, "res.bin", c.size_shift);
    if (c.flip) {
      // The middle of the second entry's data.
      size_t second = bytes.find("res.bin");
      ASSERT_NE(second, std::string::npos);
      size_t at = second + 7 + (bytes.find("PK\x01\x02") - second - 7) / 2;
      bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    }
    dir_.Write("bad.zip", bytes);
    core_->Resource_RemoveAllPacks();
    ASSERT_TRUE(core_->Resource_AttachPack(good.c_str()));
    ASSERT_TRUE(core_->Resource_AttachPack((dir_.WinPath() + "bad.zip").c_str(), c.password));
    EXPECT_EQ(Load("other.txt"), "fine");
    core_->ReportError("");
    EXPECT_EQ(Load("res.bin"), "<null>");
    EXPECT_STREQ(core_->System_GetLastError(), "Can't load resource: res.bin");
  }
}

// The file and folder searches: names without their folder, one at a time,
// over one search state that either kind of search starts anew.
TEST_F(ResourceTest, SearchesListFilesOrFoldersOverOneState) {
  DiskFile("a1.dat", "1");
  DiskFile("a2.dat", "2");
  DiskFile("b.txt", "3");
  for (const char* dir : {"sub1", "sub2", "a3.dat"}) std::filesystem::create_directories(disk_ + "/" + dir);
  auto all = [](const char* first, auto next) {
    std::set<std::string> names;
    for (const char* n = first; n; n = next()) EXPECT_TRUE(names.insert(n).second) << n;
    return names;
  };
  const std::string folder = "sprocade_resource_test_files\\";

  // Files only: the folder a3.dat matches the wildcard but is skipped.
  EXPECT_EQ(all(core_->Resource_FindFile((folder + "a?.dat").c_str()),
                [this] { return core_->Resource_FindFile(nullptr); }),
            (std::set<std::string>{"a1.dat", "a2.dat"}));
  // The search is over: continuing it gives nothing.
  EXPECT_EQ(core_->Resource_FindFile(nullptr), nullptr);
  // Folders only, without "." and "..".
  EXPECT_EQ(all(core_->Resource_FindFolder((folder + "*").c_str()),
                [this] { return core_->Resource_FindFolder(nullptr); }),
            (std::set<std::string>{"a3.dat", "sub1", "sub2"}));
  EXPECT_EQ(core_->Resource_FindFolder(nullptr), nullptr);
  EXPECT_EQ(core_->Resource_FindFile((folder + "*.none").c_str()), nullptr);
  EXPECT_EQ(core_->Resource_FindFolder((folder + "nowhere\\*").c_str()), nullptr);

  // Starting a folder search ends an open file search.
  ASSERT_NE(core_->Resource_FindFile((folder + "*.dat").c_str()), nullptr);
  ASSERT_STREQ(core_->Resource_FindFolder((folder + "sub*").c_str()), "sub1");
  EXPECT_STREQ(core_->Resource_FindFolder(nullptr), "sub2");
  EXPECT_EQ(core_->Resource_FindFolder(nullptr), nullptr);
  // A search left open goes with the core.
  ASSERT_NE(core_->Resource_FindFile((folder + "*.dat").c_str()), nullptr);
}

// The archive reader reads a pack's headers a few bytes at a time and
// seeks between them; none of that may cost a read of the file each. A
// central header that claims a 65,024-byte extra field past the end of a
// 241-byte pack walks that field four bytes at a time, and every header
// of a pack of many entries is read field by field. Attaching a pack and
// loading from it each open it once; an entry is read in large pieces.
TEST_F(ResourceTest, PacksCostAFewFileReadsPerOpening) {
  MakeZip(dir_.File("long_extra.zip"), {{"a.txt", std::string(133, 'a'), false}});
  std::string long_extra = dir_.Read("long_extra.zip");
  coretest::SetCentralExtraLength(long_extra, "a.txt", 65024);
  ASSERT_EQ(long_extra.size(), 241u);
  dir_.Write("long_extra.zip", long_extra);
  std::vector<Entry> many;
  std::string noise;
  for (int i = 0; i < 200; ++i) {
    noise.clear();
    for (int k = 0; k < 1000; ++k) noise += static_cast<char>((i * 7919 + k * 104729) >> 5);
    many.push_back({"entry" + std::to_string(i) + ".bin", noise, i % 2 == 0});
  }
  MakeZip(dir_.File("many.zip"), many);
  std::string big;
  for (int k = 0; k < 300000; ++k) big += static_cast<char>((k * 2654435761u) >> 24);
  MakeZip(dir_.File("big.zip"), {{"first.txt", "first"}, {"big.bin", big, false}, {"last.txt", "last"}});
  struct Case {
    const char* what;
    std::string pack;
    std::string name;
    std::string loads;
  } cases[] = {
      {"an extra field past the end", "long_extra.zip", "a.txt", std::string(133, 'a')},
      {"200 entries", "many.zip", "entry199.bin", noise},
      {"an entry of 300,000 bytes", "big.zip", "big.bin", big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core_->Resource_RemoveAllPacks();
    const standin::win32::FileCalls before = standin::win32::FileCallCounts();
    ASSERT_TRUE(core_->Resource_AttachPack((dir_.WinPath() + c.pack).c_str()));
    EXPECT_EQ(Load(c.name), c.loads);
    const standin::win32::FileCalls after = standin::win32::FileCallCounts();
    // A few calls for each of the two openings, and at most a read and a
    // seek for every 4 KB of the file (the reader's window is far larger;
    // reads of a few bytes each came to hundreds per KB).
    const uint64_t size = std::filesystem::file_size(dir_.File(c.pack));
    const uint64_t bound = 2 * 8 + 2 * (size / 4096 + 1);
    EXPECT_LE(after.reads - before.reads + after.seeks - before.seeks, bound)
        << (after.reads - before.reads) << " reads, " << (after.seeks - before.seeks) << " seeks of " << size << " bytes";
  }
}

TEST_F(ResourceTest, NamesTooLongForTheBuffersMatchNothing) {
  std::string long_name(300, 'n');
  std::string pack = Pack("long.zip", {{long_name, "long"}, {std::string(259, 'm'), "fits"}});
  ASSERT_TRUE(core_->Resource_AttachPack(pack.c_str()));
  // An entry name longer than 259 is cut by the reader and must not match
  // the name it was cut to; a wanted name longer than 259 fails at once.
  EXPECT_EQ(Load(long_name.substr(0, 259)), "<null>");
  EXPECT_EQ(Load(long_name), "<null>");
  EXPECT_EQ(Load(std::string(259, 'M')), "fits");
}

}  // namespace
