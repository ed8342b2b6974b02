// Frames presented for a window land in the window's backing store, where
// its DCs and pictures of it see them: the window fetches its latest frame
// when the store is next read or drawn on.

#include "present.h"
#include "standin/detail/gdi_draw.h"

namespace {

const bool kPresentsReachWindows = [] {
  standin::detail::SetWindowFrameSource(&standin::d3d8::impl::FetchWindowFrame);
  standin::d3d8::impl::DeliverToWindows();
  return true;
}();

}  // namespace
