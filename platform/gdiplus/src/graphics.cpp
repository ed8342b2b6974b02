// Drawing images on device contexts.
//
// Drawing needs the pixels behind an HDC, which the GDI part of the Windows
// stand-in provides; until that part exists every draw reports
// NotImplemented (the image data is complete and can be checked through
// standin::gdiplus).

#include "image_data.h"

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

Status Graphics::DrawImage(Image* image, INT, INT, INT, INT) {
  if (!hdc_ || !image || !image->Data()) return last_status_ = InvalidParameter;
  return last_status_ = NotImplemented;
}

}  // namespace Gdiplus
