#pragma once
// Drawing steps shared by the skinned controls.

#include <afxwin.h>

class CxImage;

namespace dressel {

// Adds to `region` (a region already made) the pixels of the image part
// `src` stretched over `dst` whose colour is not `transparent`, one
// rectangle per run of a row. A pixel of dst takes the source pixel under
// its centre, as the stretching blits do, so the shape fits what is drawn.
// With `subtract` the transparent pixels are taken out of `region` instead.
void CombineImageRegion(HRGN region, const CxImage& image, const RECT& src, const RECT& dst, COLORREF transparent,
                        bool subtract);
// The region of the image part src stretched to size and placed at (0, 0),
// without its transparent pixels; the caller owns it.
HRGN RegionOfImage(const CxImage& image, const RECT& src, SIZE size, COLORREF transparent);

// Selects an object into a DC for the guard's life, then puts back what
// was selected before.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(::SelectObject(dc, object)) {}
  ~SelectedObject() {
    if (m_old != nullptr) ::SelectObject(m_dc, m_old);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_old;
};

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

// Paints into dc (a DC of the control's client area) what its parent shows
// under the control, by asking the parent for WM_PRINTCLIENT: how a
// transparent control shows through even when its parent clips children.
void PaintParentUnder(HWND control, CDC& dc);

// The font a control draws with: its own (WM_GETFONT), else its parent's,
// else the default GUI font.
HFONT ControlFont(HWND control);

}  // namespace dressel
