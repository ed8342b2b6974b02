// Seeds of the text formats: ini files written through the kernel's profile
// functions, an installed games' table written by the updater itself,
// update descriptions, and chat lines.

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "packets.h"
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

// Chat lines as the target splits them: an options byte, then the text.
FUZZ_SEEDS(chat_lines) {
  auto line = [](uint8_t options, const std::string& text) {
    std::string out;
    std::string packet(1, static_cast<char>(options));
    packet += text;
    fuzz_packets::Append(out, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()));
    return out;
  };
  // A header and a message with emoticon codes, GBK text and a cut
  // double-byte character at the end.
  sink.Write("conversation", line(4 | 32 | 64, "friend 2026-12-17 14:00:00") +
                                 line(4 | 32 | 64, "hello /:) \xC4\xE3\xBA\xC3 /:D/:(") + line(8, "\x03") +
                                 line(4 | 32, "cut \xC4"));
  sink.Write("long", line(1 | 2 | 4 | 16 | 32 | 64, std::string(300, 'x') + "\r\n/:)") + line(1 | 16, "tail\n"));
}
