#pragma once
// Video packets as the sending engine makes them, for the video receive
// tests and the fuzz seeds: frames of the moving test pattern encoded through
// "Divx.dll" (which the caller has loaded) and each put behind a video packet
// header whose key sequence and frames-since-key count advance as the
// engine's do. Plain functions; no state is kept between calls.

#include <cstdint>
#include <vector>

namespace hall::testing {

struct VideoStreamPacket {
  std::vector<uint8_t> bytes;  // header, then the encoded frame
  int frame = 0;               // pattern frame it shows
  bool key = false;
};

// Frames first_frame .. first_frame + count - 1 of the moving pattern at
// width x height, 15 frames a second at this quality, a key frame at least
// every key_interval frames. Stops at the first frame the encoder refuses,
// so fewer than count packets means the encoder failed (none when it does
// not open).
std::vector<VideoStreamPacket> EncodeVideoStream(int width, int height, int count, int key_interval, int quality,
                                                 int first_frame = 0);

}  // namespace hall::testing
