/*
 * Every message a recording window receives goes through RecordingProc into the one process-wide
 * Recorder, and is then answered by the test's Handler if it returns a value, or else by
 * DefWindowProcA. Tests make windows of that class with MakeWindow, set a Handler to watch or
 * refuse messages, and afterwards filter the log by message and window with Messages, Of and
 * Count. UserTest::SetUp puts the clock in real mode, resets the window manager, clears the log
 * and handler, and registers the class; TearDown clears and resets again, so no records, handler
 * or windows carry into the next test.
 */
#pragma once
// Shared helpers of the window manager's tests: a window class that records
// the messages it receives, and a fixture that resets the window manager.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "standin/user32.h"
#include "standin/win32.h"

// Rectangles compare and print in test messages.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace usertest {

// The lparam is kept as a value, not the data it points to, so tests that need a CREATESTRUCTA or
// STYLESTRUCT read it inside a Handler while the message is being handled.
struct Record {
  HWND hwnd;
  UINT msg;
  WPARAM wparam;
  LPARAM lparam;
};

// Messages received by windows of the recording class, from any thread.
class Recorder {
 public:
  // Function-local static, built on first use and shared by every thread and window in the
  // process.
  static Recorder& Get() {
    static Recorder r;
    return r;
  }
  // Dropping the handler here as well means a handler set for one case stops answering once the
  // next case clears.
  void Clear() {
    std::lock_guard<std::mutex> g(lock_);
    records_.clear();
    handler_ = nullptr;
  }
  void Add(const Record& r) {
    std::lock_guard<std::mutex> g(lock_);
    records_.push_back(r);
  }
  // Returns a copy taken under the lock, so the filters below loop over it without holding the
  // lock while other threads keep adding.
  std::vector<Record> All() {
    std::lock_guard<std::mutex> g(lock_);
    return records_;
  }
  // The messages among `interesting` received (by hwnd, when not null), in order.
  std::vector<UINT> Messages(const std::vector<UINT>& interesting, HWND hwnd = nullptr) {
    std::vector<UINT> out;
    for (auto& r : All()) {
      // A null hwnd matches every window.
      if (hwnd && r.hwnd != hwnd) continue;
      if (std::find(interesting.begin(), interesting.end(), r.msg) != interesting.end()) out.push_back(r.msg);
    }
    return out;
  }
  std::vector<Record> Of(UINT msg, HWND hwnd = nullptr) {
    std::vector<Record> out;
    for (auto& r : All()) {
      if (r.msg == msg && (!hwnd || r.hwnd == hwnd)) out.push_back(r);
    }
    return out;
  }
  size_t Count(UINT msg, HWND hwnd = nullptr) { return Of(msg, hwnd).size(); }
  // Answers messages instead of DefWindowProcA when it returns a value.
  using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
  void SetHandler(Handler h) {
    std::lock_guard<std::mutex> g(lock_);
    handler_ = std::move(h);
  }
  // Hands back a copy, so RecordingProc calls the handler outside the lock and a handler that
  // sends messages to recording windows can reach Add again without blocking on the mutex.
  Handler GetHandler() {
    std::lock_guard<std::mutex> g(lock_);
    return handler_;
  }

 private:
  std::mutex lock_;
  std::vector<Record> records_;
  Handler handler_;
};

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Recorded before the handler runs, so messages the handler answers still appear in the log.
  Recorder::Get().Add(Record{hwnd, msg, wparam, lparam});
  if (auto h = Recorder::Get().GetHandler()) {
    if (auto r = h(hwnd, msg, wparam, lparam)) return *r;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

inline const char* kClass = "RecordingWindow";

// RegisterClassA gives 0 when the name is already registered; UserTest::SetUp asserts the first
// registration in each test succeeds.
inline ATOM RegisterRecordingClass(UINT style = CS_DBLCLKS, const char* name = kClass, int extra = 0) {
  WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = RecordingProc;
  wc.cbWndExtra = extra;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  return RegisterClassA(&wc);
}

inline HWND MakeWindow(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, int id = 0,
                       DWORD ex_style = 0, const char* text = "") {
  // The id travels in the HMENU argument, which for a child window is its control id.
  return CreateWindowExA(ex_style, kClass, text, style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

inline RECT WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

inline RECT ClientRect(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  return r;
}

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::win32::SetClockMode(standin::win32::ClockMode::Real);
    standin::win32::ResetUser();
    Recorder::Get().Clear();
    // For this to pass in every test, the class left by the previous test must be gone after
    // ResetUser.
    ASSERT_NE(RegisterRecordingClass(), 0);
  }
  void TearDown() override {
    Recorder::Get().Clear();
    standin::win32::ResetUser();
    standin::win32::SetClockMode(standin::win32::ClockMode::Real);
  }
};

}  // namespace usertest
