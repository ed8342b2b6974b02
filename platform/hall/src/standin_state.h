#pragma once
// The stand-in's process-wide test state, behind one lock.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "standin/hall.h"

namespace standin::hall::detail {

struct HallState {
  std::mutex lock;
  std::string workingDirectory;
  std::vector<MessageBoxCall> boxes;
  std::vector<std::string> sounds;
  std::vector<SoundClip> soundOutput;
  std::string detailUrlBase;
  std::map<uint16_t, uint16_t> portRedirects;
  std::vector<uint16_t> requestedPorts;
  bool loopbackOnly = false;
  int refusedConnects = 0;
  int reconnectElapse = 0;
  size_t receiveBufferPeak = 0;
  std::function<void()> sendHook;
};

HallState& State();

std::string WorkingDirectory();
void RecordMessageBox(MessageBoxCall call);
void RecordSound(const std::string& path);
void PlayIntoSink(SoundClip clip);
std::string DetailUrlBase();
// Records the requested port and returns the port to connect to.
uint16_t RequestPort(uint16_t requested);
// False (and counted) when only loopback is allowed and `ipv4` (host order)
// is not in 127.0.0.0/8.
bool AllowConnect(uint32_t ipv4);
// The test's reconnect interval, or `normal`.
int ReconnectElapse(int normal);
// Notes how many bytes a receive buffer holds.
void NoteReceiveBuffer(size_t bytes);
// Runs the test's send hook, if any.
void RunSendHook();

}  // namespace standin::hall::detail
