#pragma once
// Frames that Present delivers, kept without copying: a frame reads the
// back buffer's pixels until they are about to change, and only then takes
// them (a copy, or the memory itself when every pixel is about to be
// overwritten, as a full Clear does). Windows fetch their frame when their
// backing store is next used; the test control reads the last one.
//
// Threads: the frames are guarded by Global::mu. A store's `presented`
// count changes under it; the device's thread reads it without the lock to
// skip the lock when no frame reads the store (only that thread attaches
// frames to its stores). Lock order: the GDI lock, then Global::mu (a window
// fetching its frame); Present calls the GDI part without Global::mu.

#include <cstdint>
#include <memory>

#include "d3d8types.h"
#include "standin/d3d8.h"
#include "standin/detail/d3d8_present.h"
#include "standin/detail/gdi_draw.h"

namespace standin::d3d8::impl {

struct PixelStore;

// Pixel memory as surfaces hold it: malloc'd, zeroed.
using PixelMemory = std::unique_ptr<uint8_t, void (*)(uint8_t*)>;
PixelMemory AllocatePixels(size_t size);

// The last frame presented to a window.
struct Presented {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  int width = 0, height = 0, pitch = 0;
  PixelStore* source = nullptr;  // while set: the pixels are still the source's
  PixelMemory own{nullptr, nullptr};
  size_t own_size = 0;
  bool waiting = false;  // its window has not fetched it yet
  const uint8_t* bits() const;
};

// What Present does besides recording the frame.
struct Delivery {
  bool to_window = false;             // tell the window a frame waits
  standin::detail::PresentSink sink;  // else hand it to a test's sink, if any
};

// Records the store's pixels as the frame presented to window.
Delivery RecordPresent(HWND window, PixelStore& store);
// No window will fetch the frame presented to window (there is none).
void NoWindowFor(HWND window);
// Forgets every frame (the test control's reset).
void ForgetFrames();
standin::d3d8::PresentedFrame LastFrame();
// The window stand-in's frame source.
void FetchWindowFrame(HWND window, const standin::detail::FrameDelivery& deliver);
// Present's delivery: windows by default, or a test's sink.
void DeliverToWindows();
void DeliverToSink(standin::detail::PresentSink sink);

}  // namespace standin::d3d8::impl
