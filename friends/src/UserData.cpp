#include "Palnest/UserData.h"

#include <windows.h>

#include <cstring>

#include "GbkText.h"

OwnUserRecord& GetOwnUser() {
  static OwnUserRecord record{};
  return record;
}

namespace {

// Copies at most 31 bytes of a text field and ends it with 0. A double-byte
// character that would be cut, or whose second byte is missing, is left out.
void CopyName(char (&to)[32], const char (&from)[32]) {
  const size_t n = friends::WholeCharacters(std::string_view(from, strnlen(from, sizeof from)), sizeof to - 1);
  std::memset(to, 0, sizeof to);
  std::memcpy(to, from, n);
}

}  // namespace

void CopyUserData(tagUserData& to, const tagUserData& from) {
  to.wHostField1 = from.wHostField1;
  to.gender = from.gender;
  to.cbHostField2 = from.cbHostField2;
  to.userID = from.userID;
  std::memcpy(to.dwHostFields3, from.dwHostFields3, sizeof to.dwHostFields3);
  CopyName(to.userName, from.userName);
  CopyName(to.szHostField4, from.szHostField4);
  std::memcpy(to.dwHostFields5, from.dwHostFields5, sizeof to.dwHostFields5);
  std::memcpy(to.wHostFields6, from.wHostFields6, sizeof to.wHostFields6);
  to.cbHostField7 = from.cbHostField7;
  CopyName(to.nickName, from.nickName);
  CopyName(to.szHostField8, from.szHostField8);
  to.dwHostField9 = from.dwHostField9;
  to.faceID = from.faceID;
  std::memcpy(to.dwHostFields10, from.dwHostFields10, sizeof to.dwHostFields10);
}
