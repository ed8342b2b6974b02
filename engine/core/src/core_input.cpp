// The engine core's own input state and the key-name table. Input messages
// of the engine window go to the GUI (see the window procedure); this state
// is sampled when input starts and cleared after every stand-alone frame.

#include <cmath>
#include <cstring>

#include "sprocade/engine_core.h"

namespace {

// Table of a name for each of the 256 key codes, built once; a code with no name gives "?".
struct KeyNames {
  const char* name[256];

  KeyNames() {
    // Every slot starts as "?" so that a code missing from the lists below still gives a string
    // and never a null pointer.
    for (const char*& n : name) n = "?";
    struct Entry {
      int code;
      const char* text;
    };
    static const Entry kNamed[] = {
        {1, "Left Mouse Button"}, {2, "Right Mouse Button"}, {4, "Middle Mouse Button"},
        {8, "Backspace"}, {9, "Tab"}, {13, "Enter"},
        {16, "Shift"}, {17, "Ctrl"}, {18, "Alt"}, {19, "Pause"}, {20, "Caps Lock"},
        {27, "Escape"}, {32, "Space"},
        {33, "Page Up"}, {34, "Page Down"}, {35, "End"}, {36, "Home"},
        {37, "Left Arrow"}, {38, "Up Arrow"}, {39, "Right Arrow"}, {40, "Down Arrow"},
        {45, "Insert"}, {46, "Delete"},
        {91, "Left Win"}, {92, "Right Win"}, {93, "Application"},
        {106, "Multiply"}, {107, "Add"}, {109, "Subtract"}, {110, "Decimal"}, {111, "Divide"},
        {144, "Num Lock"}, {145, "Scroll Lock"},
        {186, "Semicolon"}, {187, "Equals"}, {188, "Comma"}, {189, "Minus"}, {190, "Period"}, {191, "Slash"},
        {192, "Grave"},
        {219, "Left bracket"}, {220, "Backslash"}, {221, "Right bracket"}, {222, "Apostrophe"},
    };
    // Named entries overwrite the "?" defaults one by one; the ranges filled after this do not
    // overlap them.
    for (const Entry& e : kNamed) name[e.code] = e.text;
    static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                           "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static const char* const kNumPad[] = {"NumPad 0", "NumPad 1", "NumPad 2", "NumPad 3", "NumPad 4",
                                          "NumPad 5", "NumPad 6", "NumPad 7", "NumPad 8", "NumPad 9"};
    static const char* const kFunction[] = {"F1", "F2", "F3", "F4", "F5", "F6",
                                            "F7", "F8", "F9", "F10", "F11", "F12"};
    // The digit keys use codes 48 to 57, the character codes of '0' to '9'.
    for (int i = 0; i < 10; ++i) name[48 + i] = kDigits[i];
    // Letters fill 65 to 90; for example key 70 gives kLetters[70 - 65] = "F".
    for (int i = 0; i < 26; ++i) name[65 + i] = kLetters[i];
    // The number pad fills 96 to 105.
    for (int i = 0; i < 10; ++i) name[96 + i] = kNumPad[i];
    // Function keys fill 112 to 123, so key 117 gives kFunction[5] = "F6", not the letter F.
    for (int i = 0; i < 12; ++i) name[112 + i] = kFunction[i];
  }
};

// The function-local static builds the table on the first call only and shares it afterwards.
const KeyNames& KeyNameTable() {
  static const KeyNames table;
  return table;
}

// Keeps every index into key_states_ and the name table within 0 to 255; any other value is
// refused.
bool ValidKey(int key) { return key >= 0 && key < 256; }

// A client coordinate as a pixel of a window `size` pixels across: truncated,
// and kept inside the window (infinities included). Not for NaN.
LONG PixelInside(float v, LONG size) {
  // Without this, a width of 0 would clamp to -1. Otherwise, for a width of 640, -5 gives 0, 12.7
  // gives 12 and 1e9 gives 639.
  if (size <= 0) return 0;
  return static_cast<LONG>(std::fmin(std::fmax(v, 0.0f), static_cast<float>(size - 1)));
}

}  // namespace

// Reads the cursor in client coordinates and clears the key states. Queued events, the last key
// and the wheel are left as they are.
void EngineCore::InputInit() {
  POINT pt{};
  GetCursorPos(&pt);
  ScreenToClient(window_, &pt);
  mouse_x_ = static_cast<float>(pt.x);
  mouse_y_ = static_cast<float>(pt.y);
  std::memset(key_states_, 0, sizeof(key_states_));
}

// Resets everything that holds for one frame. The mouse position and mouse_over_ keep their
// values.
void EngineCore::InputClear() {
  std::memset(key_states_, 0, sizeof(key_states_));
  events_.clear();
  last_key_ = 0;
  last_char_ = 0;
  wheel_ = 0;
}

void EngineCore::InputUpdateMouseOver() {
  // While the mouse is captured, the cursor counts as over the window wherever it is.
  if (captured_) {
    mouse_over_ = true;
    return;
  }
  POINT pt{};
  RECT rc{};
  GetCursorPos(&pt);
  GetClientRect(window_, &rc);
  // The client rectangle is turned into screen coordinates so that it can be compared with the
  // screen position of the cursor.
  POINT corner[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
  ClientToScreen(window_, &corner[0]);
  ClientToScreen(window_, &corner[1]);
  RECT screen = {corner[0].x, corner[0].y, corner[1].x, corner[1].y};
  // PtInRect leaves out the right and bottom edges. The WindowFromPoint test makes the result
  // false where another window covers the spot.
  mouse_over_ = PtInRect(&screen, pt) && WindowFromPoint(pt) == window_;
}

// Either pointer may be null, and that coordinate is then skipped.
void EngineCore::Input_GetMousePos(float* x, float* y) {
  if (x) *x = mouse_x_;
  if (y) *y = mouse_y_;
}

void EngineCore::Input_SetMousePos(float x, float y) {
  // A position that is not a number moves nothing; any other goes to the
  // nearest pixel of the window.
  if (!window_ || std::isnan(x) || std::isnan(y)) return;
  RECT client{};
  GetClientRect(window_, &client);
  // The client rectangle starts at 0,0, so right and bottom are the width and height that
  // PixelInside clamps to.
  POINT pt{PixelInside(x, client.right), PixelInside(y, client.bottom)};
  ClientToScreen(window_, &pt);
  SetCursorPos(pt.x, pt.y);
}

int EngineCore::Input_GetMouseWheel() { return wheel_; }
bool EngineCore::Input_IsMouseOver() { return mouse_over_; }
// Bit 1 of a key's state marks it as pressed and bit 2 as released; InputClear resets both.
bool EngineCore::Input_KeyDown(int key) { return ValidKey(key) && (key_states_[key] & 1) != 0; }
bool EngineCore::Input_KeyUp(int key) { return ValidKey(key) && (key_states_[key] & 2) != 0; }
// Asks the system for the current state and needs the high bit, set while the key is held. Unlike
// Input_KeyDown, this does not depend on the frame.
bool EngineCore::Input_GetKeyState(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// A code outside 0 to 255 gives "?", the same text as an unnamed key.
const char* EngineCore::Input_GetKeyName(int key) { return ValidKey(key) ? KeyNameTable().name[key] : "?"; }

int EngineCore::Input_GetKey() { return last_key_; }
int EngineCore::Input_GetChar() { return last_char_; }

// Takes events oldest first. A null event still drops the front event and returns true.
bool EngineCore::Input_GetEvent(InputEvent* event) {
  if (events_.empty()) return false;
  if (event) *event = events_.front();
  events_.pop_front();
  return true;
}
