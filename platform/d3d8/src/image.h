#pragma once
// Image files in memory: BMP, DIB, PPM, TGA, uncompressed DDS, PNG and JPEG
// decoded to ARGB, with the format the file stores its pixels in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d3dx8.h"

namespace standin::d3d8::impl {

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // top-down, width x height
  D3DFORMAT file_format = D3DFMT_UNKNOWN;
  D3DXIMAGE_FILEFORMAT file_type = D3DXIFF_BMP;
  bool has_alpha = false;
  UINT mip_levels = 1;
  // DDS only: every level as stored (rows packed, file_format), level 0 first.
  std::vector<std::vector<uint8_t>> raw_levels;
};

// Decodes the file; false with a reason when the data is not an image this
// loader reads. With info_only, only the size and formats are filled in.
bool DecodeImage(const uint8_t* data, size_t size, bool info_only, DecodedImage* out, std::string* error);

}  // namespace standin::d3d8::impl
