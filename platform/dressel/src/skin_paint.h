#pragma once
// Drawing steps shared by the skinned controls.

#include <afxwin.h>

class CxImage;

namespace dressel {

// Adds to `region` (a region already made) the pixels of the image part
// `src` drawn at `dst` (same size) whose colour is not `transparent`,
// one rectangle per run of a row. With `subtract` the transparent pixels
// are taken out of `region` instead.
void CombineImageRegion(HRGN region, const CxImage& image, const RECT& src, POINT dst, COLORREF transparent,
                        bool subtract);
// The region of the image part src at (0, 0) without its transparent
// pixels; the caller owns it.
HRGN RegionOfImage(const CxImage& image, const RECT& src, COLORREF transparent);

// A memory DC over a bitmap of the size of `rect`, copied to `target` at
// `rect` when it goes away: the controls paint off screen, then show the
// result at once.
class BufferedDC {
 public:
  BufferedDC(CDC& target, const RECT& rect);
  ~BufferedDC();
  BufferedDC(const BufferedDC&) = delete;
  BufferedDC& operator=(const BufferedDC&) = delete;
  CDC& dc() { return m_dc; }

 private:
  CDC& m_target;
  RECT m_rect;
  CDC m_dc;
  CBitmap m_bitmap;
  CBitmap* m_old = nullptr;
};

// The font a control draws with: its own (WM_GETFONT), else its parent's,
// else the default GUI font.
HFONT ControlFont(HWND control);

}  // namespace dressel
