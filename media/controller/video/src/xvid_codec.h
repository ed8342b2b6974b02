#pragma once
// Codec adapters that call xvidcore directly, and xvidcore's one start per
// process. Nothing in the controller constructs the adapters; they stand
// beside the DivX ones as a second codec behind the same interface.
//
// Bitmap formats map to xvidcore's colour spaces as divx/xvid_format.h says
// (uncompressed 16/24/32 bits, 5-5-5 and 5-6-5 bit fields, I420, IYUV, YV12,
// YUY2, YUYV, UYVY, YVYU); any other format fails to open.

#include "divx/xvid_session.h"
#include "video_codec.h"

// Starts xvidcore at library attach; its end does nothing.
class CXvidGlobal {
 public:
  // xvid_global(XVID_GBL_INIT), API version 1.2.2, processor flags 0
  // (detected). 1 when xvidcore accepted it.
  int Start();
  void End() {}
};

// The process's one instance.
extern CXvidGlobal g_XvidGlobal;

class CXvidEncoder : public CVideoCodec {
 public:
  ~CXvidEncoder() override = default;
  // Encodes at quantizer 0 (left to the rate control) for every encoder mode
  // but 0, and for mode 0 at 32 - quality x 31 / 100, within 1 and 31. The
  // result must fit the output's capacity, else 0.
  int Process(VideoCodecFrame* frame) override;
  void Close() override { m_encoder.Close(); }
  // Profile 148, the header's size, frame increment 1 and base the frame
  // rate (at least 1), at most the second frame rate between key frames, no
  // B-frames, quantizers 1 to 31; encoder mode 1 adds single-pass rate
  // control at the bit rate (reaction 16, averaging 100, buffer 100).
  int Open(const BITMAPINFOHEADER* header, const EncoderParams* params) override;

 private:
  divx::XvidEncoder m_encoder;
  divx::XvidPicture m_picture;
  EncoderParams m_params{};
};

class CXvidDecoder : public CVideoCodec {
 public:
  ~CXvidDecoder() override = default;
  // Decodes into a picture of the output format; 0 while the stream's size
  // differs from it, and for data that holds no picture.
  int Process(VideoCodecFrame* frame) override;
  void Close() override { m_decoder.Close(); }
  int Open(const BITMAPINFOHEADER* header, const EncoderParams* params) override;

 private:
  divx::XvidDecoder m_decoder;
};
