#pragma once
// Test control of the hall modules' stand-in (namespace standin::hall).
// Production code never calls this.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace standin::hall {

// Returns every record and setting below to its initial state.
void Reset();

// ---- Files ---------------------------------------------------------------
// What FileUtility::GetCurrentWorkingDirectory returns (Windows form, GBK,
// ending in "\"); empty for the program's own folder.
void SetWorkingDirectory(const std::string& winPath);

// ---- Message boxes and sounds ---------------------------------------------
// One CMessageBox::Show call. The box returns at once; nobody answers it.
struct MessageBoxCall {
  const void* parent;
  std::string text;
  std::string caption;
  unsigned flags;
  int last;
};
std::vector<MessageBoxCall> MessageBoxes();
void ClearMessageBoxes();
// Paths given to CMidiPlayer::PlaySoundFile, in call order.
std::vector<std::string> PlayedSounds();
// The sound sink: every file the player decoded and played, in order, as
// interleaved 16-bit samples at the file's rate.
struct SoundClip {
  std::string path;
  uint32_t rate = 0;
  uint32_t channels = 0;
  std::vector<int16_t> samples;
};
std::vector<SoundClip> SoundOutput();

// ---- Addresses ---------------------------------------------------------------
// Text in front of the user id in CUrlFactory::MakeDetailUserInfoUrl.
void SetDetailUrlBase(const std::string& base);

// ---- Socket service -----------------------------------------------------------
// Connections that CClientService makes to `requested` go to `actual`
// instead (the friend service always asks for its fixed port).
void RedirectPort(uint16_t requested, uint16_t actual);
// Ports that CClientService::StartService was asked for, in call order.
std::vector<uint16_t> RequestedPorts();
// When on, the socket service connects to loopback addresses only and counts
// every other attempt (the attempt fails as an unreachable address).
void SetLoopbackOnly(bool on);
int RefusedConnectAttempts();
// Milliseconds between reconnection attempts; 0 for the service's own.
void SetReconnectElapse(int ms);
// The socket service hands its events (connection up or failed, records,
// closes, its reconnect timer) to the thread that started it, as messages to
// a hidden window. This pumps the calling thread's messages until none is
// left and returns how many socket events ran.
int PumpSocketEvents();
// How many events wait for the calling thread.
int QueuedSocketEvents();
// The most bytes a socket service's receive buffer has held since the reset.
size_t ReceiveBufferPeak();
// Called by IClientSocket::SendData each time it has found the connection
// up, right before it queues the record, on the sending thread and with the
// connection's send lock held (so it may only look at IsConnected, or wait
// for something the network thread does without that lock). Lets a test
// close the connection at that very moment. Empty: none.
void SetSendHook(std::function<void()> hook);

}  // namespace standin::hall
