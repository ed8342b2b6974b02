/*
 * Checks the digest helpers against files in a temporary folder: FileSha256 turns a file's bytes
 * into lower-case hex text and gives an empty string for a missing file, and PackageMatchesDigest
 * compares a file with a digest given as text, accepting any file, even a missing one, when the
 * digest is empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "package_check.h"
#include "testing/temp_dir.h"

using hall::testing::TempDir;

namespace {

// The digest the tests expect for a file holding the three bytes "abc"; the second test also
// derives its upper-case and wrong-digit variants from it.
constexpr char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(PackageCheckTest, DigestsOfFiles) {
  TempDir dir;
  dir.Write("abc.exe", "abc");
  dir.Write("empty.exe", "");
  dir.Write("big.exe", std::string(200000, 'a'));  // more than one read
  EXPECT_EQ(FileSha256(dir.WinPath() + "abc.exe"), kAbc);
  EXPECT_EQ(FileSha256(dir.WinPath() + "empty.exe"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(FileSha256(dir.WinPath() + "big.exe"), "2287d207f24a941ff3b56c04c8a25ad56b63e3023207b3bb5b4ac0c9869d74be");
  EXPECT_EQ(FileSha256(dir.WinPath() + "missing.exe"), "");
}

TEST(PackageCheckTest, APackageMatchesOnlyTheDigestItIsGiven) {
  TempDir dir;
  dir.Write("abc.exe", "abc");
  std::string upper = kAbc;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  std::string wrong = kAbc;
  // Swaps the eleventh digit between 0 and 1, so the result always differs from kAbc while staying
  // 64 valid hex digits.
  wrong[10] = wrong[10] == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string file;
    std::string digest;
    bool matches;
  } cases[] = {
      {"no digest given", "abc.exe", "", true},
      {"no digest, no file", "missing.exe", "", true},
      {"the digest", "abc.exe", kAbc, true},
      {"upper-case hex", "abc.exe", upper, true},
      {"another digest", "abc.exe", wrong, false},
      {"one digit short", "abc.exe", std::string(kAbc).substr(1), false},
      {"not hex", "abc.exe", std::string(63, '0') + "g", false},
      {"blanks around it", "abc.exe", std::string(" ") + kAbc, false},
      {"file missing", "missing.exe", kAbc, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackageMatchesDigest(dir.WinPath() + c.file, c.digest), c.matches) << c.what;
  }
}

}  // namespace
