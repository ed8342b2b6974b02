/*
 * Keeps the last frame presented to each window in G().frames, guarded by G().mu. A frame first
 * reads its back buffer's PixelStore, and is counted in that store's presented. HandOver then
 * gives the frame its own copy, or the store's memory, before the store's pixels change. bits()
 * reads from the store while source is set and from the frame's own memory after. A window takes
 * its frame once through FetchWindowFrame, and LastFrame decodes the most recent one to ARGB.
 */
#include "present.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "format.h"
#include "objects.h"
#include "state.h"

namespace standin::d3d8::impl {

namespace {

void Detach(Presented& f) {
  // Each attached frame counts once in presented, so this undoes exactly the increment
  // RecordPresent made.
  if (!f.source) return;
  --f.source->presented;
  f.source = nullptr;
}

// The frame's own memory, of size bytes (kept when it has that size).
void OwnMemory(Presented& f, size_t size) {
  // A buffer of the wrong size is freed as the new one replaces it.
  if (f.own && f.own_size == size) return;
  f.own = AllocatePixels(size);
  f.own_size = size;
}

// The frame's own copy of its source's pixels.
void CopyOut(Presented& f) {
  // Needs f.source set; afterwards own_size equals the store's size, so the whole store is copied.
  OwnMemory(f, f.source->size());
  std::memcpy(f.own.get(), f.source->bits(), f.own_size);
}

// The frame as ARGB rows, `f.width` pixels apart.
std::vector<uint32_t> DecodeFrame(const Presented& f) {
  std::vector<uint32_t> argb(static_cast<size_t>(f.width) * f.height);
  for (int y = 0; y < f.height; ++y)
    DecodeRow(f.format, f.bits() + static_cast<size_t>(y) * f.pitch, argb.data() + static_cast<size_t>(y) * f.width,
              f.width);
  return argb;
}

}  // namespace

PixelMemory AllocatePixels(size_t size) {
  // At least one byte is allocated, so a zero-size request still gets a non-null pointer for the
  // deleter.
  return PixelMemory(static_cast<uint8_t*>(std::calloc(size ? size : 1, 1)), [](uint8_t* p) { std::free(p); });
}

const uint8_t* Presented::bits() const { return source ? source->bits() : own.get(); }

void PixelStore::HandOver(bool whole) {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  Presented* keeper = nullptr;
  // With whole set, the first frame on this store becomes the keeper; every other frame, or every
  // frame when whole is false, takes a copy.
  for (auto& [window, f] : g.frames) {
    if (f.source != this) continue;
    if (whole && !keeper) {
      keeper = &f;
      continue;
    }
    CopyOut(f);
    Detach(f);
  }
  if (!keeper) return;
  // Every pixel is about to be overwritten: the frame keeps this memory and
  // the store goes on in the frame's spare memory.
  OwnMemory(*keeper, size());
  // OwnMemory runs first, so the buffer handed to the store has exactly size() bytes. After the
  // swap the frame owns the pixels it was reading, so Detach leaves bits() unchanged.
  std::swap(keeper->own, memory);
  Detach(*keeper);
}

Delivery RecordPresent(HWND window, PixelStore& store) {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  Presented& f = g.frames[window];
  // Presenting the same store to this window again leaves the count alone, so presented counts
  // frames, not presents.
  if (f.source != &store) {
    Detach(f);
    f.source = &store;
    ++store.presented;
  }
  f.format = store.format;
  f.width = store.width;
  f.height = store.height;
  f.pitch = store.pitch;
  // With a sink the frame is never waiting, so it is pruned as soon as another window is presented
  // to.
  f.waiting = g.to_windows;
  g.last_window = window;
  g.any_presented = true;
  ++g.presents;
  // Only frames a window is still to fetch, and the last, are kept.
  for (auto it = g.frames.begin(); it != g.frames.end();) {
    if (it->first != window && !it->second.waiting) {
      Detach(it->second);
      it = g.frames.erase(it);
    } else {
      ++it;
    }
  }
  Delivery d;
  d.to_window = g.to_windows;
  if (!g.to_windows) d.sink = g.sink;
  return d;
}

void NoWindowFor(HWND window) {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  auto it = g.frames.find(window);
  // Only clears waiting; the frame stays until a present to another window prunes it.
  if (it != g.frames.end()) it->second.waiting = false;
}

void ForgetFrames() {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  for (auto& [window, f] : g.frames) Detach(f);
  g.frames.clear();
  g.last_window = nullptr;
  g.any_presented = false;
  g.presents = 0;
}

standin::d3d8::PresentedFrame LastFrame() {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  standin::d3d8::PresentedFrame frame;
  auto it = g.any_presented ? g.frames.find(g.last_window) : g.frames.end();
  if (it == g.frames.end()) return frame;
  const Presented& f = it->second;
  frame.window = it->first;
  frame.image.width = f.width;
  frame.image.height = f.height;
  frame.image.pixels = DecodeFrame(f);
  return frame;
}

void FetchWindowFrame(HWND window, const standin::detail::FrameDelivery& deliver) {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  auto it = g.frames.find(window);
  if (it == g.frames.end() || !it->second.waiting) return;
  Presented& f = it->second;
  f.waiting = false;
  // A 32-bit frame goes out undecoded, with a stride of pitch/4 pixels: pitch 2560 gives 640. A
  // pitch that is not a multiple of four cannot be a uint32_t stride, so such frames are decoded.
  if ((f.format == D3DFMT_X8R8G8B8 || f.format == D3DFMT_A8R8G8B8) && f.pitch % 4 == 0) {
    // The window keeps the colour channels only: the pixels as they are.
    deliver(f.width, f.height, reinterpret_cast<const uint32_t*>(f.bits()), f.pitch / 4);
  } else {
    const std::vector<uint32_t> argb = DecodeFrame(f);
    deliver(f.width, f.height, argb.data(), f.width);
  }
  // LastFrame still needs the last window's frame, so only other windows' frames are dropped once
  // fetched.
  if (window != g.last_window) {
    Detach(f);
    g.frames.erase(it);
  }
}

void DeliverToWindows() {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  // Frames already recorded keep their waiting flag; only later presents follow this choice.
  g.to_windows = true;
  g.sink = nullptr;
}

void DeliverToSink(standin::detail::PresentSink sink) {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  g.to_windows = false;
  g.sink = std::move(sink);
}

}  // namespace standin::d3d8::impl
