#pragma once
// For the tests of the friend windows: the skin images the windows load,
// made by the test (each part in a colour of its own, buttons with five
// looks, corners with keyed pixels), the user's hand on the screen (clicks
// and double clicks on controls and list items, context menus answered by
// script, typing) and pictures of the windows saved as PNG beside the test
// binary.

#include <string>
#include <vector>

#include "Dressel/SkinMenu.h"
#include "Palnest/FriendMainDlg.h"
#include "service_support.h"
#include "standin/com.h"
#include "standin/menu.h"
#include "standin/shdocvw.h"

namespace friends_test {

constexpr uint32_t kKeyed = 0xFFFF00FF;  // the skins' transparent colour

// Colours of the skin parts, as the pictures show them.
constexpr uint32_t kTopSkin = 0xFF3A6EA5, kEdgeSkin = 0xFF5C8BC0, kClientSkin = 0xFFF4F8FC, kBottomSkin = 0xFF2F5C8A;
constexpr uint32_t kTabSkin = 0xFF9CC3E6, kButtonSkin = 0xFFE0C890, kCloseSkin = 0xFFC04040,
                   kOptionSkin = 0xFF40A040, kViewInfoSkin = 0xFF6080C0, kOptionTopSkin = 0xFF7A9A3A;

// A w x h image of one colour; with keyedCorner its top-left or top-right
// pixel is the transparent colour.
inline std::string SkinPng(int w, int h, uint32_t argb, int keyedCornerX = -1) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
  if (keyedCornerX >= 0) px[static_cast<size_t>(keyedCornerX)] = kKeyed;
  return gdiplus_test::MakePng(w, h, px);
}

// Five looks side by side (normal, hot, pressed, focused, disabled), each a
// shade of the colour, with keyed corners.
inline std::string ButtonPng(int lookW, int h, uint32_t argb) {
  const int w = lookW * 5;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int look = x / lookW, lx = x % lookW;
      const bool corner = (lx == 0 || lx == lookW - 1) && (y == 0 || y == h - 1);
      const uint32_t shade = argb - static_cast<uint32_t>(look) * 0x00101010u;
      px[static_cast<size_t>(y) * w + x] = corner ? kKeyed : shade;
    }
  }
  return gdiplus_test::MakePng(w, h, px);
}

// Whether a pixel is one of the five looks of a ButtonPng of the colour.
inline bool IsLookOf(uint32_t pixel, uint32_t argb) {
  for (uint32_t look = 0; look < 5; ++look) {
    if (pixel == argb - look * 0x00101010u) return true;
  }
  return false;
}

// Every skin image the list, request, note-name and options windows load.
inline void WriteFriendSkins(const hall::testing::TempDir& dir) {
  const std::string f = "data/Friend/";
  dir.Write(f + "main_bk_top_left.png", SkinPng(8, 23, kTopSkin, 0));
  dir.Write(f + "main_bk_top_mid.png", SkinPng(4, 23, kTopSkin));
  dir.Write(f + "main_bk_top_right.png", SkinPng(8, 23, kTopSkin, 7));
  dir.Write(f + "main_bk_middle_left.png", SkinPng(1, 4, kEdgeSkin));
  dir.Write(f + "main_bk_client.png", SkinPng(4, 4, kClientSkin));
  dir.Write(f + "main_bk_middle_right.png", SkinPng(1, 4, kEdgeSkin));
  dir.Write(f + "main_bk_bottom_left.png", SkinPng(8, 12, kBottomSkin));
  dir.Write(f + "main_bk_bottom_mid.png", SkinPng(4, 12, kBottomSkin));
  dir.Write(f + "main_bk_bottom_right.png", SkinPng(8, 12, kBottomSkin));
  dir.Write(f + "main_btn_tab.png", SkinPng(8, 25, kTabSkin));
  dir.Write(f + "main_btn_close.png", ButtonPng(15, 15, kCloseSkin));
  dir.Write(f + "main_btn_option.png", ButtonPng(15, 15, kOptionSkin));
  dir.Write(f + "btn_back.png", ButtonPng(49, 18, kButtonSkin));
  dir.Write(f + "option_btn_sysClose.png", ButtonPng(15, 15, kCloseSkin));
  dir.Write(f + "addFriend_btn_view_userinfo.png", ButtonPng(53, 18, kViewInfoSkin));
  dir.Write(f + "bk_top_left.png", SkinPng(8, 28, kTopSkin, 0));
  dir.Write(f + "bk_top_mid.png", SkinPng(4, 28, kTopSkin));
  dir.Write(f + "bk_top_right.png", SkinPng(8, 28, kTopSkin, 7));
  dir.Write(f + "option_top_left.png", SkinPng(8, 28, kOptionTopSkin, 0));
  dir.Write(f + "option_top_mid.png", SkinPng(4, 28, kOptionTopSkin));
  dir.Write(f + "option_top_right.png", SkinPng(8, 28, kOptionTopSkin, 7));
  dir.Write("data/Common/button/btn_sys_close.png", ButtonPng(15, 15, kCloseSkin));
}

// The Web Browser control registered (in memory) for the details pages,
// with addresses "http://hall.example/user?id=<id>"; Forget at the end.
constexpr char kDetailUrl[] = "http://hall.example/user?id=";
inline void RegisterBrowser() {
  standin::shdocvw::Reset();
  standin::com::UseRegistryFile("");
  standin::com::ResetRegistry();
  ASSERT_TRUE(standin::shdocvw::RegisterControl());
  standin::hall::SetDetailUrlBase(kDetailUrl);
}
inline void ForgetBrowser() { standin::com::ResetRegistry(); }
// The addresses the details pages were taken to, in order.
inline std::vector<std::string> PagesShown() {
  std::vector<std::string> urls;
  for (const auto& call : standin::shdocvw::Calls()) {
    if (call.kind == standin::shdocvw::BrowserCall::Kind::Navigate) urls.push_back(call.url);
  }
  return urls;
}

inline uint32_t Argb(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

inline int CountPixels(const standin::gdi::Image& image, uint32_t argb, const RECT& in) {
  int n = 0;
  for (int y = std::max<int>(0, in.top); y < std::min<int>(image.height, in.bottom); ++y) {
    for (int x = std::max<int>(0, in.left); x < std::min<int>(image.width, in.right); ++x) n += image.At(x, y) == argb;
  }
  return n;
}

// The window as it shows on screen, its texts in boxes of the cell face.
inline standin::gdi::Image Picture(CWnd& window) {
  PumpFramework();
  return standin::gdi::ReadWindow(window.m_hWnd);
}

// Repaints the window and its children now.
inline void Repaint(CWnd& window) {
  window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpFramework();
}

// The window painted with the real faces ("宋体" and the rest), saved as a
// PNG beside the test binary for a person to look at; the cell face again
// afterwards.
inline void SavePicture(CWnd& window, const std::string& png) {
  standin::gdi::UseCellFaceForAll(false);
  Repaint(window);
  EXPECT_TRUE(standin::gdi::SavePng(standin::gdi::ReadWindow(window.m_hWnd), png)) << png;
  standin::gdi::UseCellFaceForAll(true);
  Repaint(window);
}

inline CPoint CentreOf(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A click in the middle of a dialog's control, delivered.
inline void ClickControl(CWnd& dialog, int id) {
  HWND control = ::GetDlgItem(dialog.m_hWnd, id);
  ASSERT_NE(control, nullptr) << id;
  const CPoint at = CentreOf(control);
  standin::win32::ClickMouse(at.x, at.y);
  PumpFramework();
}

// Typing into a dialog's edit control, over what it held.
inline void TypeInto(CWnd& dialog, int id, const std::string& text) {
  HWND edit = ::GetDlgItem(dialog.m_hWnd, id);
  ASSERT_NE(edit, nullptr) << id;
  ::SetFocus(edit);
  ::SendMessageA(edit, EM_SETSEL, 0, -1);
  standin::win32::TypeText(text);
  PumpFramework();
}

// The friend list shown, on the tab asked for, as a user works with it.
class ListHand {
 public:
  // An owner-drawn item's text (the skin menu's item it was built with),
  // "-" for a separator.
  static std::string TextOfItem(const standin::win32::MenuItemView& item) {
    if (item.separator()) return "-";
    auto* text = dynamic_cast<CSkinMenuText*>(reinterpret_cast<CSkinMenuItem*>(item.data));
    return text != nullptr ? text->m_strText : item.text;
  }

  explicit ListHand(CFriendMainDlg& list) : m_list(list), m_tabs(list.GetTabList()) {}

  void ChooseTab(int tab) {
    CRect header = m_tabs.TabRect(tab);
    m_tabs.ClientToScreen(&header);
    Click(CPoint(header.left + 20, header.top + 5), standin::win32::Mouse::Left);
  }
  // A point in the middle of item i of the current tab (scrolled into view
  // first).
  CPoint ItemPoint(int i) {
    if (i < m_tabs.GetTopIndex() || i >= m_tabs.GetTopIndex() + m_tabs.ItemsRect().Height() / 28) {
      m_tabs.SetTopIndex(i);
    }
    CRect r = m_tabs.ItemRect(i);
    m_tabs.ClientToScreen(&r);
    return CPoint(r.left + 40, r.top + r.Height() / 2);
  }
  // Two clicks on item i, a double click: the clock stands still between
  // them, however long the first one takes to handle.
  void DoubleClickItem(int i) {
    const CPoint at = ItemPoint(i);
    const standin::win32::ClockMode mode = standin::win32::GetClockMode();
    standin::win32::SetClockMode(standin::win32::ClockMode::Manual);
    Click(at, standin::win32::Mouse::Left);
    standin::win32::ClickMouse(at.x, at.y);
    standin::win32::SetClockMode(mode);
    PumpFramework();
  }
  // What a context menu showed: the tracked menu, and its items' texts in
  // order (separators as "-"), read while it was open.
  struct MenuSeen {
    standin::win32::PopupMenuCall call;
    std::vector<std::string> texts;
    bool shown = false;
  };
  // Right-clicks item i of the tab; the menu that opens takes `choice`
  // (0 dismisses it). The chosen command is delivered.
  MenuSeen Menu(int tab, int i, UINT choice) {
    ChooseTab(tab);
    MenuSeen seen;
    standin::win32::SetPopupMenuChooser([&](const standin::win32::PopupMenuCall& call) {
      seen.call = call;
      seen.shown = true;
      for (const auto& item : call.items) seen.texts.push_back(TextOfItem(item));
      return choice;
    });
    Click(ItemPoint(i), standin::win32::Mouse::Right);
    standin::win32::SetPopupMenuChooser(nullptr);
    return seen;
  }

 private:
  // One click, far enough in time from the last that no two make a double
  // click.
  void Click(CPoint at, standin::win32::Mouse button) {
    standin::win32::AdvanceClock(1000);
    standin::win32::ClickMouse(at.x, at.y, button);
    PumpFramework();
  }

  CFriendMainDlg& m_list;
  CSkinOutBarCtrlEx& m_tabs;
};

}  // namespace friends_test
