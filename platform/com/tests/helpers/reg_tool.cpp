// Registry helper for the cross-process tests.
//   reg_tool <file> set <key> <name> <text>     writes one REG_SZ value
//   reg_tool <file> many <key> <prefix> <count> writes count values, one call each
//   reg_tool <file> get <key> <name>            prints the value; exit 1 if missing

#include <winreg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "standin/com.h"

static int Set(const char* key_name, const std::string& name, const std::string& text) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key_name, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != 0) return 2;
  LSTATUS s = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  return s == 0 ? 0 : 3;
}

int main(int argc, char** argv) {
  if (argc < 5) return 64;
  standin::com::UseRegistryFile(argv[1]);
  std::string op = argv[2];
  if (op == "set" && argc == 6) return Set(argv[3], argv[4], argv[5]);
  if (op == "many" && argc == 6) {
    int count = std::atoi(argv[5]);
    for (int i = 0; i < count; ++i) {
      int r = Set(argv[3], std::string(argv[4]) + std::to_string(i), "v");
      if (r) return r;
    }
    return 0;
  }
  if (op == "get" && argc == 5) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, argv[3], 0, KEY_READ, &key) != 0) return 1;
    char buf[256];
    DWORD size = sizeof(buf);
    LSTATUS s = RegQueryValueExA(key, argv[4], nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (s != 0) return 1;
    std::fputs(buf, stdout);
    return 0;
  }
  return 64;
}
