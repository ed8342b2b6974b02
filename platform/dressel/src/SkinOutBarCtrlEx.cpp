/*
 * A bar of stacked tabs, each with a list of items. Tabs up to the current one sit at the top and
 * the rest sit at the bottom. The current tab's items fill the band between them, scrolled by
 * m_nTopItem. The current tab, selected item and top index are adjusted on every insert and remove
 * so they keep pointing at the same entries. Clicks, double clicks and right clicks on items are
 * sent as kNotifyMessage to m_pNotifyWnd, or else to the parent.
 */
#include "Dressel/SkinOutBarCtrlEx.h"

#include <algorithm>

#include "Dressel/SkinImageManager.h"
#include "Pictavo/ximage.h"
#include "skin_paint.h"

BEGIN_MESSAGE_MAP(CSkinOutBarCtrlEx, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONUP()
  ON_WM_MOUSEWHEEL()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CSkinOutBarCtrlEx::CSkinOutBarCtrlEx() = default;

CSkinOutBarCtrlEx::~CSkinOutBarCtrlEx() {
  // The window is destroyed here, while this object's message handlers still exist.
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CSkinOutBarCtrlEx::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive.
  LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW));
  return CreateEx(0, cls, "", dwStyle, rect, pParentWnd, nID);
}

// ---- Tabs ---------------------------------------------------------------------------

int CSkinOutBarCtrlEx::InsertTabPannel(LPCTSTR text, int index, LPCTSTR imagePath) {
  // An index out of range appends the tab.
  if (index < 0 || index > GetTabCount()) index = GetTabCount();
  Tab tab;
  tab.text = text ? text : "";
  tab.image = imagePath ? CSkinImageManager::getSingleton().GetImage(imagePath) : nullptr;
  m_tabs.insert(m_tabs.begin() + index, std::move(tab));
  // The first tab becomes current. Inserting at or before the current tab shifts it, so the same
  // tab stays current: with current 1, inserting at 0 makes it 2.
  if (m_nCurrentTab < 0) {
    m_nCurrentTab = 0;
  } else if (index <= m_nCurrentTab) {
    ++m_nCurrentTab;
  }
  Repaint();
  return index;
}

void CSkinOutBarCtrlEx::SetTabText(int tab, LPCTSTR text) {
  if (tab < 0 || tab >= GetTabCount()) return;
  m_tabs[tab].text = text ? text : "";
  Repaint();
}

CString CSkinOutBarCtrlEx::GetTabText(int tab) const {
  return tab >= 0 && tab < GetTabCount() ? CString(m_tabs[tab].text.c_str()) : CString();
}

void CSkinOutBarCtrlEx::SetSelTab(int tab) {
  // Switching tabs clears the selection and scrolls to the top.
  if (tab < 0 || tab >= GetTabCount() || tab == m_nCurrentTab) return;
  m_nCurrentTab = tab;
  m_nSelectedItem = -1;
  m_nTopItem = 0;
  Repaint();
}

// ---- Items ---------------------------------------------------------------------------

int CSkinOutBarCtrlEx::InsertItem(int tab, int index, LPCTSTR text, LPCTSTR text2, CxImage* picture,
                                  BOOL offline, DWORD_PTR data) {
  // Returns -1 for an unknown tab. An index out of range appends the item.
  if (tab < 0 || tab >= GetTabCount()) return -1;
  auto& items = m_tabs[tab].items;
  if (index < 0 || index > static_cast<int>(items.size())) index = static_cast<int>(items.size());
  Item item{text ? text : "", text2 ? text2 : "", picture, offline != FALSE, data};
  items.insert(items.begin() + index, std::move(item));
  // Example: inserting at 2 while item 3 is selected moves the selection to 4.
  if (tab == m_nCurrentTab && m_nSelectedItem >= index) ++m_nSelectedItem;
  Repaint();
  return index;
}

BOOL CSkinOutBarCtrlEx::RemoveItem(int tab, int index) {
  if (Find(tab, index) == nullptr) return FALSE;
  auto& items = m_tabs[tab].items;
  items.erase(items.begin() + index);
  if (tab == m_nCurrentTab) {
    if (m_nSelectedItem == index) {
      m_nSelectedItem = -1;
    } else if (m_nSelectedItem > index) {
      --m_nSelectedItem;
    }
  }
  // Re-clamps the scroll now that there are fewer items.
  SetTopIndex(m_nTopItem);
  Repaint();
  return TRUE;
}

// A tab of -1 clears every tab.
void CSkinOutBarCtrlEx::RemoveAllItem(int tab) {
  for (int i = 0; i < GetTabCount(); ++i) {
    if (tab == -1 || tab == i) m_tabs[i].items.clear();
  }
  if (tab == -1 || tab == m_nCurrentTab) {
    m_nSelectedItem = -1;
    m_nTopItem = 0;
  }
  Repaint();
}

int CSkinOutBarCtrlEx::GetItemCount(int tab) const {
  return tab >= 0 && tab < GetTabCount() ? static_cast<int>(m_tabs[tab].items.size()) : 0;
}

// Returns null for any tab or index out of range; the item accessors below then give empty values.
const CSkinOutBarCtrlEx::Item* CSkinOutBarCtrlEx::Find(int tab, int index) const {
  if (tab < 0 || tab >= GetTabCount()) return nullptr;
  const auto& items = m_tabs[tab].items;
  return index >= 0 && index < static_cast<int>(items.size()) ? &items[index] : nullptr;
}

DWORD_PTR CSkinOutBarCtrlEx::GetItemUserData(int tab, int index) const {
  const Item* item = Find(tab, index);
  return item ? item->data : 0;
}

CString CSkinOutBarCtrlEx::GetItemText(int tab, int index) const {
  const Item* item = Find(tab, index);
  return item ? CString(item->text.c_str()) : CString();
}

CString CSkinOutBarCtrlEx::GetItemText2(int tab, int index) const {
  const Item* item = Find(tab, index);
  return item ? CString(item->text2.c_str()) : CString();
}

BOOL CSkinOutBarCtrlEx::IsItemOffline(int tab, int index) const {
  const Item* item = Find(tab, index);
  return item && item->offline;
}

// ---- Layout ----------------------------------------------------------------------------

CRect CSkinOutBarCtrlEx::TabRect(int tab) const {
  if (tab < 0 || tab >= GetTabCount() || m_hWnd == nullptr) return CRect(0, 0, 0, 0);
  CRect client;
  GetClientRect(&client);
  // Example: with a 300-high client, 4 tabs, tab height 24 and current tab 1, tabs 0 and 1 sit at
  // y 0 and 24, and tabs 2 and 3 at 252 and 276.
  const int top = tab <= m_nCurrentTab ? tab * kTabHeight
                                       : client.bottom - (GetTabCount() - tab) * kTabHeight;
  return CRect(0, top, client.right, top + kTabHeight);
}

CRect CSkinOutBarCtrlEx::ItemRect(int index) const {
  // Positions are relative to the top item, so items scrolled above it get negative offsets and
  // are clipped while painting.
  const int top = (m_nCurrentTab + 1) * kTabHeight + (index - m_nTopItem) * kItemHeight;
  CRect client;
  if (m_hWnd != nullptr) GetClientRect(&client);
  return CRect(0, top, client.right, top + kItemHeight);
}

CRect CSkinOutBarCtrlEx::ItemsRect() const {
  CRect client;
  if (m_hWnd != nullptr) GetClientRect(&client);
  const int top = (m_nCurrentTab + 1) * kTabHeight;
  const int bottom = client.bottom - (GetTabCount() - m_nCurrentTab - 1) * kTabHeight;
  // The band never has a negative height when the tabs fill the client.
  return CRect(0, top, client.right, std::max(top, bottom));
}

// Only whole items count.
int CSkinOutBarCtrlEx::VisibleItems() const { return ItemsRect().Height() / kItemHeight; }

int CSkinOutBarCtrlEx::LastTopIndex() const {
  return std::max(0, GetItemCount(m_nCurrentTab) - VisibleItems());
}

void CSkinOutBarCtrlEx::SetTopIndex(int index) {
  // Clamps to the range from 0 to the last top index that still fills the band.
  const int top = std::clamp(index, 0, LastTopIndex());
  if (top == m_nTopItem) return;
  m_nTopItem = top;
  Repaint();
}

int CSkinOutBarCtrlEx::TabAt(CPoint point) const {
  for (int i = 0; i < GetTabCount(); ++i) {
    if (TabRect(i).PtInRect(point)) return i;
  }
  return -1;
}

int CSkinOutBarCtrlEx::ItemAt(CPoint point) const {
  // Points on a tab or outside the item band hit no item.
  if (TabAt(point) >= 0 || !ItemsRect().PtInRect(point)) return -1;
  for (int i = 0; i < GetItemCount(m_nCurrentTab); ++i) {
    if (ItemRect(i).PtInRect(point)) return i;
  }
  return -1;
}

// ---- Painting ----------------------------------------------------------------------------

void CSkinOutBarCtrlEx::Repaint() {
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

BOOL CSkinOutBarCtrlEx::OnEraseBkgnd(CDC*) { return TRUE; }

void CSkinOutBarCtrlEx::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  dressel::BufferedDC buffer(paint, client);
  CDC& dc = buffer.dc();
  dc.FillSolidRect(&client, kBackground);
  dressel::SelectedObject font(dc.m_hDC, dressel::ControlFont(m_hWnd));
  dc.SetBkMode(TRANSPARENT);
  {
    const int saved = dc.SaveDC();
    const CRect items = ItemsRect();
    // Items and the thumb are clipped to the band; the tabs are drawn afterwards, above them.
    dc.IntersectClipRect(&items);
    for (int i = 0; i < GetItemCount(m_nCurrentTab); ++i) DrawItem(dc, i);
    DrawThumb(dc);
    dc.RestoreDC(saved);
  }
  for (int t = 0; t < GetTabCount(); ++t) DrawTab(dc, t);
}

void CSkinOutBarCtrlEx::DrawThumb(CDC& dc) const {
  const int count = GetItemCount(m_nCurrentTab), shown = VisibleItems();
  // Example: with 20 items, 5 shown, top 10 and a 100-high band, the thumb starts 50 below the
  // band's top and is max(kThumbWidth, 25) high.
  if (count <= shown || count == 0) return;
  const CRect band = ItemsRect();
  const int top = band.top + band.Height() * m_nTopItem / count;
  const int height = std::max(kThumbWidth, band.Height() * shown / count);
  dc.FillSolidRect(band.right - kThumbWidth, top, kThumbWidth, height, kThumb);
}

void CSkinOutBarCtrlEx::DrawTab(CDC& dc, int tab) const {
  CRect place = TabRect(tab);
  const Tab& t = m_tabs[tab];
  if (t.image != nullptr) {
    t.image->Stretch(dc.m_hDC, place.left, place.top, place.Width(), place.Height(), SRCCOPY);
  } else {
    dc.FillSolidRect(&place, kTabFace);
  }
  dc.SetTextColor(kOnlineText);
  CRect text = place;
  text.left += 8;
  dc.DrawText(t.text.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void CSkinOutBarCtrlEx::DrawItem(CDC& dc, int index) const {
  const Item& item = m_tabs[m_nCurrentTab].items[index];
  CRect place = ItemRect(index);
  if (index == m_nSelectedItem) dc.FillSolidRect(&place, kSelectedItem);
  const int pad = (kItemHeight - kPictureSize) / 2;
  if (item.picture != nullptr) {
    item.picture->Stretch(dc.m_hDC, place.left + 4, place.top + pad, kPictureSize, kPictureSize, SRCCOPY);
  }
  std::string line = item.text;
  // Second text is shown in parentheses after the first.
  if (!item.text2.empty()) line += "(" + item.text2 + ")";
  dc.SetTextColor(item.offline ? kOfflineText : kOnlineText);
  CRect text(place.left + 8 + kPictureSize, place.top, place.right, place.bottom);
  dc.DrawText(line.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// ---- Mouse -------------------------------------------------------------------------------

void CSkinOutBarCtrlEx::Notify(Event event, int index) {
  CWnd* to = m_pNotifyWnd != nullptr ? m_pNotifyWnd : GetParent();
  // Sends the message and waits for it; the event goes in WPARAM and the item index in LPARAM.
  if (to != nullptr) to->SendMessage(kNotifyMessage, event, index);
}

void CSkinOutBarCtrlEx::OnLButtonDown(UINT, CPoint point) {
  SetFocus();
  // A tab click switches tabs and selects no item.
  const int tab = TabAt(point);
  if (tab >= 0) {
    SetSelTab(tab);
    return;
  }
  const int index = ItemAt(point);
  if (index < 0) return;
  m_nSelectedItem = index;
  Repaint();
  Notify(ItemSelected, index);
}

void CSkinOutBarCtrlEx::OnLButtonDblClk(UINT, CPoint point) {
  const int index = ItemAt(point);
  // The selection is left to the button-down that comes before a double click.
  if (index >= 0) Notify(ItemActivated, index);
}

void CSkinOutBarCtrlEx::OnRButtonUp(UINT, CPoint point) {
  SetFocus();
  const int index = ItemAt(point);
  if (index < 0) return;
  m_nSelectedItem = index;
  Repaint();
  Notify(ItemContextMenu, index);
}

BOOL CSkinOutBarCtrlEx::OnMouseWheel(UINT, short zDelta, CPoint) {
  // Whole notches only; a wheel turned up shows earlier items.
  const int notches = zDelta / WHEEL_DELTA;
  // Example: zDelta -240 gives -2 notches, which moves the top 2 * kWheelItems items further down
  // the list.
  if (notches != 0) SetTopIndex(m_nTopItem - notches * kWheelItems);
  return TRUE;
}

void CSkinOutBarCtrlEx::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // A new size changes how many items are visible, so the top index is re-clamped.
  SetTopIndex(m_nTopItem);
}
