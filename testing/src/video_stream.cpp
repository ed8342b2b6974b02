/*
 * Encodes a run of moving-pattern frames with CDivxEncoder into packets that each begin with a
 * video packet header. Each frame is drawn by MovingPattern, turned into a 24-bit bottom-up DIB,
 * and encoded into one reused buffer just past the header's bytes. The header is then advanced for
 * that frame and written at the buffer's front, and header plus output are copied out as a packet.
 * If the encoder does not open, no packets come back; a frame that fails to encode ends the run
 * early.
 */
#include "testing/video_stream.h"

#include "divx_encoder.h"
#include "testing/video_frames.h"
#include "video_packet.h"

namespace hall::testing {

std::vector<VideoStreamPacket> EncodeVideoStream(int width, int height, int count, int key_interval, int quality,
                                                 int first_frame) {
  BITMAPINFOHEADER in{};
  in.biSize = sizeof in;
  in.biWidth = width;
  in.biHeight = height;
  in.biPlanes = 1;
  in.biBitCount = 24;
  in.biCompression = BI_RGB;
  EncoderParams params{0, 15, key_interval, quality, 0, 100000};
  CDivxEncoder encoder;
  std::vector<VideoStreamPacket> out;
  if (encoder.Open(&in, &params) != 1) return out;
  VideoPacketHeader header;
  header.bFlags = 1;  // DivX
  header.wWidth = static_cast<WORD>(width);
  header.wHeight = static_cast<WORD>(height);
  std::vector<uint8_t> buffer(524288);
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> dib = ToDib(MovingPattern(first_frame + i, width, height), 24);
    // Output starts after kVideoHeaderBytes, so the header can be written in front of it without
    // moving the encoded bytes.
    VideoCodecFrame frame{dib.data(), static_cast<DWORD>(dib.size()), buffer.data() + kVideoHeaderBytes,
                          static_cast<DWORD>(buffer.size() - kVideoHeaderBytes), 0};
    if (encoder.Process(&frame) != 1) break;
    header.NextFrame(frame.bKeyFrame != 0);
    WriteVideoPacketHeader(header, buffer);
    out.push_back({std::vector<uint8_t>(buffer.begin(), buffer.begin() + kVideoHeaderBytes + frame.dwOutputLength),
                   first_frame + i, frame.bKeyFrame != 0});
  }
  return out;
}

}  // namespace hall::testing
