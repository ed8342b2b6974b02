#pragma once
// Device-independent bitmaps as files hold them ("BM" files and packed
// DIBs): every header size, 1 to 32 bits per pixel, palettes and bit masks,
// bottom-up and top-down rows; no run-length compression. Shared by the
// stand-ins that read bitmap files (D3DX, GDI+). Not for tests.

#include <cstdint>
#include <string>
#include <vector>

#include "standin/detail/byte_reader.h"

namespace standin::detail {

struct DibPixels {
  int width = 0;
  int height = 0;
  int bits = 0;  // per pixel, as stored
  // Channel masks of 16-, 24- and 32-bit pixels (zero for palette bitmaps);
  // alpha_mask is 0 when the file keeps no alpha.
  uint32_t red_mask = 0, green_mask = 0, blue_mask = 0, alpha_mask = 0;
  std::vector<uint32_t> argb;  // top-down, width x height; empty with info_only
};

// Decodes the bitmap whose header starts at header_at. With `file` the data
// starts with a BITMAPFILEHEADER, whose offset locates the pixels; else they
// follow the header and palette. False with a reason for what is not a
// bitmap this decoder reads or is cut short.
bool DecodeDib(const ByteReader& r, size_t header_at, bool file, bool info_only, DibPixels* out, std::string* error);
// A packed DIB's header at the start of the data.
bool LooksLikeDib(const ByteReader& r);

}  // namespace standin::detail
