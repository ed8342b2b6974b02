#pragma once
// A host page for control tests: one visible top-level window holding
// several ActiveX controls, each with its own site (a ControlContainer on
// the page's window), created by CLSID, with its events connected, in-place
// active at its place. Tests call the controls through IDispatch (or their
// interfaces) through each site, as a page's script would.
//
// The calling thread must have entered a COM apartment; messages are
// dispatched by the test. Closing the page destroys its window (each
// control's window with it, as when a page goes away) and then lets go of
// the controls.

#include <memory>
#include <vector>

#include "testing/control_container.h"

namespace hall::testing {

class HostPage {
 public:
  HostPage(int width, int height);
  ~HostPage();  // Close()
  HostPage(const HostPage&) = delete;
  HostPage& operator=(const HostPage&) = delete;

  HWND Window() const { return window_; }

  // Creates the control (client site first when it asks for that),
  // connects the container's event sink to its default source interface
  // and activates it in place at pos (page client coordinates). *hr gets
  // the first failure (or S_OK); the site stays on the page either way.
  ControlContainer& Place(REFCLSID clsid, const RECT& pos, HRESULT* hr = nullptr);
  // Creates and connects the control without activating it.
  ControlContainer& Add(REFCLSID clsid, HRESULT* hr = nullptr);

  // Destroys the page's window, then closes and releases every control.
  void Close();

 private:
  HWND window_ = nullptr;
  std::vector<std::unique_ptr<ControlContainer>> sites_;
};

}  // namespace hall::testing
