// Fuzz target: the media client behind a Linkora handle, receiving from a
// peer and from the media server: media payloads of two remote users (one
// whose audio and video are wanted, one unknown), media relayed by the
// server, the server's replies and requests, and peer links coming and
// going. Video fragments go through the session's frame assembler; every
// packet and frame handed to a receive callback is read whole.

#include <algorithm>
#include <cstdint>

#include "fuzz_check.h"
#include "media_client.h"
#include "packets.h"
#include "wire.h"

namespace {

constexpr uint32_t kWanted = 7;
constexpr uint32_t kUnknown = 8;

// An engine that is always open and logged in, links to whoever is asked
// for, and sends nowhere.
class QuietEngine : public INetEngine {
 public:
  bool Open(IEngineSink*, int) override { return true; }
  void Close() override {}
  bool Login(const char*, int, uint32_t, uint32_t, uint32_t) override { return true; }
  void Logout() override {}
  int GetLocalAddress(PeerAddress* out) override {
    if (out) *out = PeerAddress{};
    return 1;
  }
  bool SendToServer(const unsigned char*, int) override { return true; }
  bool ConnectPeer(uint32_t) override { return true; }
  void DisconnectPeer(uint32_t) override {}
  bool IsPeerConnected(uint32_t) override { return true; }
  bool GetPeerAddress(uint32_t, PeerAddress*) override { return false; }
  bool SendToPeer(uint32_t, const unsigned char*, int) override { return true; }
};

void CALLBACK Received(DWORD user, const BYTE* data, int length, void* limit) {
  FUZZ_CHECK(user == kWanted);
  FUZZ_CHECK(length > 0 && static_cast<size_t>(length) <= reinterpret_cast<size_t>(limit));
  unsigned sum = 0;
  for (int i = 0; i < length; ++i) sum += data[i];
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMediaClient client;
  if (!client.OpenWith(new QuietEngine, 1, 2, 3, "127.0.0.1", 5000, nullptr, 0)) std::abort();
  client.OnLoginResult(0);
  void* audioLimit = reinterpret_cast<void*>(kMaxDatagram);
  void* videoLimit = reinterpret_cast<void*>(size_t{255} * kMaxVideoFragment);
  client.StartRecvAudio(kWanted, Received, audioLimit);
  client.StartRecvVideo(kWanted, Received, videoLimit);
  // Each packet's first byte says where it comes from; the rest is what
  // comes, no longer than the engine hands on: a link's data message holds
  // at most kMaxConPayload bytes, a server message kMaxDatagram.
  for (std::span<const uint8_t> packet : fuzz_packets::Split(data, size)) {
    if (packet.empty()) continue;
    const std::span<const uint8_t> rest = packet.subspan(1, std::min(packet.size() - 1, kMaxConPayload));
    switch (packet[0] % 4) {
      case 0:
        client.OnPeerData(kWanted, rest.data(), static_cast<unsigned>(rest.size()));
        break;
      case 1:
        client.OnServerMessage(rest.data(), static_cast<unsigned>(rest.size()));
        break;
      case 2:
        client.OnPeerData(kUnknown, rest.data(), static_cast<unsigned>(rest.size()));
        break;
      case 3:
        client.OnConnectUser(packet[0] & 4 ? kUnknown : kWanted, packet[0] & 8 ? 1 : 0);
        break;
    }
  }
  client.Close();
  return 0;
}
