#pragma once
// A tabbed list in the style of an outlook bar: the headers of the tabs up
// to the selected one stand at the top, the selected tab's items below them,
// the other headers at the bottom. An item shows an optional picture, its
// text and its second text in brackets, greyed when it is marked offline.
//
// Events go to the notification window (m_pNotifyWnd, else the parent) as
// WM_USER + 1 with the event in wParam and the item's index in the current
// tab in lParam: 1 an item was clicked (selected), 2 an item was clicked
// with the right button (context menu), 3 an item was double-clicked
// (activated).
//
// Items that do not fit between the headers scroll: the mouse wheel moves
// them kWheelItems items per notch (the list takes the focus when clicked,
// so the wheel reaches it), and a thumb at the right edge shows where the
// visible items stand. Choosing another tab starts it at its first item.
//
// User-interface thread only. Pictures belong to the caller (or to the skin
// image manager) and must outlive the items that show them.

#include <afxwin.h>

#include <string>
#include <vector>

class CxImage;

class CSkinOutBarCtrlEx : public CWnd {
 public:
  enum Event { ItemSelected = 1, ItemContextMenu = 2, ItemActivated = 3 };
  static constexpr UINT kNotifyMessage = WM_USER + 1;
  static constexpr int kTabHeight = 25;
  static constexpr int kItemHeight = 28;
  static constexpr int kPictureSize = 24;
  static constexpr int kWheelItems = 3;
  static constexpr int kThumbWidth = 4;
  static constexpr COLORREF kThumb = RGB(160, 180, 210);
  static constexpr COLORREF kBackground = RGB(255, 255, 255);
  static constexpr COLORREF kTabFace = RGB(214, 231, 247);
  static constexpr COLORREF kSelectedItem = RGB(255, 235, 180);
  static constexpr COLORREF kOnlineText = RGB(0, 0, 0);
  static constexpr COLORREF kOfflineText = RGB(128, 128, 128);

  CSkinOutBarCtrlEx();
  ~CSkinOutBarCtrlEx() override;

  CWnd* m_pNotifyWnd = nullptr;

  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  // Tabs. A tab image (path relative to the working directory, or null) is
  // stretched behind the header text. Returns the new tab's index.
  int InsertTabPannel(LPCTSTR text, int index, LPCTSTR imagePath);
  void SetTabText(int tab, LPCTSTR text);
  CString GetTabText(int tab) const;
  int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
  void SetSelTab(int tab);
  int GetCurrentTabIndex() const { return m_nCurrentTab; }

  // Items. An index outside 0 .. count inserts at the end. Returns the
  // item's index, -1 for a tab that does not exist.
  int InsertItem(int tab, int index, LPCTSTR text, LPCTSTR text2, CxImage* picture, BOOL offline,
                 DWORD_PTR data);
  BOOL RemoveItem(int tab, int index);
  // tab -1: every tab.
  void RemoveAllItem(int tab = -1);
  int GetItemCount(int tab) const;
  DWORD_PTR GetItemUserData(int tab, int index) const;
  CString GetItemText(int tab, int index) const;
  CString GetItemText2(int tab, int index) const;
  BOOL IsItemOffline(int tab, int index) const;

  // Where things are drawn, in client coordinates: a tab's header (empty for
  // a tab that does not exist), the place of an item of the current tab
  // (outside ItemsRect when scrolled away) and the band between the
  // headers where the items show.
  CRect TabRect(int tab) const;
  CRect ItemRect(int index) const;
  CRect ItemsRect() const;

  // The first item shown of the current tab; scrolling keeps it between 0
  // and the count less what fits.
  int GetTopIndex() const { return m_nTopItem; }
  void SetTopIndex(int index);

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  struct Item {
    std::string text;
    std::string text2;
    CxImage* picture = nullptr;
    bool offline = false;
    DWORD_PTR data = 0;
  };
  struct Tab {
    std::string text;
    CxImage* image = nullptr;
    std::vector<Item> items;
  };

  const Item* Find(int tab, int index) const;
  int TabAt(CPoint point) const;
  int ItemAt(CPoint point) const;
  void Notify(Event event, int index);
  void Repaint();
  void DrawTab(CDC& dc, int tab) const;
  void DrawItem(CDC& dc, int index) const;
  void DrawThumb(CDC& dc) const;
  int VisibleItems() const;
  int LastTopIndex() const;

  std::vector<Tab> m_tabs;
  int m_nCurrentTab = -1;
  int m_nSelectedItem = -1;
  int m_nTopItem = 0;
};
