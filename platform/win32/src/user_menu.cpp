// Popup menus, chosen from by the script that tests set.

#include <cstring>

#include "standin/user32.h"
#include "user_script.h"

namespace standin::user {

namespace {

struct Item {
  UINT flags = 0;  // MF_ state and kind bits
  UINT_PTR id = 0;
  HMENU submenu = nullptr;
  std::string text;
  ULONG_PTR data = 0;
};

struct Menu {
  bool popup = false;
  std::vector<Item> items;
};

constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT | MF_RADIOCHECK;
constexpr UINT kKindBits = MF_SEPARATOR | MF_POPUP | MF_OWNERDRAW | MF_BITMAP | MF_MENUBARBREAK | MF_MENUBREAK;

detail::HandleTable<Menu>& Menus() {
  static auto* t = new detail::HandleTable<Menu>();
  return *t;
}

Script<standin::win32::MenuCall, UINT>& Choices() {
  static auto* s = new Script<standin::win32::MenuCall, UINT>();
  return *s;
}

std::shared_ptr<Menu> MenuOf(HMENU h) {
  auto m = h ? Menus().Get(detail::HandleValue(h)) : nullptr;
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

// The menu and index of an item, by position or by command (submenus
// searched too). UserLock held.
bool Locate(const std::shared_ptr<Menu>& menu, UINT item, UINT flags, std::shared_ptr<Menu>* owner, size_t* index) {
  if (flags & MF_BYPOSITION) {
    if (item >= menu->items.size()) return false;
    *owner = menu;
    *index = item;
    return true;
  }
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const Item& it = menu->items[i];
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
      *owner = menu;
      *index = i;
      return true;
    }
    if (it.flags & MF_POPUP) {
      auto sub = Menus().Get(detail::HandleValue(it.submenu));
      if (sub && Locate(sub, item, flags, owner, index)) return true;
    }
  }
  return false;
}

bool MakeItem(UINT flags, UINT_PTR id_or_popup, LPCSTR text, Item* out) {
  Item it;
  it.flags = flags & (kStateBits | kKindBits);
  if (flags & MF_POPUP) {
    it.submenu = reinterpret_cast<HMENU>(id_or_popup);
    if (!Menus().Get(detail::HandleValue(it.submenu))) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
  } else {
    it.id = id_or_popup;
  }
  if (flags & (MF_OWNERDRAW | MF_BITMAP)) {
    it.data = reinterpret_cast<ULONG_PTR>(text);
  } else if (!(flags & MF_SEPARATOR) && text) {
    it.text = text;
  }
  *out = it;
  return true;
}

// True when id is a command the user could choose in menu.
bool Choosable(const std::shared_ptr<Menu>& menu, UINT id) {
  std::shared_ptr<Menu> owner;
  size_t index;
  if (id == 0 || !Locate(menu, id, MF_BYCOMMAND, &owner, &index)) return false;
  return !(owner->items[index].flags & (MF_GRAYED | MF_DISABLED));
}

void DestroyTree(HMENU h) {
  auto m = Menus().Remove(detail::HandleValue(h));
  if (!m) return;
  for (auto& it : m->items) {
    if (it.flags & MF_POPUP) DestroyTree(it.submenu);
  }
}

HMENU NewMenu(bool popup) {
  auto m = std::make_shared<Menu>();
  m->popup = popup;
  uint32_t v = Menus().Insert(m);
  if (v == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return detail::MakeHandle<HMENU>(v);
}

// RemoveMenu and DeleteMenu: the latter destroys a submenu too.
BOOL TakeOut(HMENU menu, UINT position, UINT flags, bool destroy) {
  auto m = MenuOf(menu);
  if (!m) return FALSE;
  Guard g(UserLock());
  std::shared_ptr<Menu> owner;
  size_t index;
  if (!Locate(m, position, flags, &owner, &index)) return FALSE;
  if (destroy && (owner->items[index].flags & MF_POPUP)) DestroyTree(owner->items[index].submenu);
  owner->items.erase(owner->items.begin() + static_cast<ptrdiff_t>(index));
  return TRUE;
}

}  // namespace

void ResetMenus() { Choices().Reset(); }

}  // namespace standin::user

namespace standin::win32 {

void SetMenuResponder(std::function<UINT(const MenuCall&)> responder) {
  standin::user::Choices().SetResponder(std::move(responder));
}

void QueueMenuChoices(std::vector<UINT> ids) { standin::user::Choices().Queue(ids); }

std::vector<MenuCall> MenuCalls() { return standin::user::Choices().Calls(); }

}  // namespace standin::win32

using namespace standin::user;

extern "C" {

HMENU CreateMenu(void) { return NewMenu(false); }

HMENU CreatePopupMenu(void) { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  if (!MenuOf(menu)) return FALSE;
  Guard g(UserLock());
  DestroyTree(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return menu && Menus().Get(standin::detail::HandleValue(menu)) != nullptr; }

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR item) {
  auto m = MenuOf(menu);
  Item it;
  if (!m || !MakeItem(flags, id_or_popup, item, &it)) return FALSE;
  Guard g(UserLock());
  std::shared_ptr<Menu> owner = m;
  size_t index = m->items.size();
  if (position != static_cast<UINT>(-1) && !Locate(m, position, flags, &owner, &index)) {
    if (!(flags & MF_BYPOSITION)) {
      SetLastError(ERROR_NOT_FOUND);
      return FALSE;
    }
    owner = m;
    index = m->items.size();
  }
  owner->items.insert(owner->items.begin() + static_cast<ptrdiff_t>(index), it);
  return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCSTR item) {
  return InsertMenuA(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, id_or_popup, item);
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR item) {
  auto m = MenuOf(menu);
  Item it;
  if (!m || !MakeItem(flags, id_or_popup, item, &it)) return FALSE;
  Guard g(UserLock());
  std::shared_ptr<Menu> owner;
  size_t index;
  if (!Locate(m, position, flags, &owner, &index)) return FALSE;
  owner->items[index] = it;
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return TakeOut(menu, position, flags, false); }

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return TakeOut(menu, position, flags, true); }

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  auto m = MenuOf(menu);
  if (!m) return static_cast<DWORD>(-1);
  Guard g(UserLock());
  std::shared_ptr<Menu> owner;
  size_t index;
  if (!Locate(m, item, check, &owner, &index)) return static_cast<DWORD>(-1);
  UINT& f = owner->items[index].flags;
  DWORD old = f & MF_CHECKED;
  f = (f & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  auto m = MenuOf(menu);
  if (!m) return -1;
  Guard g(UserLock());
  std::shared_ptr<Menu> owner;
  size_t index;
  if (!Locate(m, item, enable, &owner, &index)) return -1;
  UINT& f = owner->items[index].flags;
  BOOL old = static_cast<BOOL>(f & (MF_GRAYED | MF_DISABLED));
  f = (f & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

int GetMenuItemCount(HMENU menu) {
  auto m = MenuOf(menu);
  if (!m) return -1;
  Guard g(UserLock());
  return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  auto m = MenuOf(menu);
  if (!m) return static_cast<UINT>(-1);
  Guard g(UserLock());
  if (position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const Item& it = m->items[static_cast<size_t>(position)];
  return (it.flags & MF_POPUP) ? static_cast<UINT>(-1) : static_cast<UINT>(it.id);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  auto m = MenuOf(menu);
  if (!m) return static_cast<UINT>(-1);
  Guard g(UserLock());
  std::shared_ptr<Menu> owner;
  size_t index;
  if (!Locate(m, item, flags, &owner, &index)) return static_cast<UINT>(-1);
  const Item& it = owner->items[index];
  UINT state = it.flags & (kStateBits | kKindBits);
  if (it.flags & MF_POPUP) {
    auto sub = Menus().Get(standin::detail::HandleValue(it.submenu));
    state = (state & 0xFF) | (static_cast<UINT>(sub ? sub->items.size() : 0) << 8);
  }
  return state;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  auto m = MenuOf(menu);
  if (!m) return 0;
  Guard g(UserLock());
  std::shared_ptr<Menu> owner;
  size_t index;
  if (!Locate(m, item, flags, &owner, &index)) return 0;
  const std::string& text = owner->items[index].text;
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

HMENU GetSubMenu(HMENU menu, int position) {
  auto m = MenuOf(menu);
  if (!m) return nullptr;
  Guard g(UserLock());
  if (position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  const Item& it = m->items[static_cast<size_t>(position)];
  return (it.flags & MF_POPUP) ? it.submenu : nullptr;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect) {
  (void)reserved;
  (void)rect;
  auto m = MenuOf(menu);
  if (!m || !CheckWindow(owner)) return FALSE;
  const bool notify = !(flags & TPM_NONOTIFY);
  if (notify) {
    Send(owner, WM_ENTERMENULOOP, TRUE, 0);
    Send(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
  }
  std::vector<Item> items;
  {
    Guard g(UserLock());
    items = m->items;
  }
  for (const Item& it : items) {
    if (!(it.flags & MF_OWNERDRAW)) continue;
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, static_cast<UINT>(it.id), 0, 0, it.data};
    Send(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
  }
  standin::win32::MenuCall call{owner, x, y, flags, {}};
  for (const Item& it : items) {
    call.items.push_back(standin::win32::MenuItem{static_cast<UINT>(it.id), it.flags, it.text});
  }
  UINT chosen = Choices().Ask(call, 0);
  {
    Guard g(UserLock());
    if (!Menus().Get(standin::detail::HandleValue(menu)) || !Choosable(m, chosen)) chosen = 0;
  }
  if (notify && IsWindow(owner)) Send(owner, WM_EXITMENULOOP, TRUE, 0);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

}  // extern "C"
