// Fuzz target: an image file (GIF above all) loaded by the GIF control's
// frame player through GDI+, then drawn into a memory DC frame after frame,
// the clock moved on by each frame's delay, until it wraps or has drawn a
// dozen frames.

#include <gdiplus.h>
#include <windows.h>

#include <string>

#include "fuzz_check.h"
#include "gif_player.h"
#include "input_file.h"
#include "standin/win32.h"

namespace {

constexpr int kMaxDraws = 12;

struct Canvas {
  Canvas() {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(GetDC(nullptr), 40, 30);
    SelectObject(dc, bitmap);
  }
  HDC dc;
  HBITMAP bitmap;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Canvas canvas;
  const std::string path = fuzz_input::WriteInput("fuzz.gif", data, size);
  const std::wstring wide(path.begin(), path.end());
  glimmet::GifPlayer player;
  if (!player.Load(wide.c_str())) return 0;
  FUZZ_CHECK(player.Image() != nullptr);
  const RECT rect{0, 0, 40, 30};
  for (int i = 0; i < kMaxDraws; ++i) {
    const bool more = player.DrawTo(canvas.dc, rect);
    FUZZ_CHECK(player.FrameCount() == 0 || player.CurrentFrame() < player.FrameCount());
    if (!more) break;
    standin::win32::AdvanceClock(1000);
  }
  return 0;
}
