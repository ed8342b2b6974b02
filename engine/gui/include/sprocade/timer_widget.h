#pragma once
// Timer: the GUI's clock display. A dial image with hours, minutes and
// seconds drawn over it in digit images (a strip of ten equal cells, '0'
// to '9'), showing either the local clock or a count of seconds.
//
// The count changes only when the game sets it, or while the stop watch
// runs: StartStopWatch starts it, StopStopWatch stops it. While it runs,
// Update counts whole seconds of the elapsed time, up for a CountUp timer
// and down to 0 for a CountDown timer, firing "TickTime" (namespace
// "Timer") after each Update that changed the count and "TimeOut" when a
// count down reaches 0, which stops the watch. A timer showing the local
// clock does not count. Child windows are neither updated nor drawn.
//
// Ownership: the dial, digit and delimiter images (a copy gets copies).
//
// User-interface thread only; nothing is locked.

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sprocade/sprite.h"
#include "sprocade/window.h"

namespace KVSprocade {

class SPROCADE_API Timer : public Window {
 public:
  static const std::string EventNamespace;
  static const std::string WidgetTypeName;
  static const std::string EventTimeOut;
  static const std::string EventTickTime;

  enum TimerUIPart : int32_t {
    DialPart = 0,
    DigitsPart = 1,
    DelimiterPart = 2,
  };
  enum TimerType : int32_t {
    LocalClock = 0,  // the local time of day
    CountUp = 1,     // the count of seconds
    CountDown = 2,   // the count of seconds
  };
  enum NumberFormat : int32_t {
    HoursMinutesSeconds = 0,
    MinutesSeconds = 1,
    SecondsOnly = 2,
  };

  // Empty images, time 0, CountUp, SecondsOnly, numbers at (0, 0) of the dial.
  Timer(const std::string& type, const std::string& name);
  Timer(const Timer& other);
  ~Timer() override;

  // The part's image takes the texture of that name, cut at rect (null:
  // the whole image); other values change nothing. True.
  bool LoadImage(const std::string& name, TimerUIPart part, const Rect* rect);

  void SetType(TimerType type) { type_ = type; }
  void SetFormat(NumberFormat format) { format_ = format; }
  void SetTime(LONG time) { time_ = time; }
  LONG GetTime() const { return time_; }
  // Sets the count and starts the watch.
  void StartStopWatch(LONG start);
  // Stops the watch; the count.
  LONG StopStopWatch();
  // Where the first digit goes, from the window's position.
  void SetNumberPositionInDial(Vector2 position) { number_position_ = position; }

  // Counts while the stop watch runs (see above).
  void Update(float elapsed) override;
  // Nothing while hidden. The dial at the window's position, then the
  // numbers the format asks for, each as two digits, with a delimiter
  // between them.
  void Render() override;

 protected:
  // The window's position plus the number position.
  Vector2 GetNumberDrawPosition() const;
  void DrawDial(const float& x, const float& y);
  void DrawDelimiter(const float& x, const float& y);
  // Draws value formatted (null: "%d"; a format for one integer) with its
  // digits from the strip, 3 pixels apart; characters that are not digits
  // are skipped. The width of the digits drawn, gaps not counted; 0 for a
  // text over 10 characters, which is not drawn.
  float DrawDigitNumber(int value, float x, float y, const char* format);
  // Hours, minutes and seconds of the local time (LocalClock) or the count.
  void GetTimeNumber(int& hours, int& minutes, int& seconds) const;

 private:
  // Moves the pen past a number of that width and draws a delimiter there.
  void StepPastNumber(float width, float& x, float y);
  // Applies the whole seconds of counted time; true when the count changed.
  bool CountSeconds();

  LONG time_ = 0;
  std::string number_text_;  // the last formatted number
  bool stopped_ = false;
  TimerType type_ = CountUp;
  NumberFormat format_ = SecondsOnly;
  std::array<std::unique_ptr<Sprite>, 3> images_;  // by TimerUIPart
  Vector2 number_position_;
  bool running_ = false;  // the stop watch counts
  float counted_ = 0.0f;  // seconds of elapsed time not yet counted
};

}  // namespace KVSprocade
