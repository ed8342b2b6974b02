// Seeds of ini_file and version_tables: ini files written through the
// kernel's profile functions, an installed games' table written by the
// updater itself, and update descriptions.

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "seeds/seeds.h"
#include "testing/temp_dir.h"
#include "version_tables.h"

namespace {

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

FUZZ_SEEDS(ini_file) {
  const hall::testing::TempDir dir;
  const std::string file = dir.WinPath() + "seed.ini";
  WritePrivateProfileStringA("Main", "Width", "800", file.c_str());
  WritePrivateProfileStringA("Main", "Title", "  Game hall  ", file.c_str());
  WritePrivateProfileStringA("Server", "Address", "127.0.0.1", file.c_str());
  WritePrivateProfileStringA("Server", "Port", "-5500", file.c_str());
  WritePrivateProfileStringA("\xB4\xF3\xCC\xFC", "\xC3\xFB", "\xD6\xB5", file.c_str());  // GBK names
  sink.Write("written.ini", ReadHostFile(dir.File("seed.ini")));
  sink.Write("hand.ini",
             "; comment\r\n[Section]\r\nkey = value ; not a comment\r\nempty=\r\nnovalue\r\n"
             "[Section]\r\nkey=second\r\n[ spaced ]\r\n  k  =  v  \r\n[unterminated\r\nx=y\r\n");
}

FUZZ_SEEDS(version_tables) {
  const hall::testing::TempDir dir;
  UpdateConfig config;
  config.versionUrl = "http://127.0.0.1/update.xml";
  config.ad = "http://127.0.0.1/ad.htm";
  config.localGames.Set("xiangqi") = LocalGameEntry{"xiangqi", "Xiangqi.exe", "1.0.2.5"};
  config.localGames.Set("\xCE\xE5\xD7\xD3\xC6\xE5") = LocalGameEntry{"\xCE\xE5\xD7\xD3\xC6\xE5", "wzq.exe", "2.1.0.0"};
  config.WriteVersionFile(dir.WinPath() + "version.xml");
  sink.Write("version.xml", ReadHostFile(dir.File("version.xml")));
  sink.Write("update.xml",
             "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n"
             "<Update count=\"2\" url=\"http://127.0.0.1/files/\">\n"
             "  <Game name=\"xiangqi\" required=\"1\" version=\"1.0.2.6\" increment=\"x_inc.exe\" full=\"x.exe\"\n"
             "        exe=\"Xiangqi.exe\" incrementSha256=\"" + std::string(64, 'a') + "\" />\n"
             "  <Game name=\"go\" required=\"0\" version=\"3.0.0.1\" increment=\"g_inc.exe\" full=\"g.exe\"\n"
             "        exe=\"Go.exe\" fullSha256=\"" + std::string(64, '0') + "\" />\n"
             "</Update>\n");
}
