// Seeds of ilbc_frames and divx_frames: voice packets encoded with the
// engine's iLBC packet encoder, and video streams encoded through
// "Divx.dll" with the engine's encoder, framed with the video packet header.

#include <cmath>
#include <string>
#include <vector>

#include "audio_packet.h"
#include "divx_encoder.h"
#include "divx_library.h"
#include "packets.h"
#include "seeds/seeds.h"
#include "testing/video_frames.h"
#include "video_packet.h"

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
  BITMAPINFOHEADER in{};
  in.biSize = sizeof in;
  in.biWidth = width;
  in.biHeight = height;
  in.biPlanes = 1;
  in.biBitCount = 24;
  in.biCompression = BI_RGB;
  EncoderParams params{0, 15, key_interval, 60, 0, 100000};
  CDivxEncoder encoder;
  if (encoder.Open(&in, &params) != 1) return "";
  VideoPacketHeader header;
  header.bFlags = 1;  // DivX
  header.wWidth = static_cast<WORD>(width);
  header.wHeight = static_cast<WORD>(height);
  std::vector<uint8_t> buffer(262144);
  std::string out;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> dib = hall::testing::ToDib(hall::testing::MovingPattern(i, width, height), 24);
    VideoCodecFrame frame{dib.data(), static_cast<DWORD>(dib.size()), buffer.data() + kVideoHeaderBytes,
                          static_cast<DWORD>(buffer.size() - kVideoHeaderBytes), 0};
    if (encoder.Process(&frame) != 1) break;
    if (frame.bKeyFrame) {
      ++header.bKeySequence;
      header.bFlags |= kVideoKeyFrameFlag;
      header.bFramesSinceKey = 0;
    } else {
      header.bFlags &= static_cast<BYTE>(~kVideoKeyFrameFlag);
      ++header.bFramesSinceKey;
    }
    WriteVideoPacketHeader(header, buffer);
    fuzz_packets::Append(out, std::span<const uint8_t>(buffer.data(), kVideoHeaderBytes + frame.dwOutputLength));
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
