// Frames presented for a window land in the window's backing store, where
// its DCs and pictures of it see them.

#include "standin/detail/d3d8_present.h"
#include "standin/detail/gdi_draw.h"

namespace {

const bool kPresentsReachWindows = [] {
  standin::detail::SetPresentSink(&standin::detail::PresentToWindow);
  return true;
}();

}  // namespace
