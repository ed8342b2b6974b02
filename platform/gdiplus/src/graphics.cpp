// Drawing images on device contexts: the active frame is scaled to the
// nearest pixel and blended by its alpha into what the DC holds, through the
// GDI part's drawing.

#include <algorithm>

#include "image_data.h"
#include "standin/detail/gdi_draw.h"

namespace Gdiplus {

Graphics::Graphics(HDC hdc) : hdc_(hdc) {
  if (!hdc) last_status_ = InvalidParameter;
}

Graphics::~Graphics() = default;

Graphics* Graphics::FromHDC(HDC hdc) { return new Graphics(hdc); }

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image || !image->Data()) return last_status_ = InvalidParameter;
  return DrawImage(image, x, y, static_cast<INT>(image->Data()->width), static_cast<INT>(image->Data()->height));
}

Status Graphics::DrawImage(Image* image, const Rect& rect) {
  return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  if (!hdc_ || !image || !image->Data()) return last_status_ = InvalidParameter;
  const ImageData& data = *image->Data();
  const std::vector<uint32_t>& pixels = data.shown.pixels;
  if (data.width == 0 || data.height == 0 || pixels.size() != static_cast<size_t>(data.width) * data.height) {
    return last_status_ = InvalidParameter;
  }
  if (width == 0 || height == 0) return last_status_ = Ok;
  int w = static_cast<int>(data.width), h = static_cast<int>(data.height);
  if (!standin::detail::DrawArgb(hdc_, x, y, width, height, pixels.data(), w, h, w)) {
    return last_status_ = InvalidParameter;
  }
  return last_status_ = Ok;
}

}  // namespace Gdiplus
