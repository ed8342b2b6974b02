// Animate: the play modes frame by frame, the start marker, several steps in
// one update, long pauses, periods that cannot advance, frame lists built by
// hand and by grid, copies, and drawing the current frame.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "sprocade/animate.h"
#include "standin/d3d8.h"
#include "support/d3d_test.h"

namespace {

using coretest::CachedCoreTest;
using KVSprocade::Animate;
using KVSprocade::AnimateFrame;
using KVSprocade::Rect;
using KVSprocade::Size;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// An animation whose fields and Quad a test can read.
class Probe : public Animate {
 public:
  const Quad& quad() const { return *quad_; }
  float period() const { return period_; }
  float scale() const { return scale_; }
  float angle() const { return angle_; }
  const std::vector<AnimateFrame>& frames() const { return frames_; }
};

// n frames of 10 x 10, side by side, played at 4 frames a second (a period
// of exactly 0.25 s).
void AddFrames(Animate& a, int n) {
  for (int i = 0; i < n; ++i) a.AddFrame(Rect(i * 10.0f, 0, i * 10.0f + 10, 10), 0, 1, 0, 255);
  a.SetAnimSpeed(4);
}

// Plays from the start marker: the next update counts.
void PlayCounting(Animate& a) {
  a.Play();
  a.Update(0);
}

// ---- Play modes ------------------------------------------------------------------------------

TEST(AnimateModes, StepFrameByFrame) {
  struct Step {
    int frame;
    bool playing;
  };
  struct Case {
    const char* what;
    int mode;
    int first;  // the frame Play starts on
    std::vector<Step> steps;
  } cases[] = {
      {"forward, loop", 4, 0, {{1, true}, {2, true}, {0, true}, {1, true}}},
      {"forward, no loop: stops on frame 0", 0, 0, {{1, true}, {2, true}, {0, false}, {0, false}}},
      {"reverse, no loop: stops on the last frame", 1, 2, {{1, true}, {0, true}, {2, false}, {2, false}}},
      {"reverse, loop", 5, 2, {{1, true}, {0, true}, {2, true}, {1, true}, {0, true}}},
      {"bit 1 only: rests on the last frame, playing", 2, 0, {{1, true}, {2, true}, {2, true}, {2, true}}},
      {"reverse with bit 1: rests on frame 0, playing", 3, 2, {{1, true}, {0, true}, {0, true}}},
      {"loop with bit 1: rests, playing", 6, 0, {{1, true}, {2, true}, {2, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Animate a;
    AddFrames(a, 3);
    a.SetMode(c.mode);
    a.Play();
    EXPECT_EQ(a.GetCurrentFrameIndex(), c.first);
    a.Update(0.25f);  // only starts the clock
    EXPECT_EQ(a.GetCurrentFrameIndex(), c.first);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      a.Update(0.25f);
      EXPECT_EQ(a.GetCurrentFrameIndex(), c.steps[i].frame) << "step " << i + 1;
      EXPECT_EQ(a.IsPlaying(), c.steps[i].playing) << "step " << i + 1;
    }
  }
}

TEST(AnimateModes, ModeSettersAndWhereTheyLeaveTheCurrentFrame) {
  Animate a;
  AddFrames(a, 4);
  a.SetCurrentFrameIndex(1);
  // Setting reverse alone does not move the frame; a reverse mode does.
  a.SetReverse(true);
  EXPECT_EQ(a.GetCurrentFrameIndex(), 1);
  a.SetMode(5);
  EXPECT_EQ(a.GetCurrentFrameIndex(), 3);
  // Play in reverse starts on the last frame; forward continues where it is.
  a.SetCurrentFrameIndex(1);
  a.Play();
  EXPECT_EQ(a.GetCurrentFrameIndex(), 3);
  a.SetMode(4);
  a.SetCurrentFrameIndex(2);
  a.Play();
  EXPECT_EQ(a.GetCurrentFrameIndex(), 2);

  // Loop(false) and SetReverse(true) on the default mode make mode 1.
  Animate b;
  AddFrames(b, 2);
  b.Loop(false);
  b.SetReverse(true);
  b.Play();
  EXPECT_EQ(b.GetCurrentFrameIndex(), 1);
  b.Update(0);
  b.Update(0.25f);
  b.Update(0.25f);
  EXPECT_FALSE(b.IsPlaying());
  EXPECT_EQ(b.GetCurrentFrameIndex(), 1);
  // SetReverse(false) steps forward again.
  b.SetReverse(false);
  b.Loop(true);
  b.SetCurrentFrameIndex(0);
  PlayCounting(b);
  b.Update(0.25f);
  EXPECT_EQ(b.GetCurrentFrameIndex(), 1);

  // Stop freezes, Resume goes on without restarting the clock.
  b.Stop();
  b.Update(1);
  EXPECT_EQ(b.GetCurrentFrameIndex(), 1);
  b.Resume();
  EXPECT_TRUE(b.IsPlaying());
  b.Update(0.25f);
  EXPECT_EQ(b.GetCurrentFrameIndex(), 0);
}

// ---- Time ----------------------------------------------------------------------------------------

TEST(AnimateTime, TheFirstUpdateAfterPlayOnlyStartsTheClock) {
  Animate a;
  AddFrames(a, 3);
  a.SetAnimSpeed(24);
  a.Play();
  for (int i = 0; i < 5; ++i) {
    a.Update(0.01f);
    EXPECT_EQ(a.GetCurrentFrameIndex(), 0) << "update " << i + 1;
  }
  a.Update(0.01f);
  EXPECT_EQ(a.GetCurrentFrameIndex(), 1);
  // Playing again re-arms the marker.
  a.Play();
  a.Update(10);
  EXPECT_EQ(a.GetCurrentFrameIndex(), 1);
}

TEST(AnimateTime, ADefaultAnimationRunsAt24FramesASecond) {
  Probe a;
  EXPECT_FLOAT_EQ(a.period(), 1.0f / 24);
  EXPECT_FALSE(a.IsPlaying());
  EXPECT_EQ(a.GetCurrentFrameIndex(), 0);
  a.SetAnimSpeed(12);
  EXPECT_FLOAT_EQ(a.period(), 1.0f / 12);
}

TEST(AnimateTime, OneUpdateStepsEveryWholePeriodAndKeepsTheRest) {
  Animate a;
  AddFrames(a, 5);
  PlayCounting(a);
  a.Update(0.625f);  // two and a half periods
  EXPECT_EQ(a.GetCurrentFrameIndex(), 2);
  a.Update(0.125f);  // the half left over completes a third
  EXPECT_EQ(a.GetCurrentFrameIndex(), 3);
}

TEST(AnimateTime, ALongPauseEndsWhereStepByStepWould) {
  struct Case {
    const char* what;
    int mode;
    float dt;
    int frame;
    bool playing;
  } cases[] = {
      // 10^6 periods over three frames: 10^6 mod 3 = 1.
      {"looping forward", 4, 250000.0f, 1, true},
      // 10^6 - 1 steps back from frame 2: (2 - 999999) mod 3 = 2.
      {"looping in reverse", 5, 249999.75f, 2, true},
      {"forward without loop stops", 0, 250000.0f, 0, false},
      {"resting on the end frame", 2, 250000.0f, 2, true},
      {"the largest float", 4, std::numeric_limits<float>::max(), -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Animate a;
    AddFrames(a, 3);
    a.SetMode(c.mode);
    PlayCounting(a);
    a.Update(c.dt);
    if (c.frame >= 0) {
      EXPECT_EQ(a.GetCurrentFrameIndex(), c.frame);
    }
    EXPECT_GE(a.GetCurrentFrameIndex(), 0);
    EXPECT_LT(a.GetCurrentFrameIndex(), 3);
    EXPECT_EQ(a.IsPlaying(), c.playing);
    // The clock keeps its fraction only: the next period steps once.
    int before = a.GetCurrentFrameIndex();
    if (c.playing && c.mode == 4) {
      a.Update(0.25f);
      EXPECT_EQ(a.GetCurrentFrameIndex(), (before + 1) % 3);
    }
  }
}

TEST(AnimateTime, PeriodsAndStepsThatCannotAdvanceDoNothing) {
  struct Case {
    const char* what;
    float fps;
    float dt;
  } cases[] = {
      {"period 0 (infinite speed)", kInf, 1},
      {"negative period", -4, 1},
      {"infinite period (speed 0)", 0, 1},
      {"period not a number", kNaN, 1},
      {"infinite step", 4, kInf},
      {"step not a number", 4, kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Animate a;
    AddFrames(a, 3);
    a.SetAnimSpeed(c.fps);
    PlayCounting(a);
    a.Update(c.dt);
    EXPECT_EQ(a.GetCurrentFrameIndex(), 0);
    EXPECT_TRUE(a.IsPlaying());
    // A usable period afterwards plays normally: nothing was poisoned.
    a.SetAnimSpeed(4);
    a.Update(0);
    a.Update(0.25f);
    EXPECT_EQ(a.GetCurrentFrameIndex(), 1);
  }
}

TEST(AnimateTime, CurrentFramesAtTheEndsOfTheIntRangeWrapSafely) {
  struct Case {
    const char* what;
    int mode;
    int from;
    int frame;
  } cases[] = {
      {"forward from INT_MAX wraps to frame 0", 4, INT_MAX, 0},
      {"reverse from INT_MIN wraps to the last frame", 5, INT_MIN, 2},
      {"forward from a negative frame wraps to 0", 4, -7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Animate a;
    AddFrames(a, 3);
    a.SetReverse(c.mode & Animate::ModeReverse);
    a.SetCurrentFrameIndex(c.from);
    a.Resume();
    a.Update(0);
    a.Update(0.25f);
    EXPECT_EQ(a.GetCurrentFrameIndex(), c.frame);
  }
}

TEST(AnimateTime, NoFramesWrapsOrStopsInPlace) {
  Animate a;
  a.SetAnimSpeed(4);
  PlayCounting(a);
  a.Update(1);
  EXPECT_EQ(a.GetCurrentFrameIndex(), 0);
  EXPECT_TRUE(a.IsPlaying());
  a.SetMode(1);
  EXPECT_EQ(a.GetCurrentFrameIndex(), -1);
  a.Update(0.25f);
  EXPECT_FALSE(a.IsPlaying());
  EXPECT_EQ(a.GetCurrentFrameIndex(), -1);
}

// ---- Frame lists ----------------------------------------------------------------------------------

TEST(AnimateFrames, AddModifyAndClear) {
  Probe a;
  a.AddFrame(Rect(0, 0, 8, 8), 90, 2, 0, 255);
  a.AddFrame(Rect(8, 0, 16, 8), 0, 1, 1, 7);
  ASSERT_EQ(a.GetFrameCount(), 2);
  EXPECT_EQ(a.frames()[1].index, 1);
  EXPECT_FLOAT_EQ(a.frames()[0].angle, 1.5707963f);
  EXPECT_EQ(a.frames()[1].frameData, 7);

  // Inside the list: overwritten, keeping its index.
  a.ModifyFrame(1, Rect(1, 2, 3, 4), 180, 3, 4, 9);
  ASSERT_EQ(a.GetFrameCount(), 2);
  const AnimateFrame& f = a.frames()[1];
  EXPECT_EQ(f.index, 1);
  EXPECT_EQ(f.source, Rect(1, 2, 3, 4));
  EXPECT_FLOAT_EQ(f.angle, 3.1415927f);
  EXPECT_EQ(f.hScale, 3.0f);
  EXPECT_EQ(f.vScale, 4.0f);
  EXPECT_EQ(f.frameData, 9);

  // Past the end (or negative): appended at the end.
  for (int index : {10, -1}) {
    int before = a.GetFrameCount();
    a.ModifyFrame(index, Rect(5, 5, 6, 6), 0, 1, 0, 255);
    ASSERT_EQ(a.GetFrameCount(), before + 1);
    EXPECT_EQ(a.frames().back().index, before);
    EXPECT_EQ(a.frames().back().source, Rect(5, 5, 6, 6));
  }

  // Clearing keeps the current frame, playing and the mode.
  a.SetMode(5);
  a.Play();
  int current = a.GetCurrentFrameIndex();
  a.ClearFrame();
  EXPECT_EQ(a.GetFrameCount(), 0);
  EXPECT_EQ(a.GetCurrentFrameIndex(), current);
  EXPECT_TRUE(a.IsPlaying());
  a.AddFrame(Rect(0, 0, 1, 1), 0, 1, 0, 255);
  a.SetCurrentFrameIndex(0);
  a.Update(0);
  a.Update(0.05f);
  EXPECT_EQ(a.GetCurrentFrameIndex(), 0);  // reverse, looping over one frame
}

TEST(AnimateFrames, AutoSplitCutsAGridRowByRow) {
  Probe a;
  Rect area(0, 0, 100, 64);
  ASSERT_EQ(a.AutoSpliteFrame(Size(32, 32), &area), 8);
  const float xs[] = {0, 32, 64, 96};
  for (int i = 0; i < 8; ++i) {
    const AnimateFrame& f = a.frames()[static_cast<size_t>(i)];
    float x = xs[i % 4], y = (i / 4) * 32.0f;
    EXPECT_EQ(f.index, i);
    EXPECT_EQ(f.source, Rect(x, y, x + 32, y + 32)) << i;
    EXPECT_EQ(f.frameData, 255);
    EXPECT_EQ(f.angle, 0.0f);
    EXPECT_EQ(f.hScale, 1.0f);
    EXPECT_EQ(f.vScale, 0.0f);
  }

  // An area with fractions starts at its truncated corner and steps by
  // truncated positions.
  Rect offset(10.7f, 5.2f, 40, 20);
  ASSERT_EQ(a.AutoSpliteFrame(Size(12.5f, 10), &offset), 6);
  EXPECT_EQ(a.frames()[0].source, Rect(10, 5, 22.5f, 15));
  EXPECT_EQ(a.frames()[1].source, Rect(22, 5, 34.5f, 15));
  EXPECT_EQ(a.frames()[2].source, Rect(34, 5, 46.5f, 15));
  EXPECT_EQ(a.frames()[3].source, Rect(10, 15, 22.5f, 25));

  // A cell larger than the area: one frame.
  Rect small(0, 0, 4, 4);
  EXPECT_EQ(a.AutoSpliteFrame(Size(16, 16), &small), 1);
}

TEST(AnimateFrames, AutoSplitRefusesCellsThatCannotTileAndEndsFarFromTheOrigin) {
  struct Case {
    const char* what;
    Size cell;
    Rect area;
  } cases[] = {
      {"zero width", Size(0, 8), Rect(0, 0, 64, 64)},
      {"zero height", Size(8, 0), Rect(0, 0, 64, 64)},
      {"negative", Size(-8, 8), Rect(0, 0, 64, 64)},
      {"under a pixel", Size(0.5f, 8), Rect(0, 0, 64, 64)},
      {"infinite", Size(kInf, 8), Rect(0, 0, 64, 64)},
      {"not a number", Size(8, kNaN), Rect(0, 0, 64, 64)},
      {"infinite area", Size(8, 8), Rect(0, 0, kInf, 64)},
      {"area not a number", Size(8, 8), Rect(kNaN, 0, 64, 64)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Animate a;
    a.AddFrame(Rect(0, 0, 1, 1), 0, 1, 0, 255);
    EXPECT_EQ(a.AutoSpliteFrame(c.cell, &c.area), 0);
    EXPECT_EQ(a.GetFrameCount(), 0);
  }
  // So far out that a float does not move by one pixel: it still ends.
  Animate far;
  Rect away(1e9f, 0, 1e9f + 1000, 10);
  EXPECT_GE(far.AutoSpliteFrame(Size(1, 1), &away), 1);
}

// ---- Copies -----------------------------------------------------------------------------------------

TEST(AnimateCopies, ACopyHasItsOwnFramesAndEveryField) {
  Probe a;
  AddFrames(a, 3);
  a.SetMode(5);
  a.SetScale(2.5f);
  a.SetAngle(45);
  a.SetPosition(7, 8);
  PlayCounting(a);
  a.Update(0.25f);

  Probe copy(a);
  EXPECT_EQ(copy.GetFrameCount(), 3);
  EXPECT_EQ(copy.GetCurrentFrameIndex(), 1);
  EXPECT_TRUE(copy.IsPlaying());
  EXPECT_EQ(copy.scale(), 2.5f);
  EXPECT_FLOAT_EQ(copy.angle(), 0.7853982f);
  EXPECT_EQ(copy.period(), 0.25f);
  EXPECT_EQ(copy.GetPosition().x, 7.0f);
  EXPECT_NE(&copy.quad(), &a.quad());
  // The copy plays on by itself, in the same direction.
  copy.Update(0.25f);
  EXPECT_EQ(copy.GetCurrentFrameIndex(), 0);
  EXPECT_EQ(a.GetCurrentFrameIndex(), 1);
  a.ClearFrame();
  EXPECT_EQ(copy.GetFrameCount(), 3);

  Probe assigned;
  assigned.AddFrame(Rect(0, 0, 2, 2), 0, 1, 0, 255);
  assigned = copy;
  EXPECT_EQ(assigned.GetFrameCount(), 3);
  EXPECT_EQ(assigned.frames()[2].source, Rect(20, 0, 30, 10));
  EXPECT_EQ(assigned.GetCurrentFrameIndex(), 0);
}

// ---- Drawing ------------------------------------------------------------------------------------------

class AnimateDrawTest : public CachedCoreTest {
 protected:
  void SetUp() override {
    CachedCoreTest::SetUp();
    // Four 8 x 8 cells side by side, each one colour.
    d3dtest::Picture strip;
    strip.width = 32;
    strip.height = 8;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x) strip.argb.push_back(kCellColors[x / 8]);
    dir_.Write("strip.png", d3dtest::EncodePng(strip, true));
  }

  standin::d3d8::Image Frame(Animate& a) {
    return CachedCoreTest::Frame([&] { a.Render(); });
  }

  static constexpr uint32_t kCellColors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
};

TEST_F(AnimateDrawTest, RenderDrawsTheCurrentFrameAtThePosition) {
  Probe a;
  // Both loading forms: the sprite's (through the using) and the animation's.
  ASSERT_TRUE(a.LoadImage("strip.png"));
  Rect whole(0, 0, 32, 8);
  ASSERT_TRUE(a.LoadImage("strip.png", &whole, 0));
  ASSERT_FALSE(a.IsNull());
  Size cell(8, 8);
  ASSERT_EQ(a.AutoSpliteFrame(cell, nullptr), 4);
  a.SetPosition(40, 30);
  a.SetAnimSpeed(4);
  PlayCounting(a);
  for (int step = 0; step < 6; ++step) {
    SCOPED_TRACE(step);
    standin::d3d8::Image frame = Frame(a);
    uint32_t want = kCellColors[step % 4];
    EXPECT_EQ(frame.At(40, 30), want);
    EXPECT_EQ(frame.At(47, 37), want);
    EXPECT_EQ(frame.At(48, 30), 0xFF000000u);
    EXPECT_EQ(frame.At(39, 30), 0xFF000000u);
    a.Update(0.25f);
  }

  // A frame's own angle and scale, about the hot spot: a quarter turn at
  // twice the size around the cell's centre.
  a.ModifyFrame(a.GetCurrentFrameIndex(), Rect(0, 0, 8, 8), 90, 2, 0, 255);
  a.SetHotSpot(4, 4);
  a.Stop();
  Frame(a);
  const Quad& q = a.quad();
  const float want[4][2] = {{48, 22}, {48, 38}, {32, 38}, {32, 22}};
  for (int v = 0; v < 4; ++v) {
    EXPECT_NEAR(q.v[v].x, want[v][0], 1e-4) << v;
    EXPECT_NEAR(q.v[v].y, want[v][1], 1e-4) << v;
  }
}

TEST_F(AnimateDrawTest, AFrameOutsideTheListDrawsNothing) {
  Animate a;
  Rect whole(0, 0, 32, 8);
  ASSERT_TRUE(a.LoadImage("strip.png", &whole, 0));
  a.AutoSpliteFrame(Size(8, 8), nullptr);
  a.SetPosition(10, 10);
  for (int index : {-1, 4, INT_MAX}) {
    a.SetCurrentFrameIndex(index);
    standin::d3d8::ClearJournal();
    standin::d3d8::Image frame = Frame(a);
    EXPECT_TRUE(standin::d3d8::Journal().empty()) << index;
    EXPECT_EQ(frame.At(10, 10), 0xFF000000u) << index;
  }
}

}  // namespace
