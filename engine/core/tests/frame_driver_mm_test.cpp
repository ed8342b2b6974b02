// The frame driver's multimedia timer path: its ticks run on the timer
// thread under the driver's tick lock, and stopping waits for a tick in
// flight, so that nothing ticks once stop has returned.

#include <gtest/gtest.h>

#include <mutex>

#include "standin/win32.h"
#include "testing/wait.h"
#include "wrapper_fixture.h"

namespace {

using coretest::CountingListener;
using coretest::WrapperTest;

TEST_F(WrapperTest, MultimediaTicksRunUnderTheTickLockUntilStopped) {
  standin::win32::SetClockMode(standin::win32::ClockMode::Real);
  ASSERT_TRUE(Init());
  FrameDriver& driver = FrameDriver::Get();
  CountingListener listener;
  auto counts = [&] {
    std::lock_guard<std::mutex> lock(driver.TickLock());
    return std::make_pair(listener.updates, listener.renders);
  };
  {
    std::lock_guard<std::mutex> lock(driver.TickLock());
    driver.setListener(&listener);
  }
  driver.setMultimedia(true);
  ASSERT_TRUE(wrapper_->start(60));
  EXPECT_TRUE(hall::testing::WaitUntil([&] {
    auto [updates, renders] = counts();
    return updates >= 5 && renders >= 2;
  }));
  wrapper_->pause();
  auto stopped = counts();
  standin::win32::WaitForTimerCallbacks();
  EXPECT_EQ(counts(), stopped);
  {
    std::lock_guard<std::mutex> lock(driver.TickLock());
    for (float dt : listener.steps) {
      EXPECT_GT(dt, 0.0f);
      EXPECT_LE(dt, 0.2f);
    }
  }
  driver.setMultimedia(false);
  driver.setListener(nullptr);
}

}  // namespace
