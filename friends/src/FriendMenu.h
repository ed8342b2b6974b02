#pragma once
// The look of the friend windows' popup menus: the four colours of the
// skinned menu, its side bar titled "朗趣游戏" and the items' text colour.

#include <windows.h>

class CSkinMenu;

namespace friends {

// The colour of the items' text.
constexpr COLORREF kFriendMenuText = 0x811E07;

// Sets the colours and adds the side bar; the items are the caller's.
void DressFriendMenu(CSkinMenu& menu);

}  // namespace friends
