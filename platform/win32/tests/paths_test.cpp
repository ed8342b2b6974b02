// GBK/UTF-8 text, Windows-form path mapping and the code-page functions.

#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <string>

#include "standin/detail/paths.h"
#include "testing/temp_dir.h"

using hall::testing::TempDir;
using namespace standin::detail;

namespace {

// u8 literals are char8_t in C++20 and cannot initialise std::string directly.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Restores the current directory at the end of a test.
class CwdGuard {
 public:
  // getcwd with a null buffer allocates the result, which the destructor frees.
  CwdGuard() : saved_(getcwd(nullptr, 0)) {}
  ~CwdGuard() {
    EXPECT_EQ(chdir(saved_), 0);
    free(saved_);
  }

 private:
  char* saved_;
};

TEST(GbkTextTest, ConvertsBothWaysIncludingTrailByte5C) {
  // "乗" is 0x81 0x5C in GBK: its trail byte is the backslash.
  EXPECT_EQ(std::string("乗"), "\x81\x5C");
  struct Case {
    std::string gbk;
    std::string utf8;
  } cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"中文", U8(u8"中文")},
      {"乗\\乗", U8(u8"乗\\乗")},
      {"\x80", U8(u8"€")},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // Each pair is checked in both directions, including the empty text and an embedded NUL.
  for (const Case& c : cases) {
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.utf8;
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
  }
}

TEST(GbkTextTest, InvalidSequencesFailWhole) {
  // A lead byte at the end, trail bytes 0x20 and 0x7F outside the trail range, and 0xFF, which is
  // never a lead byte: any one of them makes the whole result nullopt instead of a partial text.
  for (std::string bad : {"\x81", "ab\x81", "\x81\x20", "\x81\x7F", "\xFF", "x\xFE\xFF"}) {
    EXPECT_EQ(GbkToUtf8(bad), std::nullopt) << testing::PrintToString(bad);
  }
  // Overlong forms: of U+0000 in two bytes, and of U+00B0, which GBK has
  // (A1 E3), in three and four; a surrogate; past U+10FFFF; cut short; a
  // lone continuation byte.
  for (std::string bad : {"\xC0\x80", "\xE0\x82\xB0", "\xF0\x80\x82\xB0", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xE4\xB8", "\x80", "ok\xFF"}) {
    EXPECT_EQ(Utf8ToGbk(bad), std::nullopt) << testing::PrintToString(bad);
  }
  // Characters GBK lacks.
  EXPECT_EQ(Utf8ToGbk(U8(u8"smile 😀")), std::nullopt);
  EXPECT_EQ(Utf8ToGbk(U8(u8"ก")), std::nullopt);
}

// The in-place form returns false when anything was replaced. A bad UTF-8 byte becomes one '?' per
// byte, but a valid character that GBK lacks becomes one '?' for all its bytes; for example, the
// four bytes of 😀 become one '?'.
TEST(GbkTextTest, InPlaceConversionPutsOneQuestionMarkForWhatDoesNotConvert) {
  struct Case {
    std::string utf8;
    std::string gbk;
    bool clean;
  } cases[] = {
      {"", "", true},
      {U8(u8"plain 中文 乗\\乗 €"), "plain 中文 乗\\乗 \x80", true},
      {std::string("a\0b", 3), std::string("a\0b", 3), true},
      // A byte that starts no character: one '?' for that byte alone.
      {"\xFF" + U8(u8"中文"), "?中文", false},
      {U8(u8"中") + "\x80\x80" + U8(u8"文"), "中??文", false},
      {"\xC0\x80", "??", false},          // overlong
      {"\xE0\x82\xB0", "???", false},      // overlong U+00B0, which GBK has
      {"\xF0\x80\x82\xB0", "????", false},  // the same in four bytes
      {"\xED\xA0\x80", "???", false},    // surrogate
      {U8(u8"中文") + "\xE4\xB8", "中文??", false},  // cut short at the end
      // A character GBK lacks: one '?' for the whole character.
      {U8(u8"😀中😀文ก"), "?中?文?", false},
  };
  for (const Case& c : cases) {
    std::string text = c.utf8;
    EXPECT_EQ(Utf8ToGbkInPlace(text), c.clean) << testing::PrintToString(c.utf8);
    EXPECT_EQ(text, c.gbk) << testing::PrintToString(c.utf8);
    // Clean cases must agree with the copying conversion.
    if (c.clean) {
      EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk);
    }
  }
  // A long text, so that the result lies well behind what is still read.
  std::string long_utf8, long_gbk;
  for (int i = 0; i < 500; ++i) {
    // Each of the four Chinese characters is 3 bytes in UTF-8 and 2 in GBK, so each line shrinks
    // by 4 bytes and the write position ends 2000 bytes behind the read position; a wrong overlap
    // would corrupt later lines.
    long_utf8 += U8(u8"聊天记录 line ") + std::to_string(i) + "\xFF";
    long_gbk += "聊天记录 line " + std::to_string(i) + "?";
  }
  EXPECT_FALSE(Utf8ToGbkInPlace(long_utf8));
  EXPECT_EQ(long_utf8, long_gbk);
}

TEST(GbkTextTest, EveryDoubleByteCharacterRoundTrips) {
  int characters = 0;
  // Tries all 126 × 191 = 24066 lead/trail pairs. DecodeGbk returns the bytes consumed, 0 for a
  // pair that is no character. The re-encoding need not equal the pair, but it must decode to the
  // same code point with all its bytes used.
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      char32_t cp = 0;
      if (DecodeGbk(pair, &cp) == 0) continue;
      ++characters;
      std::string back;
      ASSERT_TRUE(EncodeGbk(cp, back));
      char32_t again = 0;
      ASSERT_EQ(DecodeGbk(back, &again), back.size());
      EXPECT_EQ(again, cp);
    }
  }
  EXPECT_GT(characters, 21000);  // GBK has 21886 double-byte characters
}

TEST(PathMappingTest, MapsSeparatorsAndWindowsForm) {
  // The drive prefix is dropped and backslashes become slashes; WindowsPath does the reverse and
  // converts UTF-8 to GBK. Text that cannot be converted gives nullopt.
  EXPECT_EQ(HostPath("\\tmp\\a\\b.txt"), "/tmp/a/b.txt");
  EXPECT_EQ(HostPath("C:\\tmp"), "/tmp");
  EXPECT_EQ(WindowsPath("/tmp/a"), "\\tmp\\a");
  EXPECT_EQ(WindowsPath(U8(u8"/tmp/资料/乗")), "\\tmp\\资料\\乗");
  EXPECT_EQ(HostPath("\x81"), std::nullopt);
  EXPECT_EQ(WindowsPath(U8(u8"/tmp/😀")), std::nullopt);
}

// Each existing component is matched to its real name regardless of case. The first missing
// component and everything after it keep the given spelling, a trailing separator stays, and "."
// and ".." are kept as components rather than collapsed.
TEST(PathMappingTest, ResolvesEachComponentIgnoringCase) {
  TempDir dir;
  dir.Write("Data/Sub/File.TXT", "x");
  dir.Write(U8(u8"资料/乗.txt"), "y");
  std::string root = dir.WinPath();
  std::string host = dir.path();
  struct Case {
    std::string win;
    std::string host;
  } cases[] = {
      {root + "Data\\Sub\\File.TXT", host + "/Data/Sub/File.TXT"},
      {root + "data\\SUB\\file.txt", host + "/Data/Sub/File.TXT"},
      {root + "DATA\\sub\\new.txt", host + "/Data/Sub/new.txt"},
      {root + "data\\missing\\FILE.txt", host + "/Data/missing/FILE.txt"},
      {root + "data\\sub\\", host + "/Data/Sub/"},
      {root + "资料\\乗.TXT", host + U8(u8"/资料/乗.txt")},
      {root + "data\\.\\sub\\..\\SUB", host + "/Data/./Sub/../Sub"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPath(c.win), c.host) << c.win;
}

TEST(PathMappingTest, PrefersTheExactNameAndResolvesRelativePaths) {
  TempDir dir;
  dir.Write("name.txt", "lower");
  dir.Write("NAME.txt", "upper");
  dir.Write("Folder/Inner.bin", "z");
  EXPECT_EQ(HostPath(dir.WinPath() + "NAME.txt"), dir.path() + "/NAME.txt");
  EXPECT_EQ(HostPath(dir.WinPath() + "name.txt"), dir.path() + "/name.txt");
  // When names differ only in case, an exact match wins; otherwise the same one of them is always
  // picked.
  EXPECT_EQ(HostPath(dir.WinPath() + "Name.TXT"), dir.path() + "/NAME.txt");  // stable choice
  // The guard is created before chdir, so the directory is restored even when an ASSERT leaves the
  // test early.
  CwdGuard guard;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(HostPath("folder\\INNER.BIN"), "Folder/Inner.bin");
  EXPECT_EQ(HostPath(".\\FOLDER"), "./Folder");
}

TEST(CodePageTest, AnsiIsGbk) {
  EXPECT_EQ(GetACP(), 936u);
  struct {
    BYTE byte;
    BOOL lead;
  } cases[] = {{'A', FALSE}, {0x5C, FALSE}, {0x80, FALSE}, {0x81, TRUE}, {0xB0, TRUE},
               {0xFE, TRUE}, {0xFF, FALSE}};
  for (auto c : cases) EXPECT_EQ(IsDBCSLeadByte(c.byte), c.lead) << int(c.byte);
}

TEST(CodePageTest, MultiByteToWideCharSizesAndRoundTrips) {
  struct Case {
    UINT page;
    std::string bytes;
    std::wstring wide;
  } cases[] = {
      {CP_ACP, "中文a", L"中文a"},
      {936, "乗\\", L"乗\\"},
      {CP_UTF8, U8(u8"中文a"), L"中文a"},
      {CP_UTF8, U8(u8"😀"), L"😀"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // -1: the terminating NUL is converted and counted.
    int needed = MultiByteToWideChar(c.page, 0, c.bytes.c_str(), -1, nullptr, 0);
    ASSERT_EQ(needed, static_cast<int>(c.wide.size()) + 1);
    // The '#' fill exposes any slot the call leaves unwritten.
    std::wstring wide(needed, L'#');
    EXPECT_EQ(MultiByteToWideChar(c.page, 0, c.bytes.c_str(), -1, wide.data(), needed), needed);
    EXPECT_EQ(wide, c.wide + L'\0');
    // An explicit length converts exactly those bytes, no NUL.
    std::wstring exact(c.wide.size(), L'#');
    EXPECT_EQ(MultiByteToWideChar(c.page, 0, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                  exact.data(), static_cast<int>(exact.size())),
              static_cast<int>(c.wide.size()));
    EXPECT_EQ(exact, c.wide);
    // And back.
    int bytes = WideCharToMultiByte(c.page, 0, c.wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(bytes, static_cast<int>(c.bytes.size()) + 1);
    std::string back(bytes, '#');
    EXPECT_EQ(WideCharToMultiByte(c.page, 0, c.wide.c_str(), -1, back.data(), bytes, nullptr,
                                  nullptr),
              bytes);
    EXPECT_EQ(back, c.bytes + '\0');
  }
}

TEST(CodePageTest, TooSmallBuffersFailWithInsufficientBuffer) {
  wchar_t wide[2];
  SetLastError(0);
  // "中文a" needs 4 wide characters with its NUL, and L"中文" needs 5 bytes, so both buffers are too
  // small.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "中文a", -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char narrow[3];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"中文", -1, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePageTest, InvalidInputIsReplacedOrRefused) {
  wchar_t wide[8] = {};
  // "\x81\x20": a lead byte with a bad trail; the blank survives.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\x81 ", 3, wide, 8), 3);
  EXPECT_EQ(std::wstring(wide, 3), std::wstring(L"a\xFFFD "));
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\x81 ", 3, wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC0\x80", 2, wide, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xE0\x82\xB0", 3, wide, 8), 0);
  // Without MB_ERR_INVALID_CHARS, a cut-off sequence still converts, giving two characters for its
  // two bytes.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE4\xB8", 2, wide, 8), 2);

  // Characters GBK lacks become the default character.
  char out[16] = {};
  BOOL used = FALSE;
  // U+0E01 is not in GBK, so the default '?' is used and reported; a given default such as "中"
  // costs its two GBK bytes.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"a\x0E01z", 3, out, 16, nullptr, &used), 3);
  EXPECT_EQ(std::string(out, 3), "a?z");
  EXPECT_TRUE(used);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\x0E01", 1, out, 16, "中", &used), 2);
  EXPECT_EQ(std::string(out, 2), "中");
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"ok", 2, out, 16, nullptr, &used), 2);
  EXPECT_FALSE(used);
  // UTF-8 takes no default character; surrogate pairs form one character.
  SetLastError(0);
  // CP_UTF8 refuses a used-default pointer with ERROR_INVALID_PARAMETER, even for plain "a".
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, out, 16, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  const wchar_t pair[] = {0xD83D, 0xDE00};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, pair, 2, out, 16, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(out, 4), U8(u8"😀"));
  const wchar_t lone[] = {0xD83D};
  // A lone high surrogate is refused with WC_ERR_INVALID_CHARS; without it, it becomes the 3-byte
  // UTF-8 form of U+FFFD.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 1, out, 16, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 1, out, 16, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(out, 3), U8(u8"\uFFFD"));
  // Unknown code pages are refused.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
