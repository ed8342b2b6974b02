#pragma once
// Engines in tests.
//
// Ending one: its destructor stops the microphone, which acknowledges the
// stop with its next block, and the camera's preview, which sends to
// windows of the test's thread. So the engine is deleted on another thread
// while this one lets the clock move (when it is manual) and answers its
// windows.
//
// Knowing where the voice send road is: CountingEngine counts the blocks
// its capture worker has taken, so that a test that moves the clock by hand
// can let the next block come only once the last one has gone out.

#include <atomic>
#include <memory>
#include <thread>

#include "av_engine.h"
#include "standin/user32.h"
#include "standin/wave.h"
#include "standin/win32.h"

namespace mavrion_test {

class CountingEngine : public CAVEngine {
 public:
  // The capture worker calls into this class: it ends before this part.
  ~CountingEngine() override { StopAudioCapture(); }

  void EncodeAndSendAudio(short* samples, int bytes) override {
    CAVEngine::EncodeAndSendAudio(samples, bytes);
    ++m_blocks;
  }
  // Microphone blocks handed to the send road so far (sent or not: the
  // network library sends before its call returns).
  size_t BlocksTaken() const { return m_blocks.load(); }

 private:
  std::atomic<size_t> m_blocks{0};
};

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
