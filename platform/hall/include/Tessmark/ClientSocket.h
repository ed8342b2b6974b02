#pragma once
// The record connection of the hall's client services. Every record on the
// connection is a command header (main and sub command) and a body of at most
// 65535 bytes.

#include "win32/types.h"

// Header of every record.
struct CMD_Command {
  WORD wMainCmdID;
  WORD wSubCmdID;
};

// Largest body of one record.
constexpr DWORD kMaxRecordBody = 0xFFFF;

class IClientSocket {
 public:
  virtual ~IClientSocket() = default;
  // Sends one record. False, and nothing sent, while there is no connection
  // or when the body is larger than kMaxRecordBody.
  virtual bool SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, DWORD dwDataSize) = 0;
  virtual bool IsConnected() const = 0;
};
