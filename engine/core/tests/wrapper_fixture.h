#pragma once
// Test support of the game-facing object: every test starts from reset
// stand-ins with no core, a fresh wrapper and a visible host window, on a
// manual clock that only moves when the test moves it (each test starts
// later than the last, as a real clock would). At its end the wrapper is
// destroyed and nothing may be left: no core, cache or sound player, no
// Direct3D object, no timer period, no font.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sprocade/engine_core.h"
#include "sprocade/engine_wrapper.h"
#include "sprocade/frame_driver.h"

namespace coretest {

class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // init at (x, y, width, height) in the host window; false with the
  // core's last error as a test failure.
  bool Init(int x = 10, int y = 20, int width = 320, int height = 240);
  // The engine window's rectangle in the host's client coordinates.
  RECT EngineRect() const;
  // Moves the clock and delivers every message and timer then due.
  static void Advance(uint32_t ms);
  // Lines of the engine log "Sprocade.log" in the program folder.
  static std::vector<std::string> LogLines();

  EngineWrapper* wrapper_ = nullptr;
  HWND parent_ = nullptr;
  int fonts_before_ = 0;
};

// Counts the frames it receives.
class CountingListener : public FrameListener {
 public:
  void update(float dt) override {
    ++updates;
    steps.push_back(dt);
  }
  void render() override { ++renders; }

  int updates = 0;
  int renders = 0;
  std::vector<float> steps;
};

}  // namespace coretest
