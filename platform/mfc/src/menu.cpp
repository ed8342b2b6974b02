// CMenu over the menu functions.

#include "afximpl.h"

IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {

void SetMenuHandle(CMenu* m, HMENU h) { m->m_hMenu = h; }
// Clearing the handle means that when ~CMenu runs, DestroyMenu returns at once and the menu behind
// a temporary wrapper is left alone.
void ReleaseMenu(CObject* o) { static_cast<CMenu*>(o)->m_hMenu = nullptr; }
// Tells whether the handle still names a menu.
bool MenuAlive(const void* h) { return ::IsMenu(static_cast<HMENU>(const_cast<void*>(h))) != FALSE; }

}  // namespace

// Destroys the menu only while this object still holds a handle; a detached or released wrapper
// does nothing.
CMenu::~CMenu() { DestroyMenu(); }

CMenu* PASCAL CMenu::FromHandle(HMENU hMenu) {
  // Wraps any menu handle through WrapHandle with this file's setter, release and liveness
  // callbacks; FromHandlePermanent finds only attached objects.
  return afx::WrapHandle<CMenu, HMENU>(afx::MapKind::Menu, hMenu, &SetMenuHandle, &ReleaseMenu, &MenuAlive);
}

CMenu* PASCAL CMenu::FromHandlePermanent(HMENU hMenu) {
  return static_cast<CMenu*>(afx::FindPermanent(afx::MapKind::Menu, hMenu));
}

BOOL CMenu::Attach(HMENU hMenu) {
  // Fails for a null handle, when this object already holds one, or when another CMenu is attached
  // to the handle.
  if (hMenu == nullptr || m_hMenu != nullptr) return FALSE;
  if (!afx::AddPermanent(afx::MapKind::Menu, hMenu, this)) return FALSE;
  m_hMenu = hMenu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  // Removes only this object's binding, then clears the handle either way.
  if (h != nullptr) afx::RemovePermanent(afx::MapKind::Menu, h, this);
  m_hMenu = nullptr;
  return h;
}

// A failed ::CreateMenu gives null, which Attach rejects with FALSE.
BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }

BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  // Detaching first means the map no longer points at this object once the handle is gone; the
  // handle Detach returns is the one destroyed.
  return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  return ::InsertMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  return ::ModifyMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) { return ::RemoveMenu(m_hMenu, nPosition, nFlags); }
BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) { return ::DeleteMenu(m_hMenu, nPosition, nFlags); }

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
  return static_cast<UINT>(::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck));
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
  return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags) {
  return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
}

UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
UINT CMenu::GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }

int CMenu::GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const {
  return ::GetMenuStringA(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  // The first call, with no buffer, gets the length in characters without the terminator; the
  // second reads into a buffer one larger, e.g. item "Open": n is 4, buffer size 5.
  const int n = ::GetMenuStringA(m_hMenu, nIDItem, nullptr, 0, nFlags);
  ::GetMenuStringA(m_hMenu, nIDItem, rString.GetBufferSetLength(n), n + 1, nFlags);
  // ReleaseBuffer sets the length from the text actually written.
  rString.ReleaseBuffer();
  return rString.GetLength();
}

CMenu* CMenu::GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }

BOOL CMenu::GetMenuItemInfo(UINT uItem, LPMENUITEMINFOA lpMenuItemInfo, BOOL fByPos) {
  return ::GetMenuItemInfoA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

BOOL CMenu::SetMenuItemInfo(UINT uItem, LPMENUITEMINFOA lpMenuItemInfo, BOOL fByPos) {
  return ::SetMenuItemInfoA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
  afx::ThreadState& st = afx::State();
  // Saved and restored rather than cleared, so a menu tracked from inside another tracking leaves
  // the outer menu current again afterwards.
  const HMENU saved = st.tracking_menu;
  st.tracking_menu = m_hMenu;
  const BOOL result = ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
  afx::State().tracking_menu = saved;
  return result;
}
