#pragma once
// Decoded images (internal to the GDI+ stand-in): GIF, PNG, JPEG and BMP.

#include <cstdint>
#include <memory>
#include <vector>

#include "gdiplus.h"
#include "gif_animation.h"

namespace Gdiplus {

struct ImageData {
  GUID format{};
  UINT width = 0;
  UINT height = 0;
  // The selected frame as width * height ARGB pixels, composited on the
  // canvas (the whole picture of a still image).
  ComposedFrame shown;
  // A GIF's file, from which its frames are composed.
  std::unique_ptr<GifAnimation> gif;
  // GIF frame delays in hundredths of a second: one per frame up to the last
  // frame that had a graphic control extension (frames in between without
  // one count 0). Without any such extension the image has no delay
  // property at all.
  bool has_delays = false;
  std::vector<uint32_t> delays;
  bool has_loop_count = false;
  uint16_t loop_count = 0;

  // A GIF's frames, else the one picture.
  UINT FrameCount() const { return gif ? gif->frames() : 1; }
  // Makes `shown` frame `index` (< FrameCount()).
  Status Select(UINT index);
  // Frame `index` composed apart from `shown`; empty when it cannot be.
  std::vector<uint32_t> PixelsOf(UINT index) const;
};

// Decoders: Ok and *out filled, or the failure.
Status DecodeImage(std::vector<uint8_t> bytes, ImageData* out);
Status DecodeGif(std::vector<uint8_t> bytes, ImageData* out);
Status DecodePng(const std::vector<uint8_t>& bytes, ImageData* out);
Status DecodeJpeg(const std::vector<uint8_t>& bytes, ImageData* out);
// "BM" files (packed DIBs are not image files to GDI+).
Status DecodeBmp(const std::vector<uint8_t>& bytes, ImageData* out);

}  // namespace Gdiplus
