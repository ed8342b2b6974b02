/*
 * An owner-drawn menu whose items are CSkinMenuItem objects, owned by m_items, with each object's
 * pointer passed as the menu item data. MeasureItem and DrawItem recover the object and tell a
 * text item from a separator by its type. An optional side bar runs down the left. It is a
 * gradient over the whole menu's height, with an image at its foot and the title written upward as
 * a column of characters. Each item draws its own slice of the bar.
 */
#include "Dressel/SkinMenu.h"

#include <algorithm>

#include "skin_paint.h"

namespace {

// The title's characters stand this far above the image (or the bar's foot).
constexpr int kTitleMargin = 4;

// One step of the way from a to b, of steps.
COLORREF Blend(COLORREF a, COLORREF b, int step, int steps) {
  // Example: black to white at step 50 of 100 mixes each channel to 0 + 255 * 50 / 100 = 127.
  if (steps <= 0) return a;
  auto mix = [&](int x, int y) { return static_cast<BYTE>(x + (y - x) * step / steps); };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

// The characters of a GBK text, each one or two bytes.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    // A lead byte at the very end stands as a one-byte character.
    const size_t n = ::IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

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

// Takes ownership and deletes any side bar added before.
void CSkinMenu::AddSideBar(CSkinMenuSideBar* pSideBar) { m_pSideBar.reset(pSideBar); }

BOOL CSkinMenu::AppendODMenu(UINT nFlags, CSkinMenuText* pItem) {
  // The item is owned from the start, so it is deleted when appending fails.
  std::unique_ptr<CSkinMenuItem> owned(pItem);
  if (pItem == nullptr) return FALSE;
  // String and bitmap flags give way to owner draw, so the pointer passed becomes item data rather
  // than text.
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
    // Separators get only the bar and icon width and the separator height.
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
  // Width is the side bar plus the icon column plus the text in DEFAULT_GUI_FONT, plus 16 pixels
  // of padding.
  mis->itemWidth = static_cast<UINT>(SideBarWidth() + kIconWidth + extent.cx + 16);
  mis->itemHeight = kItemHeight;
}

void CSkinMenu::DrawItem(LPDRAWITEMSTRUCT dis) {
  auto* item = reinterpret_cast<CSkinMenuItem*>(dis->itemData);
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect rect(dis->rcItem);
  const int bar = SideBarWidth();
  // Each item draws the slice of the side bar beside itself.
  if (bar > 0) DrawSideBar(*dc, CRect(rect.left, rect.top, rect.left + bar, rect.bottom));
  CRect body(rect.left + bar, rect.top, rect.right, rect.bottom);
  auto* text = dynamic_cast<CSkinMenuText*>(item);
  if (text == nullptr) {
    dc->FillSolidRect(&body, m_crBackground);
    // A one-pixel line through the middle, starting after the icon column.
    dc->FillSolidRect(body.left + kIconWidth, body.top + body.Height() / 2, body.Width() - kIconWidth, 1,
                      m_crSelectedBorder);
    return;
  }
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  const bool grey = (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  // Greyed items get no highlight even while selected.
  dc->FillSolidRect(&body, selected && !grey ? m_crSelected : m_crBackground);
  if (selected && !grey) {
    CBrush frame(m_crSelectedBorder);
    dc->FrameRect(&body, &frame);
  }
  if (dis->itemState & ODS_CHECKED) {
    // A 7x7 square in the item's colour stands for the check.
    CRect mark(body.left + 8, body.top + body.Height() / 2 - 3, body.left + 15, body.top + body.Height() / 2 + 4);
    dc->FillSolidRect(&mark, text->m_crText);
  }
  dressel::SelectedObject font(dc->m_hDC, ::GetStockObject(DEFAULT_GUI_FONT));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(grey ? RGB(128, 128, 128) : text->m_crText);
  CRect place(body.left + kIconWidth, body.top, body.right, body.bottom);
  dc->DrawText(text->m_strText.c_str(), -1, &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// Must match the heights that MeasureItem gives, since the side bar's layout depends on it.
int CSkinMenu::HeightOf(const CSkinMenuItem& item) {
  return dynamic_cast<const CSkinMenuText*>(&item) != nullptr ? kItemHeight : kSeparatorHeight;
}

int CSkinMenu::MenuHeight() const {
  int height = 0;
  for (const auto& item : m_items) height += HeightOf(*item);
  return height;
}

void CSkinMenu::DrawSideBar(CDC& dc, const CRect& rect) const {
  const CSkinMenuSideBar& bar = *m_pSideBar;
  // Example: over a 100-high menu, row 0 takes m_crFrom and row 99 takes m_crTo, since the step is
  // y of height - 1.
  const int height = MenuHeight();
  // Equal colours, or both zero, draw a plain bar; a zero m_crFrom then gives m_crSideBar.
  const bool plain = bar.m_crFrom == bar.m_crTo || (bar.m_crFrom == 0 && bar.m_crTo == 0);
  for (int y = rect.top; y < rect.bottom; ++y) {
    const COLORREF color = plain ? (bar.m_crFrom == 0 ? m_crSideBar : bar.m_crFrom)
                                 : Blend(bar.m_crFrom, bar.m_crTo, y, std::max(1, height - 1));
    dc.FillSolidRect(rect.left, y, rect.Width(), 1, color);
  }
  // The whole bar is laid out from the menu's top (an item's rectangle is
  // in the menu's coordinates); only this item's stretch of it is drawn.
  int foot = height;
  const int saved = dc.SaveDC();
  dc.IntersectClipRect(&rect);
  if (bar.m_hImage != nullptr) {
    BITMAP info{};
    ::GetObjectA(bar.m_hImage, sizeof info, &info);
    CDC source;
    source.CreateCompatibleDC(&dc);
    dressel::SelectedObject image(source.m_hDC, bar.m_hImage);
    // The image sits at the bar's foot, centred across its width.
    foot -= info.bmHeight;
    dc.BitBlt(rect.left + (rect.Width() - info.bmWidth) / 2, foot, info.bmWidth, info.bmHeight, &source, 0, 0,
              SRCCOPY);
  }
  dressel::SelectedObject font(dc.m_hDC, ::GetStockObject(DEFAULT_GUI_FONT));
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(CSkinMenuSideBar::kTitleColor);
  const std::vector<std::string> characters = Characters(bar.m_strTitle);
  const int line = dc.GetTextExtent("W", 1).cy;
  // The title is stacked upward so that its last character ends kTitleMargin above the image, or
  // above the foot when there is no image.
  int top = foot - kTitleMargin - line * static_cast<int>(characters.size());
  for (const std::string& c : characters) {
    CRect place(rect.left, top, rect.right, top + line);
    dc.DrawText(c.c_str(), -1, &place, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    top += line;
  }
  dc.RestoreDC(saved);
}
