#pragma once
// Test control of the menus (namespace standin::win32). Production code
// never calls this.

#include <functional>
#include <string>
#include <vector>

#include "standin/gdi.h"
#include "win32/menu.h"

namespace standin::win32 {

// One item of a tracked popup menu, submenu items after their submenu item
// with depth + 1.
struct MenuItemView {
  UINT id = 0;             // command id (0 for separators and submenus)
  std::string text;        // empty for separators and owner-drawn items
  UINT flags = 0;          // MF_xxx: type and state
  ULONG_PTR data = 0;      // item data (owner-drawn items: what AppendMenuA got)
  int depth = 0;
  bool separator() const { return (flags & MF_SEPARATOR) != 0; }
  bool checked() const { return (flags & MF_CHECKED) != 0; }
  bool enabled() const { return (flags & (MF_GRAYED | MF_DISABLED)) == 0; }
};

struct PopupMenuCall {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  int x = 0, y = 0;
  UINT flags = 0;
  // The items as they were when the choice was made (after the owner's
  // WM_INITMENUPOPUP).
  std::vector<MenuItemView> items;
  // The top menu's owner-drawn items as they were drawn when it opened,
  // stacked from the top in item order at the width of the widest (empty
  // when the owner was not told, TPM_NONOTIFY, or nothing has a height).
  standin::gdi::Image picture;
  // The command id of the item with this text, or 0.
  UINT IdOf(const std::string& text) const;
};

// Chooses for every TrackPopupMenu after the queued choices are used up:
// returns the command id to choose, 0 to dismiss the menu.
void SetPopupMenuChooser(std::function<UINT(const PopupMenuCall&)> chooser);
// Choices for the next menus, in order (0 dismisses).
void QueuePopupMenuChoices(std::vector<UINT> ids);
// Every tracked menu since the last reset, in order.
std::vector<PopupMenuCall> PopupMenuCalls();
size_t LiveMenuCount();

// Destroys every menu, clears the chooser, the queued choices and the
// records.
void ResetMenus();

}  // namespace standin::win32
