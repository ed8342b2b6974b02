/*
 * Gives a friend popup menu its look by setting its background, selection, selection-border and
 * side-bar colours and adding a 12-wide side bar with a fixed title, leaving the items to the
 * caller.
 */
#include "FriendMenu.h"

#include "Dressel/SkinMenu.h"

namespace friends {

namespace {

// In assignment order: background, selected, selected border, side bar.
constexpr COLORREF kMenuColours[] = {0xFCE4C6, 0xFF9966, 0xDEC040, 0xCD8607};
constexpr int kSideBarWidth = 12;
const char kSideBarTitle[] = "朗趣游戏";

}  // namespace

void DressFriendMenu(CSkinMenu& menu) {
  menu.m_crBackground = kMenuColours[0];
  menu.m_crSelected = kMenuColours[1];
  menu.m_crSelectedBorder = kMenuColours[2];
  menu.m_crSideBar = kMenuColours[3];
  menu.AddSideBar(new CSkinMenuSideBar(kSideBarWidth, kSideBarTitle, nullptr, 0, 0));
}

}  // namespace friends
