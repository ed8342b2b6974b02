#pragma once
// Helpers shared by the standard controls (user_controls.cpp, user_edit.cpp,
// user_richedit.cpp): their state, their parent notifications, their font
// and colours, and GBK character steps.

#include <string>

#include "user_internal.h"

namespace standin::user {

// The control state of type T kept with the window, made on first use.
template <class T>
std::shared_ptr<T> ControlData(HWND hwnd) {
  auto w = FindWindowPtr(hwnd);
  if (!w) return nullptr;
  Guard g(UserLock());
  if (!w->control) w->control = std::make_shared<T>();
  return std::static_pointer_cast<T>(w->control);
}

DWORD StyleOf(HWND hwnd);
// WM_COMMAND with the control's id and code to its parent (child windows only).
void NotifyParent(HWND hwnd, UINT code);
// WM_SETFONT and WM_GETFONT of the controls: the font is kept with the window.
LRESULT FontMessage(HWND hwnd, UINT msg, WPARAM wparam);

bool IsLead(unsigned char c);
// The start of the character that ends just before byte `pos`.
size_t PrevCharStart(const std::string& s, size_t pos);
size_t NextCharEnd(const std::string& s, size_t pos);
// The longest prefix of s of at most n bytes that ends on a character.
size_t CharPrefix(const std::string& s, size_t n);

// The brush the parent answers WM_CTLCOLORxxx with (the default one when it
// gives none); the DC gets the colours the parent set.
HBRUSH ParentColors(HWND hwnd, HDC dc, UINT ctlcolor);
// Selects the control's font into dc; returns the previous one to restore.
HGDIOBJ SelectControlFont(HWND hwnd, HDC dc);
std::string ControlText(HWND hwnd);
RECT ClientRectOf(HWND hwnd);

}  // namespace standin::user
