#pragma once
// Video formats as the stand-in's filters handle them, their media types,
// and the pixel conversions of cameras and the colour converter.

#include <cstdint>
#include <optional>
#include <vector>

#include "standin/dshow.h"
#include "strmif.h"
#include "testing/video_frames.h"

namespace dshow {

using standin::dshow::PixelFormat;

struct VideoFormat {
  PixelFormat format = PixelFormat::Rgb24;
  int width = 0;
  int height = 0;
  REFERENCE_TIME frame_time = 0;  // 100 ns per frame; 0: unknown
  bool operator==(const VideoFormat&) const = default;
};

int BitsOf(PixelFormat format);
const GUID& SubtypeOf(PixelFormat format);
// The bytes of one picture: RGB rows padded to 4 bytes, YUV rows unpadded.
size_t ImageBytes(const VideoFormat& format);

// A media type of this format with its VIDEOINFOHEADER (CoTaskMemAlloc'd).
AM_MEDIA_TYPE MakeMediaType(const VideoFormat& format);
// The same in a CoTaskMemAlloc'd type, as GetFormat and GetStreamCaps give.
AM_MEDIA_TYPE* NewMediaType(const VideoFormat& format);
void FreeMediaType(AM_MEDIA_TYPE& type);
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE& source);
// The format a media type describes, read from its bitmap header (the
// compression and bit count, whatever the subtype says); none for formats
// the stand-in does not know.
std::optional<VideoFormat> FormatOf(const AM_MEDIA_TYPE& type);

// A picture in the format's layout (RGB bottom-up, YUV top-down, BT.601).
std::vector<uint8_t> FromRgb(const hall::testing::RgbImage& image, PixelFormat format);
hall::testing::RgbImage ToRgb(const uint8_t* data, const VideoFormat& format);

}  // namespace dshow
