#pragma once
// Owner-drawn popup menus: a coloured side bar down the left edge, items
// drawn in their own text colour on the menu's background, the chosen item
// on a highlight with a frame, a check mark for checked items. The side bar
// runs the whole height of the menu with its image (if any) at the bottom
// and its title above it, one character under the other; each item draws
// its own stretch of the bar.
//
// Build one on a popup menu, then add the side bar and the items:
//   CSkinMenu menu;
//   menu.CreatePopupMenu();
//   menu.AddSideBar(new CSkinMenuSideBar(12, "title", nullptr, 0, 0));
//   menu.AppendODMenu(MF_STRING, new CSkinMenuText(1124, "text", color, nullptr));
// The menu owns the side bar and the items it was given and deletes them
// with itself. User-interface thread only.

#include <afxwin.h>

#include <memory>
#include <string>
#include <vector>

class CSkinMenuItem {
 public:
  virtual ~CSkinMenuItem() = default;
  UINT m_nID = 0;
};

class CSkinMenuText : public CSkinMenuItem {
 public:
  CSkinMenuText(UINT nID, LPCTSTR text, COLORREF color, HICON icon);
  std::string m_strText;
  COLORREF m_crText;
  HICON m_hIcon;
};

class CSkinMenuSeparator : public CSkinMenuItem {};

class CSkinMenuSideBar {
 public:
  static constexpr COLORREF kTitleColor = RGB(255, 255, 255);
  // nWidth pixels wide; the two colours are the bar's top and bottom (equal
  // or both 0: the menu's side-bar colour). The image stays the caller's.
  CSkinMenuSideBar(int nWidth, LPCTSTR title, HBITMAP image, COLORREF from, COLORREF to);
  int m_nWidth;
  std::string m_strTitle;
  HBITMAP m_hImage;
  COLORREF m_crFrom;
  COLORREF m_crTo;
};

class CSkinMenu : public CMenu {
 public:
  CSkinMenu();
  ~CSkinMenu() override;

  COLORREF m_crBackground;      // behind the items
  COLORREF m_crSelected;        // behind the chosen item
  COLORREF m_crSelectedBorder;  // frame of the chosen item
  COLORREF m_crSideBar;         // the side bar

  // Takes ownership of the bar.
  void AddSideBar(CSkinMenuSideBar* pSideBar);
  // Appends the item owner-drawn (nFlags: MF_CHECKED, MF_GRAYED, ...); takes
  // ownership of it.
  BOOL AppendODMenu(UINT nFlags, CSkinMenuText* pItem);
  BOOL AppendSeparator();

  static constexpr int kItemHeight = 22;
  static constexpr int kSeparatorHeight = 6;
  static constexpr int kIconWidth = 24;

  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

 private:
  int SideBarWidth() const;
  static int HeightOf(const CSkinMenuItem& item);
  int MenuHeight() const;
  // The bar's stretch beside an item at rect (menu coordinates).
  void DrawSideBar(CDC& dc, const CRect& rect) const;
  std::unique_ptr<CSkinMenuSideBar> m_pSideBar;
  std::vector<std::unique_ptr<CSkinMenuItem>> m_items;
};
