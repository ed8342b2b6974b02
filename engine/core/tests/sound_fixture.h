#pragma once
// Engine core tests with sound: the "bass.dll" stand-in starts afresh and
// mixes on a manual clock that stands still until a test moves it; the core
// has sound on at kSoundRate (8 frames per millisecond).

#include <cstdint>
#include <vector>

#include "core_fixture.h"
#include "standin/bass.h"
#include "standin/win32.h"

namespace coretest {

constexpr int kSoundRate = 8000;

class SoundCoreTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    standin::bass::Reset();
    standin::win32::SetManualTime(1000);
    core_->System_SetState(State_UseSound, true);
    core_->System_SetState(State_SampleRate, kSoundRate);
  }
  void TearDown() override {
    CoreTest::TearDown();
    EXPECT_FALSE(standin::bass::IsInitialised()) << "the core left the sound library open";
    standin::bass::Reset();
    standin::win32::ResetKernelFiles();
  }

  // Moves the clock by ms and returns the left and right samples mixed
  // since the last call.
  static std::vector<int16_t> Mixed(uint32_t ms) {
    standin::win32::AdvanceClock(ms);
    return standin::bass::TakeOutput();
  }
};

}  // namespace coretest
