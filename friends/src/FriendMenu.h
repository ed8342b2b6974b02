#pragma once
// The look of the friend windows' popup menus: the four colours of the
// skinned menu and its side bar titled "朗趣游戏".

class CSkinMenu;

namespace friends {

// Sets the colours and adds the side bar; the items are the caller's.
void DressFriendMenu(CSkinMenu& menu);

}  // namespace friends
