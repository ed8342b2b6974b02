/*
 * Gives ActiveX controls a visible top-level window to live in during tests. The constructor
 * registers a window class once per process and creates the window. `Add` creates a control site
 * in it and connects its events. `Place` also activates the site at a rectangle. `Close` destroys
 * the window before dropping the sites.
 */
#include "testing/host_page.h"

namespace hall::testing {

namespace {

constexpr char kPageClass[] = "HallHostPage";

}  // namespace

HostPage::HostPage(int width, int height) {
  WNDCLASSA existing;
  // The class is registered only if it does not already exist, so several pages can be created in
  // one process.
  if (!GetClassInfoA(nullptr, kPageClass, &existing)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kPageClass;
    RegisterClassA(&wc);
  }
  // A visible borderless popup at the screen origin with the given size; `WS_CLIPCHILDREN` keeps
  // the page from painting over controls.
  window_ = CreateWindowExA(0, kPageClass, "host page", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                            nullptr, nullptr, nullptr, nullptr);
}

HostPage::~HostPage() { Close(); }

ControlContainer& HostPage::Add(REFCLSID clsid, HRESULT* hr) {
  // Sites are held by `unique_ptr`, so the returned reference stays valid when the vector grows.
  sites_.push_back(std::make_unique<ControlContainer>(window_));
  ControlContainer& site = *sites_.back();
  HRESULT result = site.Create(clsid);
  // The site is kept and returned even on failure; callers must check `*hr`, which is written only
  // when `hr` is non-null.
  if (SUCCEEDED(result)) result = site.ConnectEvents();
  if (hr) *hr = result;
  return site;
}

ControlContainer& HostPage::Place(REFCLSID clsid, const RECT& pos, HRESULT* hr) {
  HRESULT result = S_OK;
  ControlContainer& site = Add(clsid, &result);
  // Activation is attempted only if creation and event connection succeeded.
  if (SUCCEEDED(result)) result = site.Activate(pos);
  if (hr) *hr = result;
  return site;
}

void HostPage::Close() {
  // The window is destroyed first, then the sites are released; `window_` is nulled, so a second
  // `Close` does nothing.
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  window_ = nullptr;
  sites_.clear();
}

}  // namespace hall::testing
