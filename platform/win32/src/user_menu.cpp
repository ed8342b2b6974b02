// Menus: items, states and submenus in a handle table; popup menus tracked
// for an owner window with the choice taken from the test's chooser.

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standin/detail/handles.h"
#include "standin/menu.h"
#include "win32/gdi.h"
#include "win32/handle.h"
#include "win32/thread.h"
#include "win32/user_dialog.h"
#include "win32/winerror.h"

namespace standin::win32 {

namespace {

// One menu entry. For an item with MF_POPUP in type, submenu is set and id stays 0. Command items
// carry a 16-bit id.
struct MenuItem {
  UINT type = 0;   // MF_SEPARATOR, MF_OWNERDRAW, MF_BITMAP, MF_POPUP, MFT_RADIOCHECK, breaks
  UINT state = 0;  // MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_DEFAULT, MF_HILITE
  UINT id = 0;
  HMENU submenu = nullptr;
  std::string text;
  // For owner-drawn and bitmap items, the caller's pointer value is kept here instead of copied
  // text.
  ULONG_PTR data = 0;
};

// popup is set on creation by CreatePopupMenu, and also as soon as MakeItem attaches the menu as a
// submenu.
struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};

// Only these bits of a caller's flags become the item type. Any other bit, MF_BYPOSITION included,
// is dropped.
constexpr UINT kTypeFlags = MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_POPUP | MFT_RADIOCHECK | MF_MENUBARBREAK |
                            MF_MENUBREAK | MF_RIGHTJUSTIFY;
constexpr UINT kStateFlags = MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_DEFAULT;

// Shared by every menu call and guarded by lock. The mutex is recursive, so a locked call can
// reach helpers that lock again. Queued choices are answered before the chooser is asked. calls
// records every tracked popup in order.
struct MenuState {
  std::recursive_mutex lock;
  standin::detail::HandleTable<Menu> table;
  std::function<UINT(const PopupMenuCall&)> chooser;
  std::deque<UINT> queued;
  std::vector<PopupMenuCall> calls;
};

MenuState& State() {
  static auto* s = new MenuState();  // lives until exit
  return *s;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// Looks the handle up without setting an error. A handle that was never issued, or was destroyed,
// yields null.
std::shared_ptr<Menu> FindMenu(HMENU menu) {
  return State().table.Get(standin::detail::HandleValue(menu));
}

// Works like FindMenu, but a miss also sets ERROR_INVALID_MENU_HANDLE for the public calls.
std::shared_ptr<Menu> CheckMenu(HMENU menu) {
  auto m = FindMenu(menu);
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

// The item `item` names (a position with MF_BYPOSITION, else a command id
// searched through the submenus too), with the menu that holds it.
struct Found {
  std::shared_ptr<Menu> menu;
  HMENU handle = nullptr;
  size_t index = 0;
};

// By command, this menu's own command items are tried first, then each submenu in order. An id
// found here therefore wins over the same id inside a submenu. Popups and separators never match
// an id. The depth cap of 16 stops a menu that contains itself from recursing forever.
bool FindItem(HMENU handle, UINT item, UINT flags, Found* out, int depth = 0) {
  auto m = FindMenu(handle);
  if (!m || depth > 16) return false;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *out = Found{m, handle, item};
    return true;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (!(it.type & MF_POPUP) && !(it.type & MF_SEPARATOR) && it.id == item) {
      *out = Found{m, handle, i};
      return true;
    }
  }
  for (auto& it : m->items) {
    if ((it.type & MF_POPUP) && FindItem(it.submenu, item, flags, out, depth + 1)) return true;
  }
  return false;
}

// Builds an item from AppendMenu-style arguments. A separator keeps only its flags. A popup needs
// new_item to name a live menu, else it fails with ERROR_INVALID_MENU_HANDLE. A command item keeps
// the low 16 bits of new_item, so 0x12345 becomes id 0x2345.
bool MakeItem(UINT flags, UINT_PTR new_item, LPCSTR text, MenuItem* out) {
  MenuItem it;
  it.type = flags & kTypeFlags;
  it.state = flags & kStateFlags;
  if (it.type & MF_SEPARATOR) {
    *out = it;
    return true;
  }
  if (it.type & MF_POPUP) {
    it.submenu = reinterpret_cast<HMENU>(new_item);
    auto sub = FindMenu(it.submenu);
    if (!sub) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    // An attached menu counts as a popup from now on, whatever created it.
    sub->popup = true;
  } else {
    it.id = static_cast<UINT>(new_item & 0xFFFF);
  }
  if (it.type & (MF_OWNERDRAW | MF_BITMAP)) {
    it.data = reinterpret_cast<ULONG_PTR>(text);
  } else if (text) {
    it.text = text;
  }
  *out = it;
  return true;
}

// Removes the menu from the table, then each submenu it holds, depth first. Handles to any of them
// stop working.
void DestroyTree(HMENU menu, int depth = 0) {
  auto m = State().table.Remove(standin::detail::HandleValue(menu));
  if (!m || depth > 16) return;
  for (auto& it : m->items) {
    if (it.type & MF_POPUP) DestroyTree(it.submenu, depth + 1);
  }
}

// Flattens the tree in pre-order: each popup entry is followed by its submenu's items at depth +
// 1. flags merges type and state so a view can test either.
void Collect(HMENU handle, int depth, std::vector<MenuItemView>* out) {
  auto m = FindMenu(handle);
  if (!m || depth > 16) return;
  for (auto& it : m->items) {
    out->push_back(MenuItemView{it.id, it.text, it.type | it.state, it.data, depth});
    if (it.type & MF_POPUP) Collect(it.submenu, depth + 1, out);
  }
}

// Submenus in the order WM_INITMENUPOPUP reaches them, with their position.
void Submenus(HMENU handle, int depth, std::vector<std::pair<HMENU, UINT>>* out) {
  // Follows the same walk as Collect but keeps only popup entries. Each comes with its index
  // inside the menu that holds it, which is what WM_INITMENUPOPUP reports in the low word.
  auto m = FindMenu(handle);
  if (!m || depth > 16) return;
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (m->items[i].type & MF_POPUP) {
      out->emplace_back(m->items[i].submenu, static_cast<UINT>(i));
      Submenus(m->items[i].submenu, depth + 1, out);
    }
  }
}

// Owner-drawn items are drawn the way the menu shows them: one below the
// other at their measured sizes, into an off-screen image of the menu.
struct DrawnItem {
  MenuItemView view;
  HMENU holder;
  SIZE size;
};

// Width is the widest item, at least 1, and height is the sum. Items 19, 8 and 30 high fill rows
// 0-19, 19-27 and 27-57. Only owner-drawn command items receive WM_DRAWITEM; the rest just take
// their row. With no height at all, no image is made.
standin::gdi::Image DrawOwnerItems(HWND owner, const std::vector<DrawnItem>& items) {
  int width = 1, height = 0;
  for (auto& it : items) {
    width = std::max(width, static_cast<int>(it.size.cx));
    height += it.size.cy;
  }
  if (height <= 0) return {};
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP image = CreateCompatibleBitmap(screen, width, height);
  // The screen DC only serves as the model for the memory DC and bitmap, so it is released at
  // once.
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, image);
  int top = 0;
  for (auto& it : items) {
    if ((it.view.flags & MF_OWNERDRAW) && !(it.view.flags & MF_POPUP)) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_MENU;
      dis.itemID = it.view.id;
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = ((it.view.flags & MF_CHECKED) ? ODS_CHECKED : 0) | ((it.view.flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                      ((it.view.flags & MF_DISABLED) ? ODS_DISABLED : 0);
      // The menu that holds the item is passed in hwndItem.
      dis.hwndItem = reinterpret_cast<HWND>(it.holder);
      dis.hDC = dc;
      dis.rcItem = RECT{0, top, width, top + it.size.cy};
      dis.itemData = it.view.data;
      SendMessageA(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    }
    top += it.size.cy;
  }
  // The bitmap is selected out of the DC before it is read and deleted.
  SelectObject(dc, old);
  standin::gdi::Image picture = standin::gdi::ReadBitmap(image);
  DeleteObject(image);
  DeleteDC(dc);
  return picture;
}

HMENU NewMenu(bool popup) {
  auto m = std::make_shared<Menu>();
  m->popup = popup;
  // The table returns 0 when it cannot take another entry.
  uint32_t v = State().table.Insert(m);
  if (v == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return standin::detail::MakeHandle<HMENU>(v);
}

}  // namespace

// Searches the flattened list, submenus included, for the first command item with exactly this
// text. It returns 0 when there is none, and TrackPopupMenu treats 0 as no choice.
UINT PopupMenuCall::IdOf(const std::string& text) const {
  for (auto& it : items) {
    if (it.text == text && !(it.flags & (MF_POPUP | MF_SEPARATOR))) return it.id;
  }
  return 0;
}

void SetPopupMenuChooser(std::function<UINT(const PopupMenuCall&)> chooser) {
  Guard g(State().lock);
  State().chooser = std::move(chooser);
}

// Appends to earlier queued ids. Each TrackPopupMenu call takes one id from the front before the
// chooser is consulted.
void QueuePopupMenuChoices(std::vector<UINT> ids) {
  Guard g(State().lock);
  State().queued.insert(State().queued.end(), ids.begin(), ids.end());
}

std::vector<PopupMenuCall> PopupMenuCalls() {
  Guard g(State().lock);
  return State().calls;
}

size_t LiveMenuCount() { return State().table.Count(); }

// Drops every menu handle, along with the choice sources and the call log.
void ResetMenus() {
  Guard g(State().lock);
  State().table.Clear();
  State().chooser = nullptr;
  State().queued.clear();
  State().calls.clear();
}

}  // namespace standin::win32

using namespace standin::win32;

extern "C" {

HMENU CreateMenu(void) { return NewMenu(false); }

HMENU CreatePopupMenu(void) { return NewMenu(true); }

// Destroys submenus too; detach a submenu with RemoveMenu first to keep it.
BOOL DestroyMenu(HMENU menu) {
  Guard g(State().lock);
  if (!CheckMenu(menu)) return FALSE;
  DestroyTree(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return FindMenu(menu) != nullptr; }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR new_item, LPCSTR item) {
  Guard g(State().lock);
  auto m = CheckMenu(menu);
  MenuItem it;
  if (!m || !MakeItem(flags, new_item, item, &it)) return FALSE;
  m->items.push_back(it);
  return TRUE;
}

// By position, any index at or past the end appends. Otherwise the item goes before the one named,
// inside whichever menu holds it. A command found in a submenu therefore gets the new item placed
// in that submenu.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR new_item, LPCSTR item) {
  Guard g(State().lock);
  auto m = CheckMenu(menu);
  MenuItem it;
  if (!m || !MakeItem(flags, new_item, item, &it)) return FALSE;
  if ((flags & MF_BYPOSITION) && position >= m->items.size()) {
    m->items.push_back(it);
    return TRUE;
  }
  Found f;
  if (!FindItem(menu, position, flags & MF_BYPOSITION, &f)) return FALSE;
  f.menu->items.insert(f.menu->items.begin() + static_cast<ptrdiff_t>(f.index), it);
  return TRUE;
}

// Replaces the whole item, type, state and text alike, with the one MakeItem builds. Nothing of
// the old item is kept.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR new_item, LPCSTR item) {
  Guard g(State().lock);
  Found f;
  MenuItem it;
  if (!CheckMenu(menu) || !FindItem(menu, position, flags & MF_BYPOSITION, &f) ||
      !MakeItem(flags, new_item, item, &it)) {
    return FALSE;
  }
  f.menu->items[f.index] = it;
  return TRUE;
}

// Only detaches the item: a submenu stays alive and its handle keeps working.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  Guard g(State().lock);
  Found f;
  if (!CheckMenu(menu) || !FindItem(menu, position, flags & MF_BYPOSITION, &f)) return FALSE;
  f.menu->items.erase(f.menu->items.begin() + static_cast<ptrdiff_t>(f.index));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  Guard g(State().lock);
  Found f;
  if (!CheckMenu(menu) || !FindItem(menu, position, flags & MF_BYPOSITION, &f)) return FALSE;
  // Copied before the erase, because the submenu handle is still needed afterwards to destroy the
  // tree.
  MenuItem it = f.menu->items[f.index];
  f.menu->items.erase(f.menu->items.begin() + static_cast<ptrdiff_t>(f.index));
  if (it.type & MF_POPUP) DestroyTree(it.submenu);
  return TRUE;
}

// Returns the previous MF_CHECKED bit, either MF_CHECKED or 0. Returns 0xFFFFFFFF when the menu or
// item cannot be found.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  Guard g(State().lock);
  Found f;
  if (!CheckMenu(menu) || !FindItem(menu, item, check & MF_BYPOSITION, &f)) return 0xFFFFFFFFu;
  UINT& state = f.menu->items[f.index].state;
  DWORD old = state & MF_CHECKED;
  state = (state & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  Guard g(State().lock);
  Found f;
  // Returns the previous MF_GRAYED and MF_DISABLED bits, which are 0 for an enabled item.
  if (!CheckMenu(menu) || !FindItem(menu, item, enable & MF_BYPOSITION, &f)) return -1;
  UINT& state = f.menu->items[f.index].state;
  BOOL old = static_cast<BOOL>(state & (MF_GRAYED | MF_DISABLED));
  state = (state & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

// Items in first..last that cannot be found are skipped. The item equal to check is checked and
// marked as a radio item; the rest are unchecked. Returns TRUE only if check lay inside the range
// and was found.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  Guard g(State().lock);
  if (!CheckMenu(menu)) return FALSE;
  bool found = false;
  for (UINT i = first; i <= last; ++i) {
    Found f;
    if (!FindItem(menu, i, flags & MF_BYPOSITION, &f)) continue;
    MenuItem& it = f.menu->items[f.index];
    if (i == check) {
      it.state |= MF_CHECKED;
      it.type |= MFT_RADIOCHECK;
      found = true;
    } else {
      it.state &= ~static_cast<UINT>(MF_CHECKED);
    }
    // Breaking here, instead of relying on i <= last, keeps the loop from wrapping around when
    // last is 0xFFFFFFFF.
    if (i == last) break;
  }
  return found;
}

int GetMenuItemCount(HMENU menu) {
  Guard g(State().lock);
  auto m = CheckMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

// Searches by position, in this menu only, with no submenu search and no last-error. Out-of-range
// positions and popup entries both give 0xFFFFFFFF.
UINT GetMenuItemID(HMENU menu, int position) {
  Guard g(State().lock);
  auto m = FindMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFFFFFFu;
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  if (it.type & MF_POPUP) return 0xFFFFFFFFu;
  return it.id;
}

// Merges type and state. For a popup, the submenu's item count goes into bits 8 and up, so a
// submenu of 3 items gives 0x300 | MF_POPUP plus its state.
UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
  Guard g(State().lock);
  Found f;
  if (!CheckMenu(menu) || !FindItem(menu, id, flags & MF_BYPOSITION, &f)) return 0xFFFFFFFFu;
  const MenuItem& it = f.menu->items[f.index];
  UINT state = it.type | it.state;
  if (it.type & MF_POPUP) {
    auto sub = FindMenu(it.submenu);
    state |= static_cast<UINT>(sub ? sub->items.size() : 0) << 8;
  }
  return state;
}

// With no buffer, the full text length is returned. Otherwise the text is cut to size - 1
// characters and the copied count returned: "Open" with size 3 yields "Op" and 2.
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  Guard g(State().lock);
  Found f;
  if (buffer && size > 0) buffer[0] = '\0';
  if (!CheckMenu(menu) || !FindItem(menu, item, flags & MF_BYPOSITION, &f)) return 0;
  const std::string& text = f.menu->items[f.index].text;
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

HMENU GetSubMenu(HMENU menu, int position) {
  Guard g(State().lock);
  auto m = FindMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  return (it.type & MF_POPUP) ? it.submenu : nullptr;
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, LPMENUITEMINFOA info) {
  Guard g(State().lock);
  Found f;
  // cbSize must match this structure's size exactly, and any other size is refused.
  if (info == nullptr || info->cbSize != sizeof(MENUITEMINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!CheckMenu(menu) || !FindItem(menu, item, by_position ? MF_BYPOSITION : 0, &f)) return FALSE;
  const MenuItem& it = f.menu->items[f.index];
  // MF_POPUP is kept out of fType; callers see a popup through hSubMenu instead.
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it.type & ~static_cast<UINT>(MF_POPUP);
  if (info->fMask & MIIM_STATE) info->fState = it.state;
  if (info->fMask & MIIM_ID) info->wID = (it.type & MF_POPUP) ? 0 : it.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.submenu;
  if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
  // A null buffer or a cch of 0 asks for the length. Otherwise cch is changed to the count
  // actually copied.
  if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
    if (info->dwTypeData && info->cch > 0) {
      size_t n = std::min(it.text.size(), static_cast<size_t>(info->cch - 1));
      std::memcpy(info->dwTypeData, it.text.data(), n);
      info->dwTypeData[n] = '\0';
      info->cch = static_cast<UINT>(n);
    } else {
      info->cch = static_cast<UINT>(it.text.size());
    }
  }
  return TRUE;
}

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFOA info) {
  Guard g(State().lock);
  Found f;
  if (info == nullptr || info->cbSize != sizeof(MENUITEMINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!CheckMenu(menu) || !FindItem(menu, item, by_position ? MF_BYPOSITION : 0, &f)) return FALSE;
  MenuItem& it = f.menu->items[f.index];
  // fType cannot set or clear MF_POPUP. Only MIIM_SUBMENU changes it, further down, after the type
  // has been applied.
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) {
    it.type = (info->fType & kTypeFlags & ~static_cast<UINT>(MF_POPUP)) | (it.type & MF_POPUP);
  }
  if (info->fMask & MIIM_STATE) it.state = info->fState & kStateFlags;
  if (info->fMask & MIIM_ID) it.id = info->wID & 0xFFFF;
  if (info->fMask & MIIM_SUBMENU) {
    it.submenu = info->hSubMenu;
    it.type = info->hSubMenu ? (it.type | MF_POPUP) : (it.type & ~static_cast<UINT>(MF_POPUP));
  }
  if (info->fMask & MIIM_DATA) it.data = info->dwItemData;
  // Tested against the type as just updated, so switching an item to owner-draw in the same call
  // leaves its old text untouched. A null string empties the text.
  if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) && !(it.type & (MF_OWNERDRAW | MF_BITMAP | MF_SEPARATOR))) {
    it.text = info->dwTypeData ? info->dwTypeData : "";
  }
  return TRUE;
}

// Messages and steps run in a fixed order: enter-loop and init messages, recording, measuring and
// drawing, the choice, the select and exit messages, then the command. The owner must belong to
// the calling thread. The exclusion rect and the unnamed int argument are ignored.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!CheckMenu(menu)) return FALSE;
  if (!IsWindow(owner) || GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool notify = !(flags & TPM_NONOTIFY);
  if (notify) {
    SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
    // Submenus are gathered under the lock, but the messages go out after it is released, so the
    // lock is not held while the owner's handlers run.
    std::vector<std::pair<HMENU, UINT>> subs;
    {
      Guard g(State().lock);
      Submenus(menu, 0, &subs);
    }
    for (auto& [sub, pos] : subs) {
      SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(pos, FALSE));
    }
  }

  PopupMenuCall call;
  call.menu = menu;
  call.owner = owner;
  call.x = x;
  call.y = y;
  call.flags = flags;
  {
    Guard g(State().lock);
    Collect(menu, 0, &call.items);
  }
  if (notify) {
    // The top menu's items are measured and drawn as the menu opens.
    std::vector<DrawnItem> shown;
    for (auto& it : call.items) {
      if (it.depth != 0) continue;
      // Separators take 8 pixels and other items take SM_CYMENU, 19 by default. Width stays 0, so
      // only owner-drawn items widen the image.
      SIZE size{0, (it.flags & MF_SEPARATOR) ? 8 : GetSystemMetrics(SM_CYMENU)};
      if ((it.flags & MF_OWNERDRAW) && !(it.flags & MF_POPUP)) {
        MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
        SendMessageA(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        size = SIZE{static_cast<LONG>(mis.itemWidth), static_cast<LONG>(mis.itemHeight)};
      }
      shown.push_back(DrawnItem{it, menu, size});
    }
    call.picture = DrawOwnerItems(owner, shown);
  }

  // A queued id wins over the chooser. With neither, the choice stays 0 and the menu closes with
  // nothing chosen.
  UINT choice = 0;
  std::function<UINT(const PopupMenuCall&)> chooser;
  bool from_queue = false;
  {
    Guard g(State().lock);
    // Recorded before the choice is made, so a chooser that reads PopupMenuCalls sees this call.
    State().calls.push_back(call);
    if (!State().queued.empty()) {
      choice = State().queued.front();
      State().queued.pop_front();
      from_queue = true;
    } else {
      chooser = State().chooser;
    }
  }
  // The chooser is called outside the lock, so other threads' menu calls are not held up while it
  // runs.
  if (!from_queue && chooser) choice = chooser(call);

  // Only an enabled command item can be chosen.
  UINT item_flags = 0;
  HMENU holder = nullptr;
  // The choice is looked up as a command id anywhere in the tree. An unknown id, or a grayed or
  // disabled item, cancels it. holder becomes the submenu that directly holds the item.
  if (choice != 0) {
    Guard g(State().lock);
    Found f;
    if (FindItem(menu, choice, MF_BYCOMMAND, &f)) {
      const MenuItem& it = f.menu->items[f.index];
      item_flags = it.type | it.state;
      holder = f.handle;
      if (it.state & (MF_GRAYED | MF_DISABLED)) choice = 0;
    } else {
      choice = 0;
    }
  }
  if (notify) {
    if (choice != 0) {
      SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(choice, item_flags), reinterpret_cast<LPARAM>(holder));
    }
    // Item 0xFFFF with a null menu tells the owner that the menu has closed.
    SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageA(owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
  }
  if (choice == 0) return FALSE;
  // With TPM_RETURNCMD the id is returned and no WM_COMMAND is posted. Otherwise the command is
  // posted, not sent, so it arrives after this call returns.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(choice);
  PostMessageA(owner, WM_COMMAND, MAKEWPARAM(choice, 0), 0);
  return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params) {
  return TrackPopupMenu(menu, flags, x, y, 0, owner, params ? &params->rcExclude : nullptr);
}

BOOL EndMenu(void) { return TRUE; }

}  // extern "C"
