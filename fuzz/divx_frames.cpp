// Fuzz target: video packets from a peer (the 8-byte header and an MPEG-4
// frame) handled by a remote user's receive channel as its worker would:
// the stream's format followed from the headers, the decoder ("Divx.dll")
// and the renderer reset on key frames of a new size, each frame decoded.

#include <cstdint>
#include <cstdlib>

#include "divx_library.h"
#include "packets.h"
#include "video_recv_channel.h"

struct VideoRecvChannelTestAccess {
  static void Handle(CVideoRecvChannel& channel, std::span<const uint8_t> packet) {
    channel.HandlePacket(packet.data(), static_cast<DWORD>(packet.size()));
  }
};

// "Divx.dll" is loaded from the program's folder, as the control does.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (LoadDivx(nullptr) != 1) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVideoRecvChannel channel;
  for (std::span<const uint8_t> packet : fuzz_packets::Split(data, size)) {
    VideoRecvChannelTestAccess::Handle(channel, packet);
  }
  return 0;
}
