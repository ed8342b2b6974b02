/*
 * Tests the version table code. ParseWholeNumber is checked for strict integer parsing, and
 * FourPartVersion for how it parses and for which failures leave its parts alone. ParseTableText
 * is checked for staying inside its buffer and for taking GBK bytes unchanged. UpdateConfig is
 * checked as it reads, writes and records version.xml and reads the update description. The tests
 * cover document order, duplicates, skipped games, size limits, failed writes and optional package
 * digests.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "testing/temp_dir.h"
#include "version_tables.h"

using hall::testing::TempDir;

namespace {

// Leading blanks and a sign are accepted. Any trailing character, including a space, makes the
// result 0, and so do values outside the int32 range. So 0 is both a valid result and the failure
// value.
TEST(ParseWholeNumberTest, AcceptsOnlyOneWholeNumber) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"12", 12},         {" 12", 12},          {"\t-3", -3},        {"+7", 7},
      {"12a", 0},         {"12 ", 0},           {"", 0},             {"a12", 0},
      {"1.5", 0},         {"-", 0},             {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},               {"2147483648", 0},   {"99999999999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.value) << '"' << c.text << '"';
  // A null pointer also gives 0.
  EXPECT_EQ(ParseWholeNumber(nullptr), 0);
}

// A fresh version has every part at -1. A failed parse changes no part.
TEST(FourPartVersionTest, NeedsExactlyFourParts) {
  FourPartVersion v;
  EXPECT_EQ(v.part[0], -1);
  EXPECT_FALSE(v.Parse("1.2.3"));
  EXPECT_FALSE(v.Parse("1.2.3.4.5"));
  EXPECT_EQ(v.part[0], -1);
  EXPECT_EQ(v.part[3], -1);
  // An empty part still counts as one of the four parts and becomes 0.
  EXPECT_TRUE(v.Parse("1..3.4"));
  EXPECT_EQ(v.part[0], 1);
  EXPECT_EQ(v.part[1], 0);
  EXPECT_EQ(v.part[2], 3);
  EXPECT_EQ(v.part[3], 4);
  // This parse fails, so part[2] keeps the 3 from the previous successful parse.
  EXPECT_FALSE(v.Parse("9.9"));
  EXPECT_EQ(v.part[2], 3);
  // A non-numeric part and one beyond int32 both become 0, following ParseWholeNumber's failure
  // value.
  EXPECT_TRUE(v.Parse("1.x.99999999999.2"));
  EXPECT_EQ(v.part[1], 0);
  EXPECT_EQ(v.part[2], 0);
}

// Found by fuzzing: text that ends inside an attribute, on a byte that
// leads a longer UTF-8 sequence, made the parser read past the end. Each
// text is placed right before a page that cannot be read.
TEST(ParseTableTextTest, NeverReadsPastTheTextsEnd) {
  // Maps two pages and makes the second unreadable. Each text is copied so that it ends exactly at
  // that page, so a read of even one byte past the end faults instead of passing unseen.
  const long page = sysconf(_SC_PAGESIZE);
  void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  char* guard = static_cast<char*>(pages) + page;
  ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
  const std::string texts[] = {
      "<?xml version=\"1.0\"?><a b=\"\xED",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Version count=\"\xF4",
      "<a b=\"\xC3",
      "<a b=\"&#x",
      "<a>\xE4",
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?><Version url=\"\xB9",
      "<a b=\"x\"/>",
  };
  for (const std::string& text : texts) {
    char* at = guard - text.size();
    std::memcpy(at, text.data(), text.size());
    TiXmlDocument doc;
    // Only the last text is complete. Every cut text must make the parse return false.
    EXPECT_EQ(ParseTableText(at, text.size(), doc), text == "<a b=\"x\"/>") << text;
  }
  munmap(pages, 2 * page);
}

// GBK text is taken byte for byte, also without a declaration: a lead byte
// never swallows the quote that ends a value.
TEST(ParseTableTextTest, TakesGbkTextByteForByte) {
  const std::string name = "\xE4\xB8\xAD\xB9\xFA\xF0";  // ends on a lead byte of UTF-8's four-byte form
  // There is no XML declaration, so nothing names the encoding.
  const std::string text = "<Update count=\"1\" url=\"u\"><Game name=\"" + name + "\" exe=\"e\"/></Update>";
  TiXmlDocument doc;
  ASSERT_TRUE(ParseTableText(text.data(), text.size(), doc));
  const TiXmlElement* game = doc.FirstChildElement("Update")->FirstChildElement("Game");
  ASSERT_NE(game, nullptr);
  // The name comes back unchanged, and exe, which follows it, is still read, so its closing quote
  // was not taken into a multibyte character.
  EXPECT_EQ(std::string(game->Attribute("name")), name);
  EXPECT_EQ(std::string(game->Attribute("exe")), "e");
}

// Path gives the Windows-form path of a file in the temporary folder. Each test gets a fresh
// folder and config.
class VersionFileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return dir_.WinPath() + name; }
  TempDir dir_;
  UpdateConfig config_;
};

// versionCount comes from the attribute (3), not from the games kept (2). The game without exe is
// dropped. The later "b" replaces the earlier one's fields but keeps its first position, so the
// order is b, a.
TEST_F(VersionFileTest, ReadsGamesInDocumentOrderAndTheLaterDuplicateWins) {
  dir_.Write("version.xml",
             "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n"
             "<Version count=\"3\" url=\"http://h/u.xml\" ad=\"x\">\n"
             "  <Game name=\"b\" exe=\"b.exe\" version=\"1.0.0.1\" />\n"
             "  <Game name=\"a\" exe=\"a.exe\" version=\"1.0.0.0\" />\n"
             "  <Game name=\"c\" version=\"1.0.0.0\" />\n"
             "  <Game name=\"b\" exe=\"b2.exe\" version=\"2.0.0.0\" />\n"
             "</Version>\n");
  ASSERT_TRUE(config_.ReadVersionFile(Path("version.xml")));
  EXPECT_EQ(config_.versionCount, 3);
  EXPECT_EQ(config_.versionUrl, "http://h/u.xml");
  EXPECT_EQ(config_.ad, "x");
  ASSERT_EQ(config_.localGames.size(), 2u);
  auto it = config_.localGames.begin();
  EXPECT_EQ(it->name, "b");
  EXPECT_EQ(it->exe, "b2.exe");
  EXPECT_EQ(it->version, "2.0.0.0");
  EXPECT_EQ((++it)->name, "a");
}

// A missing file, a missing ad attribute, cut XML and a wrong root element all return false and
// leave versionUrl as "kept".
TEST_F(VersionFileTest, FailuresKeepStoredValues) {
  config_.versionUrl = "kept";
  EXPECT_FALSE(config_.ReadVersionFile(Path("missing.xml")));
  dir_.Write("noad.xml", "<Version count=\"1\" url=\"u\"><Game name=\"a\" exe=\"e\" version=\"1.0.0.0\"/></Version>");
  EXPECT_FALSE(config_.ReadVersionFile(Path("noad.xml")));
  dir_.Write("broken.xml", "<Version count=\"1\" url=\"u\" ad=\"a\"><Game");
  EXPECT_FALSE(config_.ReadVersionFile(Path("broken.xml")));
  dir_.Write("other.xml", "<Update count=\"1\" url=\"u\" ad=\"a\"/>");
  EXPECT_FALSE(config_.ReadVersionFile(Path("other.xml")));
  // Found by fuzzing: the text ends inside an attribute, on a byte that
  // leads a longer UTF-8 sequence (the parser once read past the end).
  for (const char* cut : {"<?xml version=\"1.0\"?><a b=\"\xED", "<Version count=\"1\" url=\"\xF4",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Version count=\"\xC3"}) {
    dir_.Write("cut.xml", cut);
    EXPECT_FALSE(config_.ReadVersionFile(Path("cut.xml"))) << cut;
    // The description reader must reject the same cut texts.
    EXPECT_FALSE(config_.ReadUpdateFile(Path("cut.xml"))) << cut;
  }
  EXPECT_EQ(config_.versionUrl, "kept");

  // No Game at all: the root values are taken, the result is false.
  dir_.Write("nogame.xml", "<Version count=\"0\" url=\"u2\" ad=\"a\"/>");
  // A false result does not always mean nothing changed: the root values here are stored.
  EXPECT_FALSE(config_.ReadVersionFile(Path("nogame.xml")));
  EXPECT_EQ(config_.versionUrl, "u2");

  // A Game lacking "exe" is skipped, and that is success.
  dir_.Write("noexe.xml", "<Version count=\"1\" url=\"u3\" ad=\"a\"><Game name=\"a\" version=\"1.0.0.0\"/></Version>");
  // The Game without exe is skipped and the read still succeeds, leaving the game list empty.
  EXPECT_TRUE(config_.ReadVersionFile(Path("noexe.xml")));
  EXPECT_TRUE(config_.localGames.empty());
}

TEST_F(VersionFileTest, RefusesFilesOverOneMebibyte) {
  std::string big = "<Version count=\"1\" url=\"u\" ad=\"a\"><Game name=\"a\" exe=\"e\" version=\"1.0.0.0\"/>";
  // The spaces alone reach the limit, so head and tail push the file over it.
  big += std::string(UpdateConfig::kMaxXmlBytes, ' ');
  big += "</Version>";
  dir_.Write("big.xml", big);
  EXPECT_FALSE(config_.ReadVersionFile(Path("big.xml")));
  EXPECT_TRUE(config_.localGames.empty());
  // A file of exactly the limit is read.
  const std::string head = "<Version count=\"1\" url=\"u\" ad=\"a\"><Game name=\"a\" exe=\"e\" version=\"1.0.0.0\"/>";
  const std::string tail = "</Version>";
  // The padding is the limit minus head and tail, so the file is exactly kMaxXmlBytes long.
  dir_.Write("limit.xml", head + std::string(UpdateConfig::kMaxXmlBytes - head.size() - tail.size(), ' ') + tail);
  EXPECT_TRUE(config_.ReadVersionFile(Path("limit.xml")));
  EXPECT_EQ(config_.localGames.size(), 1u);
}

TEST_F(VersionFileTest, WritesTheTableByteForByteAndReadsItBack) {
  config_.versionUrl = "http://update.example/update.xml";
  config_.ad = "file://\\opt\\hall\\ad/default_launch.htm";
  // Set returns the entry for the name, added here because the table is empty.
  LocalGameEntry& a = config_.localGames.Set("斗地主");
  a.exe = "games\\斗地主.exe";
  a.version = "1.0.2.3";
  LocalGameEntry& b = config_.localGames.Set("chess & \"go\"");
  b.exe = "chess.exe";
  b.version = "2.0.0.0";
  ASSERT_TRUE(config_.WriteVersionFile(Path("version.xml")));

  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\r\n"
      "<Version count=\"2\" url=\"http://update.example/update.xml\" "
      "ad=\"file://\\opt\\hall\\ad/default_launch.htm\">\r\n"
      "    <Game name=\"斗地主\" exe=\"games\\斗地主.exe\" version=\"1.0.2.3\" />\r\n"
      "    <Game name='chess &amp; &quot;go&quot;' exe=\"chess.exe\" version=\"2.0.0.0\" />\r\n"
      "</Version>\r\n";
  EXPECT_EQ(dir_.Read("version.xml"), expected);
  // A successful write leaves no temporary file behind.
  EXPECT_FALSE(dir_.Exists("version.xml.new"));

  UpdateConfig again;
  ASSERT_TRUE(again.ReadVersionFile(Path("version.xml")));
  ASSERT_EQ(again.localGames.size(), 2u);
  EXPECT_EQ(again.localGames.begin()->name, "斗地主");
  EXPECT_EQ(again.localGames.Find("chess & \"go\"")->exe, "chess.exe");
  // Reading and writing again reproduces the same bytes, so the write and read round trip is
  // stable.
  ASSERT_TRUE(again.WriteVersionFile(Path("copy.xml")));
  EXPECT_EQ(dir_.Read("copy.xml"), expected);
}

TEST_F(VersionFileTest, RecordingAnInstallUpdatesOrAddsTheGameAndRewritesTheFile) {
  dir_.Write("version.xml",
             "<Version count=\"1\" url=\"u\" ad=\"old\"><Game name=\"a\" exe=\"a.exe\" version=\"1.0.0.0\"/></Version>");
  ASSERT_TRUE(config_.ReadVersionFile(Path("version.xml")));
  config_.ad = "new-ad";
  UpdateGameEntry a;
  a.name = "a";
  a.exe = "a2.exe";
  a.version = "1.1.0.0";
  UpdateGameEntry b;
  b.name = "b";
  b.exe = "b.exe";
  b.version = "3.0.0.0";
  // The first call changes the existing "a"'s exe and version. The second adds "b". Each call
  // rewrites the file with the ad now in memory.
  ASSERT_TRUE(config_.RecordInstalled(a, Path("version.xml")));
  ASSERT_TRUE(config_.RecordInstalled(b, Path("version.xml")));
  UpdateConfig again;
  ASSERT_TRUE(again.ReadVersionFile(Path("version.xml")));
  // The count written is the number of games, now 2.
  EXPECT_EQ(again.versionCount, 2);
  EXPECT_EQ(again.ad, "new-ad");
  EXPECT_EQ(again.localGames.Find("a")->exe, "a2.exe");
  EXPECT_EQ(again.localGames.Find("a")->version, "1.1.0.0");
  EXPECT_EQ(again.localGames.Find("b")->version, "3.0.0.0");
}

TEST_F(VersionFileTest, AWriteThatCannotHappenLeavesTheOldFile) {
  dir_.Write("version.xml", "old");
  // The write goes through "version.xml.new", so a folder occupying that name makes it fail before
  // the old file is touched.
  dir_.Write("version.xml.new/blocker", "");  // the temporary name is taken by a folder
  config_.versionUrl = "u";
  EXPECT_FALSE(config_.WriteVersionFile(Path("version.xml")));
  EXPECT_EQ(dir_.Read("version.xml"), "old");
}

// count is taken from the attribute (3) even though four Game elements are present. "c" lacks
// increment and is dropped.
TEST_F(VersionFileTest, ReadsTheUpdateDescription) {
  dir_.Write("update.xml",
             "<Update count=\"3\" url=\"http://h/pkg\">"
             "<Game name=\"a\" required=\"2\" version=\"1.0.0.1\" increment=\"a_i.exe\" full=\"a_f.exe\" exe=\"a.exe\"/>"
             "<Game name=\"b\" required=\"yes\" version=\"1.0.0.1\" increment=\"b_i.exe\" full=\"b_f.exe\" exe=\"b.exe\"/>"
             "<Game name=\"c\" required=\"1\" version=\"1.0.0.1\" full=\"c_f.exe\" exe=\"c.exe\"/>"
             "<Game name=\"d\" required=\"1\" version=\"1.0.0.2\" increment=\"d_i.exe\" full=\"d_f.exe\" exe=\"d.exe\"/>"
             "</Update>");
  ASSERT_TRUE(config_.ReadUpdateFile(Path("update.xml")));
  EXPECT_EQ(config_.updateCount, 3);
  EXPECT_EQ(config_.updateUrl, "http://h/pkg");
  // The incomplete "c" is skipped; the games after it are read.
  ASSERT_EQ(config_.updateGames.size(), 3u);
  ASSERT_NE(config_.updateGames.Find("d"), nullptr);
  EXPECT_EQ(config_.updateGames.Find("d")->fullUrl, "http://h/pkg/d_f.exe");
  const UpdateGameEntry* a = config_.updateGames.Find("a");
  ASSERT_NE(a, nullptr);
  // required "2" reads as true and "yes" as false, as a nonzero or zero whole number.
  EXPECT_TRUE(a->required);
  // Package URLs are the root url and the file name joined by '/'.
  EXPECT_EQ(a->incrementUrl, "http://h/pkg/a_i.exe");
  EXPECT_EQ(a->fullUrl, "http://h/pkg/a_f.exe");
  EXPECT_EQ(a->exe, "a.exe");
  // The per-game progress fields start at 0 after a read.
  EXPECT_EQ(a->useIncrement, 0);
  EXPECT_EQ(a->lastStep, 0);
  EXPECT_FALSE(config_.updateGames.Find("b")->required);
  EXPECT_EQ(config_.updateGames.Find("c"), nullptr);

  EXPECT_EQ(a->incrementSha256, "");
  EXPECT_EQ(a->fullSha256, "");

  dir_.Write("nourl.xml", "<Update count=\"1\"><Game name=\"a\"/></Update>");
  // Without url the read fails and keeps the updateUrl from the earlier read.
  EXPECT_FALSE(config_.ReadUpdateFile(Path("nourl.xml")));
  EXPECT_EQ(config_.updateUrl, "http://h/pkg");
}

TEST_F(VersionFileTest, PackageDigestsAreOptionalPerPackage) {
  dir_.Write("update.xml",
             "<Update count=\"2\" url=\"https://h/pkg\">"
             "<Game name=\"a\" required=\"1\" version=\"1.0.0.1\" increment=\"a_i.exe\" full=\"a_f.exe\" exe=\"a.exe\""
             " incrementSha256=\"00ff\" fullSha256=\"ABCD\"/>"
             "<Game name=\"b\" required=\"0\" version=\"1.0.0.1\" increment=\"b_i.exe\" full=\"b_f.exe\" exe=\"b.exe\""
             " fullSha256=\"1234\"/>"
             "</Update>");
  ASSERT_TRUE(config_.ReadUpdateFile(Path("update.xml")));
  // Digests are stored as written, letter case included. A missing digest attribute leaves only
  // that field empty.
  EXPECT_EQ(config_.updateGames.Find("a")->incrementSha256, "00ff");
  EXPECT_EQ(config_.updateGames.Find("a")->fullSha256, "ABCD");
  EXPECT_EQ(config_.updateGames.Find("b")->incrementSha256, "");
  EXPECT_EQ(config_.updateGames.Find("b")->fullSha256, "1234");
  EXPECT_EQ(config_.updateGames.Find("b")->fullUrl, "https://h/pkg/b_f.exe");
}

}  // namespace
