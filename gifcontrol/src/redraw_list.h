#pragma once
// The process-wide redraw of shown controls: GifRedrawList, the controls in
// the order ShowGif listed them (a control listed twice is redrawn twice),
// and one hidden window whose timer 1 asks each of them to be redrawn every
// 200 ms. The window, once made, stays for the rest of the process.
// Apartment threaded: all of it runs on the controls' thread.

#include <vector>

#include <windows.h>

namespace glimmet {

class CGifImage;

// Appends the control, making the timer window first when it does not exist
// yet. False (nothing listed) when the window could not be made.
bool ListForRedraw(CGifImage* control);
// Removes every entry of the control.
void UnlistForRedraw(CGifImage* control);
// The list as it stands, and the timer window (null before the first).
const std::vector<CGifImage*>& GifRedrawList();
HWND TimerWindow();

}  // namespace glimmet
