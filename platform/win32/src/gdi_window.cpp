// Device contexts of windows and of the screen: every window has a 32-bit
// backing store of its window size that its DCs draw into (client DCs with
// their origin at the client area), plus the window manager's seams
// (painting, erasing, dialog fonts, control colours), frames presented by
// Direct3D, and pictures of windows for tests and for the person running a
// program.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gdi_draw.h"
#include "standin/detail/gdi_draw.h"
#include "standin/detail/handles.h"
#include "standin/detail/paths.h"
#include "standin/detail/window_dc.h"
#include "standin/gdi.h"
#include "win32/handle.h"
#include "win32/user.h"
#include "win32/winerror.h"

namespace standin::gdi_impl {

namespace {

std::map<HWND, std::shared_ptr<WindowStore>>& Stores() {
  static auto* m = new std::map<HWND, std::shared_ptr<WindowStore>>();
  return *m;
}

std::atomic<detail::FrameSource> g_frame_source{nullptr};

// A frame over the client area of a window DC's target, stretched to it.
void WriteFrame(Target t, const RECT& client, int width, int height, const uint32_t* pixels, int pitch) {
  if (!pixels || width <= 0 || height <= 0 || !t.surface) return;
  int cw = client.right - client.left, ch = client.bottom - client.top;
  if (cw == width && ch == height) {
    // The usual case, a frame of the client's size: a plain row copy.
    const RECT dest = Offset(RECT{0, 0, cw, ch}, t.origin.x, t.origin.y);
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (const RECT& c : t.clip) {
      const RECT a = Intersect(dest, c);
      if (IsEmpty(a)) continue;
      const int n = a.right - a.left;
      for (int py = a.top; py < a.bottom; ++py) {
        const uint32_t* from = pixels + static_cast<ptrdiff_t>(py - dest.top) * pitch + (a.left - dest.left);
        for (int k = 0; k < n; ++k) row[static_cast<size_t>(k)] = Rgb(from[k]);
        t.surface->WriteRow(a.left, py, n, row.data());
      }
    }
    return;
  }
  ArgbSource source;
  source.pixels = pixels;
  source.pitch = pitch;
  source.width = width;
  source.height = height;
  Stretch(t, 0, 0, cw, ch, source, 0, 0, width, height, false, [](uint32_t s, uint32_t) { return Rgb(s); });
}

// Where a window lies: its size and its client area inside it.
struct Geometry {
  bool valid = false;
  RECT window{};             // screen coordinates
  RECT client{};             // window coordinates
  std::vector<RECT> region;  // window coordinates
  bool has_region = false;
};

// Asked of the window manager without the GDI lock held.
Geometry GeometryOf(HWND hwnd) {
  Geometry g;
  RECT client;
  POINT origin{0, 0};
  if (!hwnd || !GetWindowRect(hwnd, &g.window) || !GetClientRect(hwnd, &client) || !ClientToScreen(hwnd, &origin)) {
    return g;
  }
  g.valid = true;
  g.client = Offset(client, origin.x - g.window.left, origin.y - g.window.top);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  if (GetWindowRgn(hwnd, region) != ERROR) {
    Guard lock(Lock());
    if (auto r = detail::GetRegion(region)) {
      g.region = r->rects;
      g.has_region = true;
    }
  }
  DeleteObject(region);
  return g;
}

bool Resize(WindowStore& store, int w, int h);

// The window's store brought to its current geometry, with any frame waiting
// for it landed (lock held). A resized window keeps what its old store
// showed at the top left.
std::shared_ptr<WindowStore> StoreFor(HWND hwnd, const Geometry& g) {
  int w = std::max<int>(1, g.window.right - g.window.left);
  int h = std::max<int>(1, g.window.bottom - g.window.top);
  auto& store = Stores()[hwnd];
  if (!store) store = std::make_shared<WindowStore>();
  store->client = g.client;
  store->has_region = g.has_region;
  store->region = g.region;
  if (!store->surface || store->surface->width != w || store->surface->height != h) {
    if (!Resize(*store, w, h)) return nullptr;
  }
  TakeWaitingFrame(store, hwnd);
  return store;
}

// A new surface for the store; it keeps what the old one showed at the top
// left.
bool Resize(WindowStore& store, int w, int h) {
  auto surface = Surface::Make32(w, h);
  if (!surface) return false;
  if (store.surface) {
    const Surface& old = *store.surface;
    int cw = std::min(w, old.width);
    std::vector<uint32_t> row(static_cast<size_t>(cw));
    for (int y = 0; y < std::min(h, old.height); ++y) {
      old.ReadRow(0, y, cw, row.data());
      surface->WriteRow(0, y, cw, row.data());
    }
  }
  store.surface = surface;
  return true;
}

HDC WindowDc(HWND hwnd, detail::WindowDcArea area, const RECT* clip) {
  Geometry g = GeometryOf(hwnd);
  if (!g.valid) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Guard lock(Lock());
  auto store = StoreFor(hwnd, g);
  if (!store) return nullptr;
  HDC h = NewDc(DcKind::Window);
  auto dc = Get<Dc>(h);
  if (!dc) return nullptr;
  dc->window = store;
  dc->hwnd = hwnd;
  dc->whole_window = area == detail::WindowDcArea::Window;
  if (clip) dc->paint_clip = *clip;
  return h;
}

standin::gdi::Image Compose(HWND hwnd, bool with_children, int depth);

// ---- Pictures for the person running a program ------------------------------
// Windows have no screen here. With HALL_WINDOW_PICTURES naming a folder,
// every repaint of a window (a window DC released: EndPaint, ReleaseDC, a
// presented frame) writes the picture of its top-level window, children
// included, to "<folder>/<program>-<process id>-<window handle>.png"; the
// folder is created when missing. A hidden or minimised window keeps the
// picture it had. Each picture is written under another name and renamed, so
// a viewer never reads half a file. Without the variable nothing is written.

std::string ProgramName() {
  static const std::string name = [] {
    const std::string base = std::filesystem::path(standin::detail::ProgramPath()).filename().string();
    return base.empty() ? std::string("program") : base;
  }();
  return name;
}

void SaveWindowPicture(HWND painted) {
  const char* folder = std::getenv("HALL_WINDOW_PICTURES");
  if (folder == nullptr || *folder == '\0' || painted == nullptr) return;
  HWND top = GetAncestor(painted, GA_ROOT);
  if (top == nullptr || !IsWindowVisible(top) || IsIconic(top)) return;
  const standin::gdi::Image picture = Compose(top, true, 0);
  if (picture.Empty()) return;
  char name[64];
  std::snprintf(name, sizeof name, "-%d-%08x.png", static_cast<int>(getpid()), detail::HandleValue(top));
  const std::filesystem::path path = std::filesystem::path(folder) / (ProgramName() + name);
  static std::atomic<unsigned> written{0};
  std::filesystem::path part = path;
  part += ".part" + std::to_string(written++);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (standin::gdi::SavePng(picture, part.string())) std::filesystem::rename(part, path, error);
  std::filesystem::remove(part, error);
}

}  // namespace

}  // namespace standin::gdi_impl

using namespace standin::gdi_impl;

// ---- The window manager's seams ------------------------------------------------
namespace standin::detail {

HDC AcquireWindowDC(HWND hwnd, WindowDcArea area, const RECT* clip) { return WindowDc(hwnd, area, clip); }

void ReleaseWindowDC(HWND hwnd, HDC dc) {
  {
    Guard g(Lock());
    if (auto d = Get<Dc>(dc); d && d->kind != DcKind::Memory) FreeDc(dc);
  }
  SaveWindowPicture(hwnd);
}

void OnWindowDestroyed(HWND hwnd) {
  Guard g(Lock());
  Stores().erase(hwnd);
}

BOOL EraseWindowBackground(HWND hwnd, HDC dc, HBRUSH brush) {
  RECT client;
  if (!brush || !GetClientRect(hwnd, &client)) return FALSE;
  return FillRect(dc, &client, brush) ? TRUE : FALSE;
}

HFONT DialogFont(const char* face, int point_size) {
  if (!face || point_size <= 0) return nullptr;
  // Dialog fonts live as long as the process, like stock fonts: one per face
  // and size.
  static auto* fonts = new std::map<std::pair<std::string, int>, HFONT>();
  Guard g(Lock());
  auto key = std::make_pair(std::string(face), point_size);
  auto it = fonts->find(key);
  if (it != fonts->end() && Get<Font>(it->second)) return it->second;
  auto f = std::make_shared<Font>();
  f->stock = true;
  f->logfont.lfHeight = -MulDiv(point_size, 96, 72);
  f->logfont.lfWeight = FW_NORMAL;
  f->logfont.lfCharSet = DEFAULT_CHARSET;
  std::strncpy(f->logfont.lfFaceName, face, LF_FACESIZE - 1);
  auto h = static_cast<HFONT>(Insert(f));
  (*fonts)[key] = h;
  return h;
}

HBRUSH ControlColorBrush(UINT msg, HDC dc, HWND) {
  // Edit fields and lists are window-coloured, everything else button-face.
  bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  int index = window ? COLOR_WINDOW : COLOR_BTNFACE;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(index));
  return GetSysColorBrush(index);
}

// Frames presented by Direct3D: the picture is stretched over the client
// area, as Present does without rectangles.
void PresentToWindow(HWND hwnd, int width, int height, const uint32_t* pixels, int pitch) {
  if (!pixels || width <= 0 || height <= 0) return;
  HDC dc = WindowDc(hwnd, WindowDcArea::Client, nullptr);
  if (!dc) return;
  {
    Guard g(Lock());
    auto d = Get<Dc>(dc);
    if (d && d->window) WriteFrame(TargetOf(*d), d->window->client, width, height, pixels, pitch);
  }
  ReleaseWindowDC(hwnd, dc);
}

void SetWindowFrameSource(FrameSource source) { g_frame_source = source; }

bool MarkWindowFrame(HWND hwnd) {
  if (!IsWindow(hwnd)) return false;
  Guard g(Lock());
  auto& store = Stores()[hwnd];
  if (!store) store = std::make_shared<WindowStore>();
  store->frame_waiting = true;
  return true;
}

}  // namespace standin::detail

namespace standin::gdi_impl {

namespace {

standin::gdi::Image Compose(HWND hwnd, bool with_children, int depth) {
  standin::gdi::Image img;
  Geometry g = GeometryOf(hwnd);
  if (!g.valid) return img;
  int w = g.window.right - g.window.left, h = g.window.bottom - g.window.top;
  if (w <= 0 || h <= 0) return img;
  img.width = w;
  img.height = h;
  img.pixels.assign(static_cast<size_t>(w) * h, 0xFF000000u);
  {
    Guard lock(Lock());
    auto store = Stores().count(hwnd) ? StoreFor(hwnd, g) : nullptr;
    if (store) {
      const Surface& s = *store->surface;
      int cw = std::min(w, s.width);
      for (int y = 0; y < std::min(h, s.height); ++y) {
        uint32_t* row = img.pixels.data() + static_cast<size_t>(y) * w;
        s.ReadRow(0, y, cw, row);
        for (int x = 0; x < cw; ++x) row[x] |= 0xFF000000u;
      }
    }
  }
  if (!with_children || depth > 64) return img;
  // Children from the bottom of the z-order up, cut to their region and to
  // this window's client area.
  std::vector<HWND> children;
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    HWND c = *it;
    if (!(GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE)) continue;
    Geometry cg = GeometryOf(c);
    if (!cg.valid) continue;
    standin::gdi::Image child = Compose(c, true, depth + 1);
    if (child.Empty()) continue;
    int ox = cg.window.left - g.window.left, oy = cg.window.top - g.window.top;
    std::vector<RECT> cut = {RECT{0, 0, child.width, child.height}};
    if (cg.has_region) cut = CombineRects(cut, cg.region, RGN_AND);
    for (RECT& r : cut) r = Offset(r, ox, oy);
    cut = ClipRects(cut, g.client);
    for (const RECT& r : cut) {
      for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
          img.pixels[static_cast<size_t>(y) * w + x] = child.At(x - ox, y - oy);
        }
      }
    }
  }
  return img;
}

}  // namespace

void TakeWaitingFrame(const std::shared_ptr<WindowStore>& store, HWND hwnd) {
  if (!store->frame_waiting || !store->surface) return;
  store->frame_waiting = false;
  detail::FrameSource source = g_frame_source;
  if (!source) return;
  // A window DC's view of the store, as a client DC of the window has it.
  Dc view;
  view.kind = DcKind::Window;
  view.window = store;
  view.hwnd = hwnd;
  Target t = TargetOf(view);
  source(hwnd, [&](int width, int height, const uint32_t* pixels, int pitch) {
    WriteFrame(t, store->client, width, height, pixels, pitch);
  });
}

SIZE ScreenSize() {
  SIZE s{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (s.cx <= 0 || s.cy <= 0) s = SIZE{1024, 768};
  return s;
}

}  // namespace standin::gdi_impl

namespace standin::gdi {

Image ReadWindow(HWND hwnd, bool with_children) { return Compose(hwnd, with_children, 0); }

}  // namespace standin::gdi

extern "C" {

HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    Guard g(Lock());
    return NewDc(DcKind::Display);
  }
  return WindowDc(hwnd, standin::detail::WindowDcArea::Client, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd) return GetDC(nullptr);
  return WindowDc(hwnd, standin::detail::WindowDcArea::Window, nullptr);
}

int ReleaseDC(HWND, HDC hdc) {
  HWND painted = nullptr;
  {
    Guard g(Lock());
    auto dc = Get<Dc>(hdc);
    if (!dc || dc->kind == DcKind::Memory) return 0;
    painted = dc->hwnd;
    FreeDc(hdc);
  }
  SaveWindowPicture(painted);
  return 1;
}

HWND WindowFromDC(HDC hdc) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  return dc ? dc->hwnd : nullptr;
}

}  // extern "C"
