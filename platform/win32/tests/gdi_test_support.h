#pragma once
// Shared by the GDI tests: a fixture that starts every test clean and fails
// it when it leaves GDI objects alive, and small pixel helpers.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "standin/gdi.h"

namespace gdi_test {

class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override { standin::gdi::Reset(); }
  void TearDown() override {
    standin::gdi::LiveObjects live = standin::gdi::Live();
    EXPECT_EQ(live.Total(), 0) << "leaked: dcs " << live.dcs << ", bitmaps " << live.bitmaps << ", brushes "
                               << live.brushes << ", pens " << live.pens << ", fonts " << live.fonts << ", regions "
                               << live.regions;
    EXPECT_EQ(standin::gdi::DeletesOfSelectedObjects(), 0);
    standin::gdi::Reset();
  }
};

// A memory DC holding a new 32-bit top-down DIB section; frees both.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill = RGB(0, 0, 0)) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    old_ = SelectObject(dc_, bitmap_);
    Fill(fill);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The pixel as 0x00RRGGBB (alpha byte dropped).
  uint32_t At(int x, int y) const { return bits_[y * width_ + x] & 0x00FFFFFFu; }
  void Fill(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, width_, height_};
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  void FillRectColor(const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  // Pixels of the given colour (0x00RRGGBB) inside r.
  int Count(uint32_t rgb, RECT r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) n += At(x, y) == rgb;
    }
    return n;
  }
  // Bounding box of the pixels that are not `background`; empty when none.
  RECT Ink(uint32_t background) const {
    RECT box{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (At(x, y) == background) continue;
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
    }
    if (box.right == 0) box = RECT{0, 0, 0, 0};
    return box;
  }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::string Str(const RECT& r) {
  std::string text = "{";
  for (LONG side : {r.left, r.top, r.right, r.bottom}) {
    if (text.size() > 1) text += ',';
    text += std::to_string(side);
  }
  return text + "}";
}

}  // namespace gdi_test
