#include "Dressel/SkinMenu.h"

CSkinMenuText::CSkinMenuText(UINT nID, LPCTSTR text, COLORREF color, HICON icon)
    : m_strText(text ? text : ""), m_crText(color), m_hIcon(icon) {
  m_nID = nID;
}

CSkinMenuSideBar::CSkinMenuSideBar(int nWidth, LPCTSTR title, HBITMAP image, COLORREF from, COLORREF to)
    : m_nWidth(nWidth), m_strTitle(title ? title : ""), m_hImage(image), m_crFrom(from), m_crTo(to) {}

CSkinMenu::CSkinMenu()
    : m_crBackground(RGB(255, 255, 255)),
      m_crSelected(RGB(182, 189, 210)),
      m_crSelectedBorder(RGB(10, 36, 106)),
      m_crSideBar(RGB(0, 0, 128)) {}

CSkinMenu::~CSkinMenu() = default;

void CSkinMenu::AddSideBar(CSkinMenuSideBar* pSideBar) { m_pSideBar.reset(pSideBar); }

BOOL CSkinMenu::AppendODMenu(UINT nFlags, CSkinMenuText* pItem) {
  std::unique_ptr<CSkinMenuItem> owned(pItem);
  if (pItem == nullptr) return FALSE;
  const UINT flags = (nFlags & ~(MF_STRING | MF_BITMAP)) | MF_OWNERDRAW;
  if (!AppendMenu(flags, pItem->m_nID, reinterpret_cast<LPCTSTR>(pItem))) return FALSE;
  m_items.push_back(std::move(owned));
  return TRUE;
}

BOOL CSkinMenu::AppendSeparator() {
  auto separator = std::make_unique<CSkinMenuSeparator>();
  if (!AppendMenu(MF_SEPARATOR | MF_OWNERDRAW, 0, reinterpret_cast<LPCTSTR>(separator.get()))) return FALSE;
  m_items.push_back(std::move(separator));
  return TRUE;
}

int CSkinMenu::SideBarWidth() const { return m_pSideBar ? m_pSideBar->m_nWidth : 0; }

void CSkinMenu::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  auto* item = reinterpret_cast<CSkinMenuItem*>(mis->itemData);
  auto* text = dynamic_cast<CSkinMenuText*>(item);
  if (text == nullptr) {
    mis->itemWidth = static_cast<UINT>(SideBarWidth() + kIconWidth);
    mis->itemHeight = kSeparatorHeight;
    return;
  }
  HDC screen = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(screen, ::GetStockObject(DEFAULT_GUI_FONT));
  SIZE extent{0, 0};
  ::GetTextExtentPoint32A(screen, text->m_strText.c_str(), static_cast<int>(text->m_strText.size()), &extent);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  mis->itemWidth = static_cast<UINT>(SideBarWidth() + kIconWidth + extent.cx + 16);
  mis->itemHeight = kItemHeight;
}

void CSkinMenu::DrawItem(LPDRAWITEMSTRUCT dis) {
  auto* item = reinterpret_cast<CSkinMenuItem*>(dis->itemData);
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect rect(dis->rcItem);
  const int bar = SideBarWidth();
  if (bar > 0) {
    const COLORREF color = m_pSideBar->m_crFrom != 0 || m_pSideBar->m_crTo != 0 ? m_pSideBar->m_crFrom : m_crSideBar;
    dc->FillSolidRect(rect.left, rect.top, bar, rect.Height(), color);
  }
  CRect body(rect.left + bar, rect.top, rect.right, rect.bottom);
  auto* text = dynamic_cast<CSkinMenuText*>(item);
  if (text == nullptr) {
    dc->FillSolidRect(&body, m_crBackground);
    dc->FillSolidRect(body.left + kIconWidth, body.top + body.Height() / 2, body.Width() - kIconWidth, 1,
                      m_crSelectedBorder);
    return;
  }
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  const bool grey = (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  dc->FillSolidRect(&body, selected && !grey ? m_crSelected : m_crBackground);
  if (selected && !grey) {
    CBrush frame(m_crSelectedBorder);
    dc->FrameRect(&body, &frame);
  }
  if (dis->itemState & ODS_CHECKED) {
    CRect mark(body.left + 8, body.top + body.Height() / 2 - 3, body.left + 15, body.top + body.Height() / 2 + 4);
    dc->FillSolidRect(&mark, text->m_crText);
  }
  HGDIOBJ old = dc->SelectObject(::GetStockObject(DEFAULT_GUI_FONT));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(grey ? RGB(128, 128, 128) : text->m_crText);
  CRect place(body.left + kIconWidth, body.top, body.right, body.bottom);
  dc->DrawText(text->m_strText.c_str(), -1, &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  dc->SelectObject(old);
}
