// Fuzz target: voice packets from a peer (a header and iLBC frames) queued in
// a remote user's receive channel and decoded as the player reads samples,
// after every packet and once the input ends.

#include <cstdint>
#include <vector>

#include "audio_recv_channel.h"
#include "fuzz_check.h"
#include "packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CAudioRecvChannel channel;
  channel.StartChannel(1);
  std::vector<BYTE> samples(CAudioRecvChannel::kDecodedBytes);
  auto read = [&](int wanted) {
    const int got = channel.ReadSamples(samples.data(), wanted);
    FUZZ_CHECK(got >= 0 && got <= wanted);
  };
  for (std::span<const uint8_t> packet : fuzz_packets::Split(data, size)) {
    channel.PushPacket(packet.data(), static_cast<int>(packet.size()));
    FUZZ_CHECK(channel.GetQueuedCount() <= CAudioRecvChannel::kQueuePackets);
    read(320);
  }
  for (int i = 0; i < CAudioRecvChannel::kQueuePackets + 1; ++i) read(CAudioRecvChannel::kDecodedBytes);
  channel.Reset();
  return 0;
}
