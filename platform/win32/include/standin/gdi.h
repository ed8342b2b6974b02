#pragma once
// Test control of the GDI part of the Windows stand-in (namespace
// standin::gdi). Production code never calls this.

#include <cstdint>
#include <string>
#include <vector>

#include "win32/gdi.h"

namespace standin::gdi {

// ---- Pixels -------------------------------------------------------------------
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top-down, alpha 255
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool Empty() const { return pixels.empty(); }
};

// The pixels of a bitmap (empty for an unknown handle).
Image ReadBitmap(HBITMAP bitmap);
// Everything the DC draws on: a memory DC's bitmap, a window DC's window
// (client area for GetDC, whole window for GetWindowDC), the screen.
Image ReadDc(HDC hdc);
// A window as it would show on a screen: its backing store with its visible
// children drawn over it in z-order, each cut to its window region and to
// its parent's client area. What was never drawn is black; empty for a
// window that does not exist.
Image ReadWindow(HWND hwnd, bool with_children = true);
// Writes an image as a PNG file (host path); false on failure.
bool SavePng(const Image& image, const std::string& host_path);

// ---- Display ----------------------------------------------------------------------
// The depth GetDeviceCaps(BITSPIXEL) reports and the format GetDIBits gives
// for device bitmaps: 16 (5-6-5 bit fields), 24 or 32 (the default).
// Device bitmaps and backing stores keep 32 bits whatever the depth.
void SetDisplayDepth(int bits);

// ---- Fonts -------------------------------------------------------------------------
// The built-in face whose characters are solid boxes: a single-byte character
// is height / 2 pixels wide, a double-byte one height pixels (6 and 12 at the
// default height 12), ascent height - height / 6. Each visible character is
// a box one pixel narrower than its advance, from one pixel below the cell
// top down to the baseline.
inline constexpr const char* kCellFace = "Standin Cells";
// Every font uses the cell face (layout tests that must not depend on a font
// file), until Reset.
void UseCellFaceForAll(bool on);
// The family a font is drawn with: "AR PL UMing CN" for "宋体", kCellFace, ...
std::string FaceOf(HFONT font);

// ---- Objects -----------------------------------------------------------------------
// Live objects by kind (stock objects are not counted; DCs from GetDC count
// until released).
struct LiveObjects {
  int dcs = 0;
  int bitmaps = 0;
  int brushes = 0;
  int pens = 0;
  int fonts = 0;
  int regions = 0;
  int Total() const { return dcs + bitmaps + brushes + pens + fonts + regions; }
};
LiveObjects Live();
// DeleteObject calls on objects still selected into a DC (a selected bitmap
// is then not deleted; a brush, pen or font goes once deselected).
int DeletesOfSelectedObjects();

// Deletes every object tests left alive (stock objects stay), forgets the
// screen's pixels, and restores the defaults: depth 32, real faces.
// Windows' backing stores stay with their windows.
void Reset();

}  // namespace standin::gdi
