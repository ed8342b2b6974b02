// Timer: the clock display and its stop watch.

#include "sprocade/timer_widget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "widget_images.h"

namespace KVSprocade {

namespace {

constexpr float kDigitGap = 3.0f;        // between two digits
constexpr float kBeforeDelimiter = 5.0f;  // from a number's end to its delimiter
constexpr float kAfterDelimiter = 8.0f;   // from a delimiter to the next number
// A formatted number longer than this is not drawn at all.
constexpr size_t kMostCharacters = 10;
// The digit image holds ten equal cells, and digit d is drawn from cell d.
constexpr int kStripCells = 10;
constexpr const char* kTwoDigits = "%02d";

// Whether format takes exactly one int: one %d or %i conversion with flags,
// width and precision only ("%%" aside).
bool IsIntFormat(const char* format) {
  // Accepts "%02d" and "%5i". Rejects "%s", "%ld", "%d:%d", a format with no conversion such as
  // "100%%", and a lone '%' at the end, whose next byte is the terminator. Only formats that pass
  // reach snprintf with the single int.
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    if (*++p == '%') continue;
    p += std::strspn(p, "-+ #0123456789.");
    if (*p != 'd' && *p != 'i') return false;
    ++conversions;
  }
  return conversions == 1;
}

int64_t ClampToLong(int64_t value) {
  // Lets a count-up saturate at the LONG range instead of wrapping.
  return std::clamp<int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max());
}

}  // namespace

Timer::Timer(const std::string& type, const std::string& name) : Window(type, name) { MakeEmptyImages(images_); }

Timer::Timer(const Timer& other)
    : Window(other),
      time_(other.time_),
      number_text_(other.number_text_),
      stopped_(other.stopped_),
      type_(other.type_),
      format_(other.format_),
      number_position_(other.number_position_),
      running_(other.running_),
      counted_(other.counted_) {
  CopyImages(other.images_, images_);
}

Timer::~Timer() = default;

bool Timer::LoadImage(const std::string& name, TimerUIPart part, const Rect* rect) {
  LoadPartImage(images_, part, name, rect);
  return true;
}

// ---- Counting ---------------------------------------------------------------------------------

void Timer::StartStopWatch(LONG start) {
  // Resets the carried fraction, so the first tick comes a full second after the start.
  stopped_ = false;
  running_ = true;
  counted_ = 0.0f;
  time_ = start;
}

LONG Timer::StopStopWatch() {
  // Update ignores the watch from now until the next start. The count stays readable through the
  // return value and through Render.
  stopped_ = true;
  running_ = false;
  return time_;
}

void Timer::Update(float elapsed) {
  // The local clock reads the system time when drawn, so only the two counting types keep state
  // here. NaN, infinite, zero and negative steps are dropped so they cannot corrupt the carried
  // fraction.
  if (!running_ || (type_ != CountUp && type_ != CountDown)) return;
  if (!std::isfinite(elapsed) || elapsed <= 0.0f) return;
  counted_ += elapsed;
  // Fractions carry over: steps of 0.4 reach 1.2 on the third call, which counts one second and
  // keeps 0.2.
  if (counted_ < 1.0f) return;
  WindowEventArgs e(this);
  // The tick fires only when the count changed, so a countdown already at 0, or a count-up at the
  // LONG limit, stays silent.
  if (CountSeconds()) fireEvent(EventTickTime, e, EventNamespace);
  // A subscriber may have stopped the watch already.
  if (running_ && type_ == CountDown && time_ <= 0) {
    StopStopWatch();
    // Resets the flag a tick subscriber may have set, so time-out subscribers start unhandled.
    e.handled = 0;
    fireEvent(EventTimeOut, e, EventNamespace);
  }
}

bool Timer::CountSeconds() {
  const double whole = std::floor(static_cast<double>(counted_));
  // For example, 2.7 gives 2 whole seconds and leaves 0.7.
  counted_ -= static_cast<float>(whole);
  // Far more seconds than a count can hold change nothing more.
  const auto seconds = static_cast<int64_t>(std::min(whole, 1e10));
  const LONG before = time_;
  if (type_ == CountUp) {
    time_ = static_cast<LONG>(ClampToLong(int64_t{time_} + seconds));
  } else {
    // A countdown stops at 0: 3 minus 5 seconds gives 0, not -2.
    time_ = static_cast<LONG>(std::max<int64_t>(0, int64_t{time_} - seconds));
  }
  return time_ != before;
}

void Timer::GetTimeNumber(int& hours, int& minutes, int& seconds) const {
  hours = minutes = seconds = 0;
  if (type_ == LocalClock) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    hours = now.wHour;
    minutes = now.wMinute;
    seconds = now.wSecond;
  } else if (type_ == CountUp || type_ == CountDown) {
    // 3725 seconds gives 1 h 2 min 5 s. Hours are not wrapped, so 90000 seconds gives 25 hours.
    hours = time_ / 3600;
    minutes = (time_ - hours * 3600) / 60;
    seconds = time_ % 60;
  }
}

// ---- Drawing -------------------------------------------------------------------------------------

Vector2 Timer::GetNumberDrawPosition() const { return GetPosition() + number_position_; }

void Timer::DrawDial(const float& x, const float& y) { DrawImageAt(images_[DialPart].get(), x, y); }

void Timer::DrawDelimiter(const float& x, const float& y) { DrawImageAt(images_[DelimiterPart].get(), x, y); }

// Returns the drawn digits' width without the gaps, or 0 when there is no digit sprite, the format
// is not a single int, or the text exceeds ten characters. Non-digit characters such as a minus
// sign are skipped. x is a copy, so the caller advances its own pen from the returned width.
float Timer::DrawDigitNumber(int value, float x, float y, const char* format) {
  Sprite* digits = images_[DigitsPart].get();
  if (!digits) return 0.0f;
  if (!format) format = "%d";
  // Cleared before any early return, so a failed call leaves no stale text.
  number_text_.clear();
  if (!IsIntFormat(format)) return 0.0f;
  // The first call only measures. The buffer then gets exactly that many bytes plus the
  // terminator.
  const int length = std::snprintf(nullptr, 0, format, value);
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, value);
    number_text_.assign(buffer.data(), static_cast<size_t>(length));
  }
  if (number_text_.size() > kMostCharacters) return 0.0f;
  // The strip's cells divide the digit image as loaded.
  const float cell_width = digits->GetTextureWidth() / kStripCells;
  int drawn = 0;
  for (char ch : number_text_) {
    if (ch < '0' || ch > '9') continue;
    digits->DrawSprite(x, y, ch - '0', kStripCells, 0, 1);
    x += cell_width + kDigitGap;
    ++drawn;
  }
  return cell_width * static_cast<float>(drawn);
}

// Works from a number's start x: with x 10 and width 40, the delimiter goes at 55 and the next
// number starts at 63.
void Timer::StepPastNumber(float width, float& x, float y) {
  x += static_cast<float>(static_cast<int>(width)) + kBeforeDelimiter;
  DrawDelimiter(x, y);
  x += kAfterDelimiter;
}

void Timer::Render() {
  if (!IsVisible()) return;
  const Vector2& at = GetPosition();
  DrawDial(at.x, at.y);
  int hours = 0, minutes = 0, seconds = 0;
  GetTimeNumber(hours, minutes, seconds);
  const Vector2 pen = GetNumberDrawPosition();
  float x = pen.x;
  // Any other format value draws only the dial.
  switch (format_) {
    case HoursMinutesSeconds:
      StepPastNumber(DrawDigitNumber(hours, x, pen.y, kTwoDigits), x, pen.y);
      StepPastNumber(DrawDigitNumber(minutes, x, pen.y, kTwoDigits), x, pen.y);
      DrawDigitNumber(seconds, x, pen.y, kTwoDigits);
      break;
    case MinutesSeconds:
      StepPastNumber(DrawDigitNumber(minutes, x, pen.y, kTwoDigits), x, pen.y);
      DrawDigitNumber(seconds, x, pen.y, kTwoDigits);
      break;
    case SecondsOnly:
      DrawDigitNumber(seconds, x, pen.y, kTwoDigits);
      break;
  }
}

}  // namespace KVSprocade
