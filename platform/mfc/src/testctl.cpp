// Test control of the framework.

#include "afximpl.h"
#include "standin/mfc.h"

namespace standin::mfc {

#if AFX_HAVE_GDI
void ResetFontDialogs();  // fontdlg.cpp
void ResetFileDialogs();  // filedlg.cpp
#endif

// Clears the framework state a test may leave behind: temporary wrapper objects, the menu being
// tracked, the dialogs' scripted answers in GDI builds, and the menus.
void Reset() {
  afx::DeleteTemporaries();
  afx::State().tracking_menu = nullptr;
#if AFX_HAVE_GDI
  ResetFontDialogs();
  ResetFileDialogs();
#endif
  standin::win32::ResetMenus();
}

size_t TemporaryObjectCount() { return afx::TemporaryCount(); }

// Always returns at least one line. CR LF, a lone CR or a lone LF each end a line, so "a\r\nb\n"
// gives "a", "b" and an empty last line.
std::vector<std::string> TextLines(HWND control) {
  std::vector<std::string> lines(1);
  const int n = ::GetWindowTextLengthA(control);
  // One extra byte leaves room for the terminator that GetWindowTextA writes.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  ::GetWindowTextA(control, text.data(), n + 1);
  text.resize(static_cast<size_t>(n));
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back().push_back(text[i]);
    }
  }
  return lines;
}

}  // namespace standin::mfc
