// Seeds of ilbc_frames and divx_frames: voice packets encoded with the
// engine's iLBC packet encoder, and video streams encoded through
// "Divx.dll" with the engine's encoder, framed with the video packet header.

#include <cmath>
#include <string>
#include <vector>

#include "audio_packet.h"
#include "divx_library.h"
#include "packets.h"
#include "seeds/seeds.h"
#include "testing/video_stream.h"

namespace {

std::string VoicePackets(int count, float hz) {
  iLBC_Enc_Inst_t encoder;
  initEncode(&encoder, 30);
  AudioPacketHeader header;
  std::string out;
  std::vector<short> block(kAudioBlockBytes / 2);
  BYTE packet[kAudioPacketBufferSize];
  for (int p = 0; p < count; ++p) {
    for (size_t i = 0; i < block.size(); ++i) {
      block[i] = static_cast<short>(8000 * std::sin(hz * 6.2831853f * static_cast<float>(p * block.size() + i) / 8000));
    }
    const int n = EncodeAudioPacket(&encoder, &header, block.data(), kAudioBlockBytes, packet, sizeof packet);
    fuzz_packets::Append(out, std::span<const uint8_t>(packet, static_cast<size_t>(n)));
  }
  return out;
}

// Frames of the moving pattern, a key frame every key_interval frames.
std::string VideoPackets(int width, int height, int count, int key_interval) {
  std::string out;
  for (const auto& packet : hall::testing::EncodeVideoStream(width, height, count, key_interval, 60)) {
    fuzz_packets::Append(out, packet.bytes);
  }
  return out;
}

}  // namespace

FUZZ_SEEDS(ilbc_frames) {
  sink.Write("tone", VoicePackets(8, 440));
  sink.Write("short", VoicePackets(2, 1000));
}

FUZZ_SEEDS(divx_frames) {
  LoadDivx(nullptr);  // from the program's folder
  sink.Write("qcif", VideoPackets(48, 32, 4, 3));
  sink.Write("size_change", VideoPackets(32, 16, 2, 1) + VideoPackets(16, 32, 2, 2));
}
