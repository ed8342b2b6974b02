#include "wrapper_fixture.h"

#include "core_fixture.h"

#include "sprocade/resource_cache.h"
#include "standin/bass.h"
#include "standin/d3d8.h"
#include "standin/gdi.h"
#include "standin/user32.h"
#include "standin/win32.h"

namespace coretest {

void WrapperTest::SetUp() {
  standin::win32::ResetKernel();
  standin::win32::ResetKernelFiles();
  standin::win32::ResetUser();
  standin::d3d8::Reset();
  standin::bass::Reset();
  ASSERT_EQ(GetEngineCore(), nullptr) << "a core is left over from another test";
  // Later than any reading of an earlier test: the frame driver keeps the
  // time of its last tick across tests.
  static uint32_t base = 0;
  // The static base grows by 10,000,000 per test within the process, so the third test starts at
  // 30,000,000.
  base += 10'000'000;
  standin::win32::SetManualTime(base);

  parent_ = MakeHostWindow();
  ASSERT_NE(parent_, nullptr);
  // Counted after the host window exists and before the wrapper is made, so TearDown's check
  // counts only fonts the wrapper made.
  fonts_before_ = standin::gdi::Live().fonts;
  wrapper_ = CreateSprocade();
  ASSERT_NE(wrapper_, nullptr);
}

void WrapperTest::TearDown() {
  DestroySprocade(&wrapper_);
  FrameDriver::Get().stop();
  FrameDriver::Get().setListener(nullptr);
  EXPECT_EQ(GetEngineCore(), nullptr) << "the core outlived the wrapper";
  while (GetEngineCore()) ReleaseEngineCore();
  EXPECT_EQ(ResourceCache::Get(), nullptr);
  EXPECT_EQ(SoundPlayer::Get(), nullptr);
  EXPECT_EQ(standin::d3d8::Live().Total(), 0) << "Direct3D objects left alive";
  EXPECT_EQ(standin::d3d8::InvalidCalls(), 0);
  EXPECT_EQ(standin::win32::TimerPeriodBalance(), 0) << "timer periods left requested";
  EXPECT_EQ(standin::gdi::Live().fonts, fonts_before_) << "a font left alive";
  EXPECT_FALSE(standin::bass::IsInitialised()) << "the sound library left open";
  if (parent_) DestroyWindow(parent_);
  standin::win32::ResetUser();
  standin::bass::Reset();
  SetResourceRoot("");
}

bool WrapperTest::Init(int x, int y, int width, int height) {
  bool ok = wrapper_->init(parent_, x, y, width, height);
  EngineCore* core = GetEngineCore();
  // Without a core there is no last error to read, so "no core" is shown instead.
  EXPECT_TRUE(ok) << (core ? core->System_GetLastError() : "no core");
  return ok;
}

RECT WrapperTest::EngineRect() const {
  RECT r{};
  HWND window = wrapper_ ? wrapper_->getWindowHandle() : nullptr;
  if (!window) return r;
  GetWindowRect(window, &r);
  // Treats the RECT as its two corner points and maps both from screen to host client coordinates.
  MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void WrapperTest::Advance(uint32_t ms) {
  standin::win32::AdvanceClock(ms);
  standin::win32::PumpUntilIdle();
}

std::vector<std::string> WrapperTest::LogLines() { return FileLines("Sprocade.log"); }

}  // namespace coretest
