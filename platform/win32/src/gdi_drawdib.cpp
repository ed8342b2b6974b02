// DrawDib: video frames drawn with StretchDIBits.

#include <cstring>

#include "gdi_internal.h"
#include "standin/detail/handles.h"
#include "vfw.h"
#include "win32/handle.h"
#include "win32/winerror.h"

namespace {

// Per-handle state. The lock serializes DrawDibBegin and DrawDibEnd writing these fields with
// DrawDibDraw reading them.
struct DrawDib {
  std::mutex lock;
  std::vector<uint8_t> format;  // header with masks or colours; empty before DrawDibBegin
  // -1 means Begin gave no size, so DrawDibDraw falls back to the source size.
  int dst_width = -1, dst_height = -1;
};

standin::detail::HandleTable<DrawDib>& Table() {
  // Allocated once and never freed, so the table outlives the destructors of other static objects.
  static auto* t = new standin::detail::HandleTable<DrawDib>();
  return *t;
}

std::shared_ptr<DrawDib> Find(HDRAWDIB hdd) { return Table().Get(standin::detail::HandleValue(hdd)); }

// The bytes of a header with what follows it: the masks or colours are read
// from the header's first 40 bytes on (inside a larger header).
std::vector<uint8_t> CopyFormat(const BITMAPINFOHEADER* h) {
  // BI_BITFIELDS adds three 4-byte masks. An 8-bit picture with biClrUsed 0 adds 256 colours of 4
  // bytes, which is 1024 bytes.
  size_t table = 0;
  if (h->biCompression == BI_BITFIELDS) {
    table = 12;
  } else if (h->biBitCount <= 8) {
    table = 4 * (h->biClrUsed ? std::min<size_t>(h->biClrUsed, 256) : (size_t{1} << h->biBitCount));
  }
  // A 40-byte header at 8 bits copies 40 + 1024 = 1064 bytes. A larger header with no table copies
  // just biSize bytes.
  size_t size = std::max<size_t>(h->biSize, sizeof(BITMAPINFOHEADER) + table);
  const auto* p = reinterpret_cast<const uint8_t*>(h);
  return std::vector<uint8_t>(p, p + size);
}

bool Drawable(const BITMAPINFOHEADER* h) {
  bool ok = false;
  // Called with null bits, so only the header is checked. The picture is accepted only when View
  // reports ok.
  standin::gdi_impl::Surface::View(reinterpret_cast<const BITMAPINFO*>(h), DIB_RGB_COLORS, nullptr, &ok);
  return ok;
}

}  // namespace

extern "C" {

HDRAWDIB DrawDibOpen(void) {
  uint32_t v = Table().Insert(std::make_shared<DrawDib>());
  // An Insert result of 0 is treated as failure and gives a null handle.
  return v ? standin::detail::MakeHandle<HDRAWDIB>(v) : nullptr;
}

BOOL DrawDibClose(HDRAWDIB hdd) { return Table().Remove(standin::detail::HandleValue(hdd)) ? TRUE : FALSE; }

BOOL DrawDibBegin(HDRAWDIB hdd, HDC, int dst_width, int dst_height, const BITMAPINFOHEADER* format, int, int, UINT) {
  auto d = Find(hdd);
  // The header is checked before the lock is taken, so a rejected format leaves the state from the
  // previous Begin untouched.
  if (!d || !format || !Drawable(format)) return FALSE;
  std::lock_guard<std::mutex> g(d->lock);
  d->format = CopyFormat(format);
  d->dst_width = dst_width;
  d->dst_height = dst_height;
  return TRUE;
}

BOOL DrawDibEnd(HDRAWDIB hdd) {
  auto d = Find(hdd);
  if (!d) return FALSE;
  std::lock_guard<std::mutex> g(d->lock);
  // Later draws without their own header then fail. The destination size from Begin is kept.
  d->format.clear();
  return TRUE;
}

BOOL DrawDibDraw(HDRAWDIB hdd, HDC hdc, int x, int y, int dst_width, int dst_height, const BITMAPINFOHEADER* format,
                 const void* bits, int src_x, int src_y, int src_width, int src_height, UINT flags) {
  auto d = Find(hdd);
  if (!d) return FALSE;
  // The header is copied under the lock, so StretchDIBits below runs without holding it.
  std::vector<uint8_t> header;
  {
    std::lock_guard<std::mutex> g(d->lock);
    if (format) {
      if (!Drawable(format)) return FALSE;
      header = CopyFormat(format);
    } else {
      header = d->format;
    }
    // The Begin values may be -1 themselves, and then the source size is used further down.
    if (dst_width < 0) dst_width = d->dst_width;
    if (dst_height < 0) dst_height = d->dst_height;
  }
  if (header.empty() || !bits) return FALSE;
  // Succeeds after the header and bits checks without touching the DC.
  if (flags & DDF_DONTDRAW) return TRUE;
  BITMAPINFOHEADER h;
  std::memcpy(&h, header.data(), sizeof(h));
  int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (src_width < 0) src_width = width;
  if (src_height < 0) src_height = height;
  if (dst_width < 0) dst_width = src_width;
  if (dst_height < 0) dst_height = src_height;
  // StretchDIBits measures a bottom-up picture's source from its lower edge.
  int from_bottom = h.biHeight > 0 ? height - src_y - src_height : src_y;
  return StretchDIBits(hdc, x, y, dst_width, dst_height, src_x, from_bottom, src_width, src_height, bits,
                       reinterpret_cast<const BITMAPINFO*>(header.data()), DIB_RGB_COLORS, SRCCOPY) != 0
             ? TRUE
             : FALSE;
}

// No palette is realized, and the result is always 0.
UINT DrawDibRealize(HDRAWDIB, HDC, BOOL) { return 0; }

}  // extern "C"
