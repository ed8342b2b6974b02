#pragma once
// CDivxDecoder: one remote user's video decoder, through "Divx.dll". Opened
// for the display's pixel format at the stream's size whenever the stream's
// format changes; used only by its receive channel's worker.

#include "divx.h"
#include "video_codec.h"

class CDivxDecoder : public CVideoCodec {
 public:
  CDivxDecoder() = default;
  ~CDivxDecoder() override;

  // Decodes one frame into a picture of the output format. The output must
  // hold a whole picture (rows padded to 4 bytes); its length becomes the
  // picture's size. 0 for a frame the library refuses (damaged, cut, of
  // another size, or before the stream's first key frame).
  int Process(VideoCodecFrame* frame) override;
  void Close() override;
  // Creates a decoder writing pictures of this format: 1 when the library
  // took the format. Fails at once while "Divx.dll" is not usable.
  int Open(const BITMAPINFOHEADER* header, const EncoderParams* params) override;

 private:
  void* m_hDecoder = nullptr;
  // The output format, with 5-6-5 masks for 16 bits.
  BITMAPINFOHEADER m_bih{};
  DWORD m_masks[3] = {};
  const EncoderParams* m_pParams = nullptr;  // kept from Open, not used

  CDivxDecoder(const CDivxDecoder&) = delete;
  CDivxDecoder& operator=(const CDivxDecoder&) = delete;
};
