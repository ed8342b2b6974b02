// Timer widget: the digits of each format in pixels, the local clock,
// negative and long counts, counting up and down with its events, and
// copies.

#include <functional>
#include <limits>
#include <optional>
#include <sstream>

#include "sprocade/timer_widget.h"
#include "widget_fixture.h"

namespace {

using namespace guitest;

constexpr uint32_t kDial = 0xFF303030;
constexpr uint32_t kDelimiter = 0xFFFFFFFF;
constexpr float kX = 100, kY = 200;     // the timer's position
constexpr float kNumberX = 10, kNumberY = 5;  // the numbers' place on the dial

// Digit d in its own colour.
uint32_t DigitColour(int d) { return 0xFF000000u | static_cast<uint32_t>(20 + d * 23) << 16 | 0x00A0u; }

class TimerTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // Digit cells of a strip are compared exactly: no blending with the
    // neighbouring cell's edge.
    core_->System_SetState(State_TextureFilter, false);
    std::vector<uint32_t> colours;
    for (int d = 0; d < 10; ++d) colours.push_back(DigitColour(d));
    WritePicture("digits.png", Strip(10, 10, colours));  // ten 10 x 10 cells
    WritePicture("dial.png", Solid(200, 40, kDial));
    WritePicture("delimiter.png", Solid(4, 10, kDelimiter));
    timer_ = Make<Timer>("clock", Rect(kX, kY, kX + 200, kY + 40));
    ASSERT_NE(timer_, nullptr);
    EXPECT_TRUE(timer_->LoadImage("dial.png", Timer::DialPart, nullptr));
    EXPECT_TRUE(timer_->LoadImage("digits.png", Timer::DigitsPart, nullptr));
    EXPECT_TRUE(timer_->LoadImage("delimiter.png", Timer::DelimiterPart, nullptr));
    timer_->SetNumberPositionInDial(Vector2(kNumberX, kNumberY));
  }

  // The dial with the numbers as written ("01:02:05"): digits 10 wide and 3
  // apart; a delimiter 5 after a number's digits (gaps not counted) and the
  // next number 8 after the delimiter.
  static Image Expected(const std::string& shown) {
    std::vector<Patch> patches{{Rect(kX, kY, kX + 200, kY + 40), kDial}};
    const float y = kY + kNumberY;
    float start = kX + kNumberX;
    std::istringstream numbers(shown);
    for (std::string number; std::getline(numbers, number, ':');) {
      float x = start;
      for (char digit : number) {
        patches.push_back({Rect(x, y, x + 10, y + 10), DigitColour(digit - '0')});
        x += 13;
      }
      if (numbers.eof()) break;
      const float delimiter = start + 10 * static_cast<float>(number.size()) + 5;
      patches.push_back({Rect(delimiter, y, delimiter + 4, y + 10), kDelimiter});
      start = delimiter + 8;
    }
    return Painted(patches);
  }

  Timer* timer_ = nullptr;
};

TEST_F(TimerTest, NumbersAreDrawnInDigitsOnTheDial) {
  struct Case {
    const char* name;
    Timer::TimerType type;
    Timer::NumberFormat format;
    LONG time;
    const char* shown;
  };
  const Case cases[] = {
      {"hours, minutes, seconds", Timer::CountUp, Timer::HoursMinutesSeconds, 3725, "01:02:05"},
      {"minutes and seconds", Timer::CountUp, Timer::MinutesSeconds, 3725, "02:05"},
      {"seconds", Timer::CountDown, Timer::SecondsOnly, 3725, "05"},
      {"a hundred hours", Timer::CountUp, Timer::HoursMinutesSeconds, 360000 + 59, "100:00:59"},
      // A negative count has a minus sign, which is no digit: skipped.
      {"below zero", Timer::CountUp, Timer::SecondsOnly, -5, "5"},
      {"an unknown format", Timer::CountUp, static_cast<Timer::NumberFormat>(7), 3725, ""},
      {"an unknown type", static_cast<Timer::TimerType>(9), Timer::MinutesSeconds, 3725, "00:00"},
  };
  for (const Case& c : cases) {
    timer_->SetType(c.type);
    timer_->SetFormat(c.format);
    timer_->SetTime(c.time);
    EXPECT_EQ(timer_->GetTime(), c.time);
    EXPECT_TRUE(SameRgb(Frame(), Expected(c.shown))) << c.name;
  }
  timer_->hide();
  EXPECT_EQ(Lit(Frame()), 0);
}

TEST_F(TimerTest, DigitCellsAreTenthsOfTheDigitImageAsLoaded) {
  // The strip is 100 pixels wide in both cases, while the texture holding
  // it is wider: cut from a wider picture, or padded to a power of two.
  std::vector<uint32_t> colours;
  for (int d = 0; d < 10; ++d) colours.push_back(DigitColour(d));
  d3dtest::Picture atlas = Strip(10, 10, colours);
  const d3dtest::Picture rest = Solid(100, 10, 0xFF00FF00);
  for (int y = 0; y < 10; ++y) {
    const auto row = atlas.argb.begin() + static_cast<ptrdiff_t>(y) * 200 + 100;
    atlas.argb.insert(row, rest.argb.begin() + y * 100, rest.argb.begin() + (y + 1) * 100);
  }
  atlas.width = 200;
  WritePicture("atlas.png", atlas);
  WritePicture("digits_pow2.png", Strip(10, 10, colours));
  struct Case {
    const char* name;
    const char* picture;
    std::optional<Rect> cut;
    bool pow2;
  };
  const Case cases[] = {
      {"cut from a wider picture", "atlas.png", Rect(0, 0, 100, 10), false},
      {"in a texture padded to a power of two", "digits_pow2.png", std::nullopt, true},
  };
  timer_->SetFormat(Timer::HoursMinutesSeconds);
  timer_->SetTime(3725);
  for (const Case& c : cases) {
    standin::d3d8::SetPow2TexturesOnly(c.pow2);
    EXPECT_TRUE(timer_->LoadImage(c.picture, Timer::DigitsPart, c.cut ? &*c.cut : nullptr));
    EXPECT_TRUE(SameRgb(Frame(), Expected("01:02:05"))) << c.name;
  }
  standin::d3d8::SetPow2TexturesOnly(false);
}

TEST_F(TimerTest, WithoutDigitsOnlyTheDialAndDelimitersAreDrawn) {
  auto* bare = Make<Timer>("bare", Rect(kX, kY, kX + 200, kY + 40));
  timer_->hide();
  bare->LoadImage("dial.png", Timer::DialPart, nullptr);
  bare->LoadImage("delimiter.png", Timer::DelimiterPart, nullptr);
  EXPECT_TRUE(bare->LoadImage("digits.png", static_cast<Timer::TimerUIPart>(3), nullptr));
  bare->SetFormat(Timer::HoursMinutesSeconds);
  bare->SetTime(3725);
  // Numbers of no width: the delimiters 5 and then 5 + 8 + 5 along.
  EXPECT_TRUE(SameRgb(Frame(), Painted({{Rect(kX, kY, kX + 200, kY + 40), kDial},
                                        {Rect(kX + 5, kY, kX + 9, kY + 10), kDelimiter},
                                        {Rect(kX + 18, kY, kX + 22, kY + 10), kDelimiter}})));
}

TEST_F(TimerTest, TheLocalClockIsShownAtEveryFrame) {
  timer_->SetType(Timer::LocalClock);
  timer_->SetFormat(Timer::HoursMinutesSeconds);
  // A frame whose clock reading did not change while it was drawn; a few
  // tries cover a second boundary falling inside one.
  for (int attempt = 0; attempt < 5; ++attempt) {
    SYSTEMTIME before{}, after{};
    GetLocalTime(&before);
    const Image frame = Frame();
    GetLocalTime(&after);
    if (before.wSecond != after.wSecond) continue;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%02d:%02d:%02d", after.wHour, after.wMinute, after.wSecond);
    EXPECT_TRUE(SameRgb(frame, Expected(shown))) << shown;
    return;
  }
  ADD_FAILURE() << "the clock's second changed during every frame";
}

TEST_F(TimerTest, TheStopWatchCountsUpAndDown) {
  WatchWindow(*timer_, {Timer::EventTickTime, Timer::EventTimeOut});
  struct Step {
    float elapsed;
    LONG time;
    const char* log;
  };
  struct Case {
    const char* name;
    Timer::TimerType type;
    LONG start;
    std::vector<Step> steps;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"down",
       Timer::CountDown,
       3,
       {{0.5f, 3, ""},
        {0.6f, 2, "clock.TickTime"},
        {nan, 2, ""},
        {-4.0f, 2, ""},
        {2.5f, 0, "clock.TickTime,clock.TimeOut"},
        {5.0f, 0, ""}}},
      {"down from nothing", Timer::CountDown, 0, {{1.0f, 0, "clock.TimeOut"}, {1.0f, 0, ""}}},
      {"up", Timer::CountUp, 10, {{1.0f, 11, "clock.TickTime"}, {0.99f, 11, ""}, {1e12f, 2147483647, "clock.TickTime"}}},
      {"the local clock does not count", Timer::LocalClock, 10, {{5.0f, 10, ""}}},
  };
  for (const Case& c : cases) {
    timer_->SetType(c.type);
    timer_->StartStopWatch(c.start);
    for (const Step& s : c.steps) {
      timer_->Update(s.elapsed);
      EXPECT_EQ(timer_->GetTime(), s.time) << c.name << " " << s.elapsed;
      EXPECT_EQ(TakeLog(), s.log) << c.name << " " << s.elapsed;
    }
  }
  // Stopped, or never started: a time the game sets stays.
  timer_->SetType(Timer::CountDown);
  timer_->StartStopWatch(100);
  ui_->Update(1.0f);  // the UI system's update reaches it
  EXPECT_EQ(timer_->StopStopWatch(), 99);
  TakeLog();
  timer_->Update(5.0f);
  timer_->SetTime(7);
  timer_->Update(5.0f);
  EXPECT_EQ(timer_->GetTime(), 7);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(TimerTest, ASubscriberMayStopTheWatchAtATick) {
  timer_->SetType(Timer::CountDown);
  timer_->StartStopWatch(2);
  timer_->subscribeEvent(Timer::EventTickTime, Slot([this](const EventArgs&) {
                           Log().push_back("tick " + std::to_string(timer_->StopStopWatch()));
                           return true;
                         }));
  WatchWindow(*timer_, {Timer::EventTimeOut});
  timer_->Update(3.0f);
  EXPECT_EQ(TakeLog(), "tick 0");
}

TEST_F(TimerTest, ACopyHasImagesOfItsOwn) {
  timer_->SetFormat(Timer::MinutesSeconds);
  timer_->SetTime(754);
  auto copy = std::make_unique<Timer>(*timer_);
  EXPECT_EQ(copy->GetTime(), 754);
  Windows().destroyWindow(timer_);
  ui_->Render();
  EXPECT_TRUE(SameRgb(Frame([&] { copy->Render(); }), Expected("12:34")));
}

}  // namespace
