/*
 * Carries out the steps the friend windows share. It adjusts a window's taskbar style, loads skins
 * onto buttons and request dialogs, creates and fills the details browser window, and moves
 * controls. Each function works on a window the caller already holds. The ones that may meet a
 * window never created (the button text, the details page and control placement) check its handle
 * first and do nothing without one.
 */
#include "FriendWindowSteps.h"

#include "Dressel/RgnDialog.h"
#include "Dressel/SkinButton.h"
#include "FriendResources.h"
#include "FriendWindowParts.h"
#include "Tessmark/BrowserDialog.h"
#include "Tessmark/UrlFactory.h"

namespace friends {

namespace {

constexpr COLORREF kRequestBackground = 0xFFF9F9;

const char kDetailsTitle[] = "查看好友资料";
constexpr int kDetailsWidth = 472, kDetailsHeight = 362;

// Looks of a skin button's image: normal, hot, pressed, focused, disabled.
constexpr int kButtonLooks = 5;

}  // namespace

// ModifyStyleEx removes the tool-window style, which keeps a window off the taskbar, and adds the
// app-window and topmost styles in the same call.
void StandAlone(CWnd& window) { window.ModifyStyleEx(WS_EX_TOOLWINDOW, WS_EX_APPWINDOW | WS_EX_TOPMOST); }

void DropOwner(CWnd& window) { ::SetWindowLongPtrA(window.m_hWnd, GWLP_HWNDPARENT, 0); }

void LoadButtonSkin(CRgnButton& button, const char* path, const char* text) {
  // The image is split into five looks, so its width must hold five equal cells side by side.
  button.LoadRgnImage(path, kSkinTransparent, kButtonLooks);
  if (text != nullptr && button.m_hWnd != nullptr) button.SetWindowText(text);
}

void SkinRequestWindow(CRgnDialog& dialog, const char* title) {
  dialog.m_crBackground = kRequestBackground;
  dialog.SetWindowText(title);
  SetWindowIcons(dialog, IDI_FRIEND);
  dialog.SetBorderImage("data\\Friend\\bk_top_left.png", "data\\Friend\\bk_top_mid.png",
                        "data\\Friend\\bk_top_right.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        kSkinTransparent);
}

std::unique_ptr<CBrowserDialog> MakeDetailsWindow(CWnd* parent) {
  auto details = std::make_unique<CBrowserDialog>(parent);
  // A failed Create still returns the object. ShowUserDetails then returns at once, because the
  // handle stays null.
  if (details->Create(parent)) details->SetWindowText(kDetailsTitle);
  return details;
}

void ShowUserDetails(CBrowserDialog& details, uint32_t userID) {
  if (details.m_hWnd == nullptr) return;
  details.SetURL(CUrlFactory::getSingleton().MakeDetailUserInfoUrl(userID).c_str());
  details.SetWebPageSize(kDetailsWidth, kDetailsHeight);
  details.CenterWindow();
  details.m_bShowPage = TRUE;
  // The page follows its address when the window is shown: a window still
  // showing another user's page is shown anew.
  if (details.IsWindowVisible()) details.ShowWindow(SW_HIDE);
  details.ShowWindow(SW_SHOW);
}

void PlaceControl(CWnd& control, const RECT& r) {
  if (control.m_hWnd == nullptr) return;
  // Width and height come from the rectangle's edges. For example, {10, 20, 110, 45} gives a 100
  // by 25 control at (10, 20).
  control.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace friends
