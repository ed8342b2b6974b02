#pragma once
// The logged-in user as the host describes it, and the module's own copy.

#include <string>

#include "win32/types.h"

// The host's user record. The module reads gender, userID, userName,
// nickName and faceID; the other fields keep the host's meaning.
struct tagUserData {
  WORD wHostField1;
  BYTE gender;
  BYTE cbHostField2;
  DWORD userID;
  DWORD dwHostFields3[3];
  char userName[32];
  char szHostField4[32];
  DWORD dwHostFields5[8];
  WORD wHostFields6[3];
  BYTE cbHostField7;
  char nickName[32];
  char szHostField8[32];
  DWORD dwHostField9;
  DWORD faceID;
  DWORD dwHostFields10[5];
};

// The logged-in user: a copy of the host's record and the login string.
struct OwnUserRecord {
  tagUserData user;
  std::string key;
};

// The one process-wide record; every field 0 and the key empty until SetMe.
OwnUserRecord& GetOwnUser();

// Copies the host's record field by field. Each text field is copied with a
// bound of its 32 bytes and always ends with a 0 byte within them (a GBK
// character that would be cut in two is left out whole).
void CopyUserData(tagUserData& to, const tagUserData& from);
