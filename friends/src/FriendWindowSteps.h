#pragma once
// Steps that several friend windows take alike: standing on their own in
// the taskbar, skin buttons, the request windows' look, placing controls,
// and a guard for objects selected into a device context (the icons are in
// FriendWindowParts.h). User-interface thread only.

#include <afxwin.h>

#include <cstdint>
#include <memory>

class CBrowserDialog;
class CRgnButton;
class CRgnDialog;

namespace friends {

// The colour of the skin images' pixels that are not part of the picture.
constexpr COLORREF kSkinTransparent = RGB(255, 0, 255);

// A button of the taskbar of its own, above the other windows.
void StandAlone(CWnd& window);
// No owner: the window lives beside the host, not above it.
void DropOwner(CWnd& window);
// The button's skin (five looks side by side), and its text when one is
// given.
void LoadButtonSkin(CRgnButton& button, const char* path, const char* text = nullptr);
// The look the two request windows share: their background, the title,
// the friend icon and the skinned top band.
void SkinRequestWindow(CRgnDialog& dialog, const char* title);
// A hidden web-page window, "查看好友资料", owned by parent.
std::unique_ptr<CBrowserDialog> MakeDetailsWindow(CWnd* parent);
// Shows the user's details page in it, centred.
void ShowUserDetails(CBrowserDialog& details, uint32_t userID);
// Moves and sizes a control that exists (client coordinates of its
// parent), leaving the z-order alone.
void PlaceControl(CWnd& control, const RECT& place);

// Selects an object into a DC for the guard's life, then puts back what was
// selected before.
class SelectedObject {
 public:
  SelectedObject(CDC& dc, HGDIOBJ object) : m_dc(dc), m_old(::SelectObject(dc.m_hDC, object)) {}
  ~SelectedObject() {
    if (m_old != nullptr) ::SelectObject(m_dc.m_hDC, m_old);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  CDC& m_dc;
  HGDIOBJ m_old;
};

}  // namespace friends
