#pragma once
// The DrawText-style layout of Label::AddText (the rules are listed at
// AddText in label.h): it measures with a device context and gives each
// line's place in the text and on the screen.

#include <windows.h>

#include <cstddef>
#include <vector>

namespace KVSprocade {

struct LaidLine {
  size_t start = 0;   // first byte in the text
  size_t length = 0;  // bytes of the line's item
  int x = 0;
  int y = 0;
  bool prefixed = false;  // holds a '&' prefix mark: adds no item
};

// Lays out count bytes of text (-1: up to the zero byte) in rect; rect
// changes as the calculation flag says. Nothing when the context cannot be
// measured.
std::vector<LaidLine> LayOutText(HDC dc, const char* text, int count, RECT& rect, UINT format);

}  // namespace KVSprocade
