// Ini files: round trips, Windows' return and truncation rules, deletion.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "standin/win32.h"
#include "testing/temp_dir.h"

using hall::testing::TempDir;

namespace {

// Checks the ini-file functions against a Settings.ini in a per-test temporary directory. It
// covers case-insensitive sections and keys, double-byte names, trimming in hand-written files,
// defaults, truncation counts, enumeration, deletion, and the exact bytes a write leaves on disk.
// Each test writes through WritePrivateProfileStringA or puts raw text in place with dir_.Write,
// then reads back through Get or dir_.Read. Get wraps GetPrivateProfileStringA so that one call
// gives both the returned text and the count.
class ProfileTest : public ::testing::Test {
 protected:
  // Runs even when a test body stops on a failed ASSERT, so ResetKernelFiles is still reached
  // before the next test.
  void TearDown() override { standin::win32::ResetKernelFiles(); }

  // Returns exactly the n bytes the call reports, not the text up to the first NUL, so a wrong
  // count shows up as cut text or stray '#' fill. The buffer has size + 1 bytes but the call is
  // told size; for "abcdef" with size 6 the result is "abcde" and n is 5.
  std::string Get(const char* section, const char* key, const char* def = "", DWORD size = 256,
                  DWORD* result = nullptr) {
    std::vector<char> buf(size + 1, '#');
    DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, ini_.c_str());
    if (result) *result = n;
    return std::string(buf.data(), n);
  }

  TempDir dir_;
  // Built from dir_, so dir_ must stay declared first: members initialise in declaration order.
  std::string ini_ = dir_.WinPath() + "Settings.ini";
};

TEST_F(ProfileTest, RoundTripsValuesIgnoringCaseOfSectionsAndKeys) {
  ASSERT_TRUE(WritePrivateProfileStringA("Video", "Width", "800", ini_.c_str()));
  // "video" finds the section written as "Video" and adds HEIGHT to it rather than starting a
  // second section.
  ASSERT_TRUE(WritePrivateProfileStringA("video", "HEIGHT", "600", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Audio", "Volume", "0.500000", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("用户", "名字", "张三", ini_.c_str()));
  // An update replaces the value in place.
  ASSERT_TRUE(WritePrivateProfileStringA("VIDEO", "width", "1024", ini_.c_str()));

  EXPECT_EQ(Get("video", "WIDTH"), "1024");
  EXPECT_EQ(Get("Video", "Height"), "600");
  EXPECT_EQ(Get("AUDIO", "volume"), "0.500000");
  EXPECT_EQ(Get("用户", "名字"), "张三");
  EXPECT_EQ(GetPrivateProfileIntA("video", "height", -1, ini_.c_str()), 600u);
  // The section keeps its first spelling "[Video]", while the update's spelling "width" replaces
  // "Width"; lines end in CRLF and sections stay in the order first written.
  EXPECT_EQ(dir_.Read("Settings.ini"),
            "[Video]\r\nwidth=1024\r\nHEIGHT=600\r\n[Audio]\r\nVolume=0.500000\r\n"
            "[用户]\r\n名字=张三\r\n");
}

TEST_F(ProfileTest, GbkTrailBytesAreNotCaseFolded) {
  // 0xB0 0x41 and 0xB0 0x61 are two different characters.
  ASSERT_TRUE(WritePrivateProfileStringA("s", "\xB0\x41", "upper", ini_.c_str()));
  // Differs from the previous key only in its trail byte, so it becomes a second key instead of
  // updating the first.
  ASSERT_TRUE(WritePrivateProfileStringA("s", "\xB0\x61", "lower", ini_.c_str()));
  EXPECT_EQ(Get("s", "\xB0\x41"), "upper");
  EXPECT_EQ(Get("S", "\xB0\x61"), "lower");
  // A ']' trail byte does not end a section name.
  dir_.Write("Settings.ini", "[\x81\x5Dx]\r\nk=v\r\n");
  // The ASCII bytes around the double-byte character still fold, so "X" matches the stored "x" and
  // "K" matches "k".
  EXPECT_EQ(Get("\x81\x5DX", "K"), "v");
}

// Found by fuzzing: a section name whose last byte leads a GBK character is
// written "[name]" and must read back as the same name, or every write adds
// another section and no value is found again.
TEST_F(ProfileTest, SectionNamesEndingInALeadByteReadBackAsWritten) {
  for (const char* name : {"\x81", "ab\xFE", "\xB0\x41\xB0", "\xD3\xC3\xBB\xA7\x81"}) {
    // Each name starts from no file, so the content check below sees only this name's section.
    std::remove(dir_.File("Settings.ini").c_str());
    ASSERT_TRUE(WritePrivateProfileStringA(name, "first", "1", ini_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA(name, "second", "2", ini_.c_str()));
    // The update is where a name that does not read back would show: the lookup would fail and a
    // new section would be appended.
    ASSERT_TRUE(WritePrivateProfileStringA(name, "first", "one", ini_.c_str()));
    EXPECT_EQ(Get(name, "first"), "one") << name;
    EXPECT_EQ(Get(name, "second"), "2") << name;
    // One header holding the name byte for byte, with the update kept in place ahead of "second".
    EXPECT_EQ(dir_.Read("Settings.ini"), std::string("[") + name + "]\r\nfirst=one\r\nsecond=2\r\n") << name;
  }
}

TEST_F(ProfileTest, ReadsHandWrittenFilesTrimmingBlanksAndQuotes) {
  // LF endings; "top" comes before any header, "[ Main ]" has blanks inside its brackets, and one
  // line starts with ';'.
  dir_.Write("Settings.ini",
             "top=ignored\n"
             "[ Main ]\n"
             "  name  =  two words  \n"
             "quoted = \"  padded  \"\n"
             "single='x'\n"
             "; comment=no\n"
             "empty=\n"
             "bare\n"
             "[Other]\n"
             "name=second\n");
  // Blanks around the key, around '=' and after the value are dropped; the blank inside the value
  // stays.
  EXPECT_EQ(Get("main", "name"), "two words");
  // Double quotes are removed and the blanks they enclose are kept.
  EXPECT_EQ(Get("main", "quoted"), "  padded  ");
  EXPECT_EQ(Get("main", "single"), "x");
  // A key before the first header belongs to no section, so "main" does not see it.
  EXPECT_EQ(Get("main", "top", "dflt"), "dflt");
  EXPECT_EQ(Get("main", "; comment", "dflt"), "dflt");
  // A key that is present with an empty value counts as found: the result is "", not the default.
  EXPECT_EQ(Get("main", "empty", "dflt"), "");
  EXPECT_EQ(Get("other", "name"), "second");
  struct {
    const char* key;
    INT def;
    UINT expected;
  } ints[] = {{"empty", 7, 0}, {"missing", 7, 7}, {"name", 7, 0}, {"single", -1, 0}};
  for (auto c : ints) EXPECT_EQ(GetPrivateProfileIntA("main", c.key, c.def, ini_.c_str()), c.expected) << c.key;
  dir_.Write("Settings.ini", "[n]\na= -42\nb=17 apples\n");
  // The leading blank is skipped and the sign is read; the UINT result is cast back to INT so the
  // negative value can be compared.
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("n", "a", 0, ini_.c_str())), -42);
  // Digits are read up to the first non-digit, so "17 apples" gives 17.
  EXPECT_EQ(GetPrivateProfileIntA("n", "b", 0, ini_.c_str()), 17u);
}

TEST_F(ProfileTest, DefaultsAndTruncation) {
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "abcdef", ini_.c_str()));
  // Worked rows: size 7 holds "abcdef" and its NUL, giving 6; size 6 keeps 5 characters and a NUL,
  // giving 5; size 1 holds only the NUL; "default" in size 4 gives "def" and 3; a null default
  // reads as empty.
  struct Case {
    const char* key;
    const char* def;
    DWORD size;
    std::string text;
    DWORD result;
  } cases[] = {
      {"k", "", 256, "abcdef", 6},
      {"k", "", 7, "abcdef", 6},
      {"k", "", 6, "abcde", 5},  // cut to size - 1
      {"k", "", 1, "", 0},
      {"missing", "dflt  ", 256, "dflt", 4},  // trailing blanks of the default go
      {"missing", "default", 4, "def", 3},
      {"missing", nullptr, 256, "", 0},
  };
  for (const Case& c : cases) {
    DWORD n = 0;
    EXPECT_EQ(Get("s", c.key, c.def, c.size, &n), c.text) << c.key << " " << c.size;
    EXPECT_EQ(n, c.result) << c.key << " " << c.size;
  }
  // A missing file gives the default too.
  DWORD n = GetPrivateProfileStringA("s", "k", "none", nullptr, 0, (dir_.WinPath() + "x.ini").c_str());
  EXPECT_EQ(n, 0u);
  char buf[16];
  // Given room, a missing file yields the default and its length.
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "none", buf, 16, (dir_.WinPath() + "x.ini").c_str()), 4u);
  EXPECT_STREQ(buf, "none");
}

TEST_F(ProfileTest, EnumeratesSectionsAndKeysWithDoubleNulTermination) {
  // "[a]" and "[A]" are one section: the section list shows it once, in its first spelling, and
  // its keys come only from the first block, so z is not listed under "A".
  dir_.Write("Settings.ini", "[a]\nx=1\nyy=2\n[bc]\n[A]\nz=3\n");
  // Worked rows: size 6 just holds "a", NUL, "bc", NUL, NUL and returns 5; size 5 cuts "bc" to "b"
  // and returns 3, which is size - 2; size 3 keeps only "a" and returns 1; an empty or unknown
  // section writes two NULs, returns 0 and ignores the default.
  struct Case {
    const char* section;
    DWORD size;
    std::string bytes;  // everything the call wrote, both final NULs included
    DWORD result;
  } cases[] = {
      {nullptr, 64, std::string("a\0bc\0\0", 6), 5},
      {nullptr, 6, std::string("a\0bc\0\0", 6), 5},
      {nullptr, 5, std::string("a\0b\0\0", 5), 3},  // cut: size - 2
      {nullptr, 3, std::string("a\0\0", 3), 1},
      {"A", 64, std::string("x\0yy\0\0", 6), 5},
      {"a", 4, std::string("x\0\0\0", 4), 2},
      {"bc", 64, std::string("\0\0", 2), 0},
      {"none", 64, std::string("\0\0", 2), 0},
  };
  for (const Case& c : cases) {
    // Exactly size bytes of '#', so the compared prefix shows each byte the call wrote, NULs
    // included.
    std::vector<char> buf(c.size, '#');
    DWORD n = GetPrivateProfileStringA(c.section, nullptr, "dflt", buf.data(), c.size, ini_.c_str());
    EXPECT_EQ(n, c.result) << (c.section ? c.section : "(sections)") << " " << c.size;
    EXPECT_EQ(std::string(buf.data(), c.bytes.size()), c.bytes)
        << (c.section ? c.section : "(sections)") << " " << c.size;
  }
}

TEST_F(ProfileTest, NullValueDeletesKeyAndNullKeyDeletesSection) {
  ASSERT_TRUE(WritePrivateProfileStringA("one", "a", "1", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("one", "b", "2", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("two", "c", "3", ini_.c_str()));
  // The key is deleted through other spellings of both the section and the key.
  ASSERT_TRUE(WritePrivateProfileStringA("ONE", "A", nullptr, ini_.c_str()));
  EXPECT_EQ(Get("one", "a", "gone"), "gone");
  EXPECT_EQ(Get("one", "b"), "2");
  // A null key removes the whole section, header included, as the file content then shows.
  ASSERT_TRUE(WritePrivateProfileStringA("One", nullptr, nullptr, ini_.c_str()));
  EXPECT_EQ(Get("one", "b", "gone"), "gone");
  EXPECT_EQ(dir_.Read("Settings.ini"), "[two]\r\nc=3\r\n");
  // Deleting from a file that does not exist creates nothing.
  std::string other = dir_.WinPath() + "other.ini";
  // Deleting from a file that does not exist still reports success.
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", nullptr, other.c_str()));
  EXPECT_FALSE(dir_.Exists("other.ini"));
  // A missing folder fails.
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", (dir_.WinPath() + "no\\x.ini").c_str()));
  // The error names the missing folder; a missing file alone is created by a write.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(ProfileTest, NewKeysJoinTheirSectionBeforeBlankLines) {
  dir_.Write("Settings.ini", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("a", "new", "v", ini_.c_str()));
  // The new key goes right after the section's last key, so the blank line stays between the
  // sections.
  EXPECT_EQ(dir_.Read("Settings.ini"), "[a]\r\nx=1\r\nnew=v\r\n\r\n[b]\r\ny=2\r\n");
}

TEST_F(ProfileTest, RelativeFileNamesUseTheCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryA(dir_.WinPath().c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "here", "relative.ini"));
  EXPECT_EQ(dir_.Read("relative.ini"), "[s]\r\nk=here\r\n");
  char buf[16];
  // The file name matches in another letter case, and 4 is the length of "here".
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf, 16, "RELATIVE.INI"), 4u);
}

}  // namespace
