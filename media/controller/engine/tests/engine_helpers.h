#pragma once
// Ending an engine in a test: its destructor stops the microphone, which
// acknowledges the stop with its next block, and the camera's preview,
// which sends to windows of the test's thread. So the engine is deleted on
// another thread while this one lets the clock move (when it is manual) and
// answers its windows.

#include <atomic>
#include <memory>
#include <thread>

#include "av_engine.h"
#include "standin/user32.h"
#include "standin/wave.h"
#include "standin/win32.h"

namespace mavrion_test {

// False when the engine did not end within the bound.
inline bool DeleteWhileTimePasses(std::unique_ptr<CAVEngine> engine) {
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    engine.reset();
    done = true;
  });
  const bool ended = standin::win32::PumpUntil([&] {
    if (standin::win32::GetClockMode() == standin::win32::ClockMode::Manual) {
      standin::win32::AdvanceClock(10);
      standin::wave::WaitForDevices();
    }
    return done.load();
  });
  stopper.join();
  return ended;
}

}  // namespace mavrion_test
