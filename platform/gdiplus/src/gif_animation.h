#pragma once
// An animated GIF kept as its file (internal to the GDI+ stand-in). Opening
// reads the file's structure only: where each frame's record starts, how it
// is disposed of, its delay. A frame's pixels are composed when it is asked
// for, forward from the frame composed last (or from the start when going
// back), so memory is the file and two canvases whatever the frame count.

#include <cstdint>
#include <memory>
#include <vector>

#include "gdiplus.h"

struct GifFileType;  // giflib's decoder

namespace Gdiplus {

struct ImageData;

// A canvas as a frame left it. `prior` holds what lay under that frame
// while the frame asks to be replaced by it afterwards.
struct ComposedFrame {
  int64_t frame = -1;  // -1: nothing composed yet
  std::vector<uint32_t> pixels;
  std::vector<uint32_t> prior;
};

class GifAnimation {
 public:
  // Reads the structure of `bytes` into a new animation and the image's
  // size, delays and loop count into *info. Ok, or why it cannot be shown.
  static Status Open(std::vector<uint8_t> bytes, ImageData* info, std::unique_ptr<GifAnimation>* out);

  UINT frames() const { return static_cast<UINT>(frames_.size()); }
  // Brings `canvas` to frame `index` (< frames()). Ok, or OutOfMemory.
  Status Compose(UINT index, ComposedFrame& canvas) const;

 private:
  struct Frame {
    uint32_t offset = 0;  // of the image descriptor's separator in the file
    uint16_t left = 0, top = 0, width = 0, height = 0;
    int8_t disposal = 0;
    int16_t transparent = -1;
  };

  GifAnimation() = default;
  void Dispose(const Frame& frame, ComposedFrame& canvas) const;
  void Draw(GifFileType* gif, size_t* position, const Frame& frame, std::vector<uint32_t>& pixels) const;

  std::vector<uint8_t> bytes_;
  UINT width_ = 0;
  UINT height_ = 0;
  std::vector<Frame> frames_;
};

}  // namespace Gdiplus
