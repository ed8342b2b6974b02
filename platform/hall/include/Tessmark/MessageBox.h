#pragma once
// The hall's message box. Here no user answers it: every call is recorded
// (standin::hall::MessageBoxes) and returns at once with 1.

class CWnd;

class CMessageBox {
 public:
  static int Show(CWnd* parent, const char* text, const char* caption, unsigned int flags,
                  int last);
};
