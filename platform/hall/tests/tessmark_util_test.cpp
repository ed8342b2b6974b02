// Tessmark's utilities: code-page conversion, folders and files, the recorded
// message box and sound player, the address builder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Tessmark/FileUtility.h"
#include "Tessmark/MessageBox.h"
#include "Tessmark/MidiPlayer.h"
#include "Tessmark/StringUtility.h"
#include "Tessmark/UrlFactory.h"
#include "sound_files.h"
#include "standin/hall.h"
#include "testing/temp_dir.h"

namespace {

// Reset runs both before and after each test, so recorded message boxes, played sounds and sound
// output from one test never reach the next. dir gives each test its own temporary folder.
class TessmarkTest : public ::testing::Test {
 protected:
  void SetUp() override { standin::hall::Reset(); }
  void TearDown() override { standin::hall::Reset(); }
  hall::testing::TempDir dir;
};

// Each case is converted both ways, then again with the same string as input and output. The
// conversions must therefore finish reading the input before they overwrite it.
TEST_F(TessmarkTest, ConvertsBetweenGbkAndUtf8AlsoInPlace) {
  struct Case {
    std::string gbk;
    std::string utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"好友服务", "\xE5\xA5\xBD\xE5\x8F\x8B\xE6\x9C\x8D\xE5\x8A\xA1"},
      {"程序异常!", "\xE7\xA8\x8B\xE5\xBA\x8F\xE5\xBC\x82\xE5\xB8\xB8!"},
      // A GBK trail byte may be '\\' (0x5C): it stays part of its character.
      {"\xD5\x5C", "\xE8\xAA\xA0"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(StringUtility::AnsiToUTF8(c.gbk, out));
    EXPECT_EQ(out, c.utf8);
    EXPECT_TRUE(StringUtility::UTF8ToAnsi(c.utf8, out));
    EXPECT_EQ(out, c.gbk);
    std::string same = c.gbk;
    StringUtility::AnsiToUTF8(same, same);
    EXPECT_EQ(same, c.utf8);
    StringUtility::UTF8ToAnsi(same, same);
    EXPECT_EQ(same, c.gbk);
  }
  std::string out;
  // An invalid UTF-8 byte makes the call return false, yet out is still filled: each byte or
  // character that can't be converted becomes '?' and the rest is kept.
  EXPECT_FALSE(StringUtility::UTF8ToAnsi("a\xFF" "b", out));
  EXPECT_EQ(out, "a?b");
  std::string same = "\xF0\x9F\x98\x80\xE5\xA5\xBD\xFF";  // a character GBK lacks, "好", a stray byte
  EXPECT_FALSE(StringUtility::UTF8ToAnsi(same, same));
  EXPECT_EQ(same, "?好?");
  EXPECT_FALSE(StringUtility::AnsiToUTF8("\xB0", out));  // a lead byte with no trail
  EXPECT_EQ(out, "?");
  // The two ends of the unsigned 32-bit range, 0 and 4294967295, must print in full with no sign
  // or grouping.
  EXPECT_EQ(StringUtility::toString(0u), "0");
  EXPECT_EQ(StringUtility::toString(4294967295u), "4294967295");
}

// The directory is Windows-style: it ends in a backslash and contains no '/', so a file name can
// be appended directly, as the next checks do.
TEST_F(TessmarkTest, WorkingDirectoryIsTheProgramFolderWithABackslash) {
  std::string wd = FileUtility::GetCurrentWorkingDirectory();
  ASSERT_FALSE(wd.empty());
  EXPECT_EQ(wd.back(), '\\');
  EXPECT_EQ(wd.find('/'), std::string::npos);
  EXPECT_TRUE(FileUtility::fileExist(wd + "hall_tessmark_test"));
  // Once set, the same string comes back unchanged, trailing backslash included.
  standin::hall::SetWorkingDirectory(dir.WinPath());
  EXPECT_EQ(FileUtility::GetCurrentWorkingDirectory(), dir.WinPath());
}

// One call builds every missing level of a backslash path. A second call on the existing path
// still returns true.
TEST_F(TessmarkTest, CreateDirectoryMakesEveryLevelOwnerOnly) {
  std::string path = dir.WinPath() + "Profile\\好友\\ChatHistory\\";
  EXPECT_TRUE(FileUtility::createDirectory(path));
  EXPECT_TRUE(FileUtility::createDirectory(path));  // already there
  for (const char* sub : {"Profile", "Profile/\xE5\xA5\xBD\xE5\x8F\x8B",
                          "Profile/\xE5\xA5\xBD\xE5\x8F\x8B/ChatHistory"}) {
    // Each level is checked through the host path, with '/' separators and UTF-8 names, and must
    // be a folder with mode 0700.
    struct stat st;
    ASSERT_EQ(stat(dir.File(sub).c_str(), &st), 0) << sub;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << sub;
  }
  dir.Write("plain", "x");
  // Creation fails when a path component is an existing plain file.
  EXPECT_FALSE(FileUtility::createDirectory(dir.WinPath() + "plain\\below"));
  // A folder whose name differs only in case is the one there already.
  EXPECT_TRUE(FileUtility::createDirectory(dir.WinPath() + "PROFILE\\好友\\chathistory\\"));
  // Names are matched case-insensitively, so the upper-case request reuses the existing folders
  // and creates none.
  EXPECT_FALSE(dir.Exists("PROFILE"));
  EXPECT_FALSE(dir.Exists("Profile/\xE5\xA5\xBD\xE5\x8F\x8B/chathistory"));

  std::string file = dir.WinPath() + "Profile\\a.data";
  EXPECT_FALSE(FileUtility::fileExist(file));
  dir.Write("Profile/a.data", "x");
  EXPECT_TRUE(FileUtility::fileExist(file));
  EXPECT_TRUE(FileUtility::deleteFile(file));
  EXPECT_FALSE(FileUtility::fileExist(file));
  // Deleting a file that is already gone returns false.
  EXPECT_FALSE(FileUtility::deleteFile(file));
}

// Each Show call is recorded in order with its parent pointer, text, caption, flags and last
// argument. parent is an int, and only its address is compared.
TEST_F(TessmarkTest, MessageBoxSoundsAndAddressesAreRecorded) {
  int parent = 0;
  EXPECT_EQ(CMessageBox::Show(reinterpret_cast<CWnd*>(&parent), "文本", "程序异常", 0x400, 0), 1);
  CMessageBox::Show(nullptr, "b", "好友服务", 0x1000, 10);
  auto boxes = standin::hall::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].parent, &parent);
  EXPECT_EQ(boxes[0].text, "文本");
  EXPECT_EQ(boxes[0].caption, "程序异常");
  EXPECT_EQ(boxes[0].flags, 0x400u);
  EXPECT_EQ(boxes[0].last, 0);
  EXPECT_EQ(boxes[1].parent, nullptr);
  EXPECT_EQ(boxes[1].flags, 0x1000u);
  EXPECT_EQ(boxes[1].last, 10);

  // The pointer and reference accessors must name the same object.
  ASSERT_EQ(CUrlFactory::getSingletonPtr(), &CUrlFactory::getSingleton());
  // The detail address is the base string followed by the decimal id, so base "...?id=" with 12345
  // gives "...?id=12345".
  standin::hall::SetDetailUrlBase("http://127.0.0.1:8080/u?id=");
  EXPECT_EQ(CUrlFactory::getSingletonPtr()->MakeDetailUserInfoUrl(12345),
            "http://127.0.0.1:8080/u?id=12345");
}

TEST_F(TessmarkTest, SoundPlayerPlaysWaveFilesIntoTheSink) {
  using bass_test::MakeWav;
  using bass_test::WavFormat;
  // Six stereo samples make three frames, including both 16-bit extremes. Each mono value is a
  // multiple of 256, so its low byte is zero.
  const std::vector<int16_t> stereo = {100, -100, 32767, -32768, 0, 5};
  const std::vector<int16_t> mono = {-256, 0, 256, 512};
  dir.Write("Sounds/Msg.wav", MakeWav(WavFormat::Pcm16, 22050, 2, stereo));
  dir.Write("Sounds/Online.wav", MakeWav(WavFormat::Pcm8, 8000, 1, mono));
  // A bare "RIFF" header and text without any header must both fail to play.
  dir.Write("Sounds/Broken.wav", "RIFF");
  dir.Write("Sounds/Text.wav", "not a sound at all");
  struct Case {
    const char* file;
    bool plays;
  };
  // "sounds\\online.WAV" plays, so the file lookup ignores case.
  const Case cases[] = {
      {"Sounds\\Msg.wav", true},    {"sounds\\online.WAV", true}, {"Sounds\\Broken.wav", false},
      {"Sounds\\Text.wav", false},  {"Sounds\\None.wav", false},
  };
  CMidiPlayer player;
  std::vector<std::string> asked;
  for (const Case& c : cases) {
    asked.push_back(dir.WinPath() + c.file);
    // Every requested path is recorded in PlayedSounds, including those that fail. The null
    // request adds nothing, since the comparison below uses only the five asked paths.
    EXPECT_EQ(player.PlaySoundFile(asked.back().c_str()), c.plays) << c.file;
  }
  EXPECT_FALSE(player.PlaySoundFile(nullptr));
  EXPECT_EQ(standin::hall::PlayedSounds(), asked);

  // Only the two playable files reach the sink, each with its rate, channel count and 16-bit
  // samples. For example, 512 is 0x0200, whose high byte 0x02 survives the 8-bit file and scales
  // back to 512.
  auto sink = standin::hall::SoundOutput();
  ASSERT_EQ(sink.size(), 2u);
  EXPECT_EQ(sink[0].path, asked[0]);
  EXPECT_EQ(sink[0].rate, 22050u);
  EXPECT_EQ(sink[0].channels, 2u);
  EXPECT_EQ(sink[0].samples, stereo);
  EXPECT_EQ(sink[1].rate, 8000u);
  EXPECT_EQ(sink[1].channels, 1u);
  EXPECT_EQ(sink[1].samples, mono);  // 8-bit keeps the high byte of each sample
  standin::hall::Reset();
  EXPECT_TRUE(standin::hall::SoundOutput().empty());
}

}  // namespace
