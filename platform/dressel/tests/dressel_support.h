#pragma once
// Shared by the skinned-control tests: a fixture with a clean window
// manager, a working directory of skin images made by the test, pumping,
// and pixel helpers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dressel/SkinImageManager.h"
#include "afxwin.h"
#include "fixtures.h"
#include "standin/gdi.h"
#include "standin/hall.h"
#include "standin/mfc.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "testing/temp_dir.h"

namespace dressel_test {

constexpr uint32_t kKey = 0xFFFF00FF;  // the skins' transparent colour

// A w x h image of one colour, with the listed pixels in other colours.
struct Pixel {
  int x, y;
  uint32_t argb;
};
inline std::string Png(int w, int h, uint32_t fill, const std::vector<Pixel>& others = {}) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, fill);
  for (const Pixel& p : others) px[static_cast<size_t>(p.y) * w + p.x] = p.argb;
  return gdiplus_test::MakePng(w, h, px);
}

// Looks side by side, one colour each.
inline std::string Strip(int lookW, int h, const std::vector<uint32_t>& looks) {
  const int w = lookW * static_cast<int>(looks.size());
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = looks[x / lookW];
  }
  return gdiplus_test::MakePng(w, h, px);
}

inline uint32_t Argb(COLORREF c) {
  return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

inline int CountPixels(const standin::gdi::Image& image, uint32_t argb, const RECT& in) {
  int n = 0;
  for (int y = std::max<int>(0, in.top); y < std::min<int>(image.height, in.bottom); ++y) {
    for (int x = std::max<int>(0, in.left); x < std::min<int>(image.width, in.right); ++x) n += image.At(x, y) == argb;
  }
  return n;
}

inline void Pump() { standin::win32::PumpUntilIdle(); }

class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::win32::ResetUser();
    standin::mfc::Reset();
    standin::hall::Reset();
    standin::gdi::UseCellFaceForAll(true);
    standin::win32::SetManualTime(1000);
    standin::hall::SetWorkingDirectory(dir.WinPath());
    CSkinImageManager::getSingleton().Clear();
  }
  void TearDown() override {
    CSkinImageManager::getSingleton().Clear();
    standin::win32::ResetUser();
    standin::mfc::Reset();
    standin::hall::Reset();
    standin::gdi::Reset();
    standin::win32::SetClockMode(standin::win32::ClockMode::Real);
  }
  // Writes a skin file below the working directory ("data/x.png").
  void Skin(const std::string& relative, const std::string& bytes) { dir.Write(relative, bytes); }

  hall::testing::TempDir dir;
};

}  // namespace dressel_test
