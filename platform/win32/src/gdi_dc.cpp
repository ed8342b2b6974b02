// Device contexts: creation and deletion, saved states, object selection,
// attributes, the viewport origin, clipping and device capabilities.

#include <strings.h>

#include "gdi_internal.h"
#include "win32/handle.h"
#include "win32/winerror.h"

namespace standin::gdi_impl {

namespace {

// Bits per pixel that GetDeviceCaps reports for BITSPIXEL; it starts at 32, SetDisplayDepthLocked
// changes it and ResetDisplay puts it back to 32.
int g_display_depth = 32;
// Shared screen surface that ScreenSurface rebuilds when the screen size changes; each display DC
// keeps its own pointer in dc.screen, so a DC made earlier keeps the old surface.
std::shared_ptr<Surface> g_screen;

std::shared_ptr<Dc> GetDc(HDC h) { return Get<Dc>(h); }

// The area a DC may draw in, in device coordinates.
std::vector<RECT> DeviceArea(const Dc& dc) {
  // Memory DCs get the bounds of their bitmap's surface, or nothing when no surface exists. Other
  // DCs get AreaOf shifted by minus BaseOf, which makes coordinates relative to the client origin:
  // with the client at (10, 20), the area {10, 20, 110, 220} becomes {0, 0, 100, 200}.
  std::vector<RECT> area;
  if (dc.kind == DcKind::Memory) {
    auto s = SurfaceOf(dc);
    if (s) area.push_back(s->Bounds());
    return area;
  }
  POINT base = BaseOf(dc);
  for (const RECT& r : AreaOf(dc)) area.push_back(Offset(r, -base.x, -base.y));
  return area;
}

// SelectAll and UnselectAll are used in pairs. Each DcState that holds handles, current or saved,
// is selected once when it comes into being (NewDc, the copy in SaveDC). It is unselected once
// when it is dropped (FreeDc, RestoreDC).
void SelectAll(const DcState& s) {
  for (HGDIOBJ h : {s.bitmap, s.brush, s.pen, s.font}) Select(h);
}

void UnselectAll(const DcState& s) {
  for (HGDIOBJ h : {s.bitmap, s.brush, s.pen, s.font}) Unselect(h);
}

// Records which DC holds a non-stock bitmap; stock bitmaps never record an owner, so one stock
// bitmap can sit in many DCs. The call does nothing when the handle names no bitmap.
void SetSelectedIn(HGDIOBJ bitmap, HDC dc) {
  auto bm = Get<Bitmap>(bitmap);
  if (bm && !bm->stock) bm->selected_in = dc;
}

// Result of the clip functions: the complexity of what can be drawn.
int ClipResult(const Dc& dc) { return ComplexityOf(DrawableRects(dc)); }

// The clip is kept in device coordinates. A stored empty vector means nothing is drawable, which
// differs from having no clip at all (the optional is unset).
void SetClip(Dc& dc, std::vector<RECT> device_rects) { dc.state.clip = std::move(device_rects); }

// The starting point for combining clip modes: the explicit clip, or the whole device area when
// there is none.
std::vector<RECT> CurrentClip(const Dc& dc) { return dc.state.clip ? *dc.state.clip : DeviceArea(dc); }

}  // namespace

int DisplayDepth() { return g_display_depth; }

void SetDisplayDepthLocked(int bits) { g_display_depth = bits; }

// The cached surface is reused while its size matches ScreenSize; otherwise a new 32-bit surface
// replaces it.
std::shared_ptr<Surface> ScreenSurface() {
  SIZE s = ScreenSize();
  if (!g_screen || g_screen->width != s.cx || g_screen->height != s.cy) g_screen = Surface::Make32(s.cx, s.cy);
  return g_screen;
}

void ResetDisplay() {
  g_display_depth = 32;
  g_screen.reset();
}

// Offset of the client area on the window's surface. It is (0, 0) for non-window DCs, for window
// DCs with no window and for whole-window DCs.
POINT BaseOf(const Dc& dc) {
  if (dc.kind != DcKind::Window || !dc.window || dc.whole_window) return POINT{0, 0};
  return POINT{dc.window->client.left, dc.window->client.top};
}

// The result is in surface coordinates. Non-window DCs get the surface bounds. Window DCs get the
// client rectangle within the surface, or the whole surface, then narrowed by paint_clip (given in
// client coordinates, hence the offset), then ANDed with the window region. An empty intersection
// gives an empty vector.
std::vector<RECT> AreaOf(const Dc& dc) {
  auto s = SurfaceOf(dc);
  if (!s) return {};
  if (dc.kind != DcKind::Window) return {s->Bounds()};
  // SurfaceOf returned non-null, which for a window DC means dc.window is set.
  const WindowStore& w = *dc.window;
  RECT part = dc.whole_window ? s->Bounds() : Intersect(w.client, s->Bounds());
  if (dc.paint_clip) part = Intersect(part, Offset(*dc.paint_clip, w.client.left, w.client.top));
  std::vector<RECT> area;
  if (!IsEmpty(part)) area.push_back(part);
  if (w.has_region) area = CombineRects(area, w.region, RGN_AND);
  return area;
}

// Display DCs use the screen surface captured when they were created. Window DCs first take any
// waiting frame, then use the window's surface. Memory DCs use the surface of the selected bitmap,
// or null.
std::shared_ptr<Surface> SurfaceOf(const Dc& dc) {
  if (dc.kind == DcKind::Display) return dc.screen;
  if (dc.kind == DcKind::Window) {
    if (!dc.window) return nullptr;
    if (dc.window->frame_waiting) TakeWaitingFrame(dc.window, dc.hwnd);
    return dc.window->surface;
  }
  auto bm = Get<Bitmap>(dc.state.bitmap);
  return bm ? bm->surface : nullptr;
}

// What drawing may touch, in device coordinates: the device area ANDed with the clip when one is
// set.
std::vector<RECT> DrawableRects(const Dc& dc) {
  std::vector<RECT> area = DeviceArea(dc);
  if (dc.state.clip) area = CombineRects(area, *dc.state.clip, RGN_AND);
  return area;
}

// The origin maps logical coordinates to surface pixels as base plus viewport. With base (10, 20)
// and viewport (5, 0), logical (0, 0) lands on surface (15, 20). Clip rectangles are shifted by
// base into surface coordinates and trimmed to the surface.
Target TargetOf(const Dc& dc) {
  Target t;
  t.surface = SurfaceOf(dc);
  if (!t.surface) return t;
  POINT base = BaseOf(dc);
  t.origin = POINT{base.x + dc.state.viewport.x, base.y + dc.state.viewport.y};
  for (const RECT& r : DrawableRects(dc)) {
    RECT s = Intersect(Offset(r, base.x, base.y), t.surface->Bounds());
    if (!IsEmpty(s)) t.clip.push_back(s);
  }
  return t;
}

// Every new DC starts with a white brush, a black pen and the system font. Memory DCs also hold
// Stock(-1) as their bitmap, and display DCs capture the current screen surface.
HDC NewDc(DcKind kind) {
  InitStockObjects();
  auto dc = std::make_shared<Dc>();
  dc->kind = kind;
  dc->state.brush = Stock(WHITE_BRUSH);
  dc->state.pen = Stock(BLACK_PEN);
  dc->state.font = Stock(SYSTEM_FONT);
  if (kind == DcKind::Memory) dc->state.bitmap = Stock(-1);
  if (kind == DcKind::Display) dc->screen = ScreenSurface();
  SelectAll(dc->state);
  return static_cast<HDC>(Insert(dc));
}

// The handle is removed first. The current bitmap loses its owner, and the current state and every
// saved state are unselected.
void FreeDc(HDC h) {
  auto dc = GetDc(h);
  if (!dc) return;
  detail::RemoveGdiObject(h);
  SetSelectedIn(dc->state.bitmap, nullptr);
  UnselectAll(dc->state);
  for (const DcState& s : dc->saved) UnselectAll(s);
}

}  // namespace standin::gdi_impl

using namespace standin::gdi_impl;

extern "C" {

// Accepts driver "DISPLAY" in any case, or a null driver with a device name beginning with the 11
// characters \\.\DISPLAY. The remaining arguments are ignored, and the lock is taken only once the
// name is accepted.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const void*) {
  bool display = (driver && strcasecmp(driver, "DISPLAY") == 0) ||
                 (!driver && device && strncasecmp(device, "\\\\.\\DISPLAY", 11) == 0);
  if (!display) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Guard g(Lock());
  return NewDc(DcKind::Display);
}

// A null hdc is allowed. Whatever hdc names, the new DC is always a memory DC.
HDC CreateCompatibleDC(HDC hdc) {
  Guard g(Lock());
  if (hdc && !Get<Dc>(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return NewDc(DcKind::Memory);
}

BOOL DeleteDC(HDC hdc) {
  Guard g(Lock());
  if (!Get<Dc>(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  FreeDc(hdc);
  return TRUE;
}

// The saved copy shares the current handles, so they are selected again. The return value is the
// new stack depth, counted from 1.
int SaveDC(HDC hdc) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->state);
  SelectAll(dc->state);
  return static_cast<int>(dc->saved.size());
}

// A positive value is a depth as SaveDC returned it; a negative one counts back from the newest.
// With 3 saved states, 2 gives index 1 and -1 gives index 2. The restored state is taken off the
// stack and every state above it is unselected. Its handles were already counted while it was
// saved, so no SelectAll follows.
BOOL RestoreDC(HDC hdc, int saved) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  int index = saved > 0 ? saved - 1 : n + saved;  // the state to go back to
  if (saved == 0 || index < 0 || index >= n) return FALSE;
  // The owner is cleared before the restore; if the restored state holds the same bitmap, the
  // later SetSelectedIn sets it again.
  SetSelectedIn(dc->state.bitmap, nullptr);
  UnselectAll(dc->state);
  dc->state = dc->saved[static_cast<size_t>(index)];
  for (int i = index + 1; i < n; ++i) UnselectAll(dc->saved[static_cast<size_t>(i)]);
  dc->saved.resize(static_cast<size_t>(index));
  SetSelectedIn(dc->state.bitmap, hdc);
  return TRUE;
}

// The same values come back for every kind of DC, derived from the screen size.
int GetDeviceCaps(HDC hdc, int index) {
  Guard g(Lock());
  if (!Get<Dc>(hdc)) return 0;
  SIZE screen = ScreenSize();
  switch (index) {
    case DRIVERVERSION:
      return 0x4000;
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZSIZE:
      // Millimetres at 96 pixels per inch: px * 25.4 / 96, written as px * 254 / 960, so 1920
      // pixels give 508.
      return MulDiv(screen.cx, 254, 960);
    case VERTSIZE:
      return MulDiv(screen.cy, 254, 960);
    case HORZRES:
    case DESKTOPHORZRES:
      return screen.cx;
    case VERTRES:
    case DESKTOPVERTRES:
      return screen.cy;
    case BITSPIXEL:
      return DisplayDepth();
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case ASPECTX:
    case ASPECTY:
      return 36;
    case ASPECTXY:
      return 51;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case COLORRES:
      return 24;
    case VREFRESH:
      return 60;
    case SHADEBLENDCAPS:
      return 3;  // constant and per-pixel alpha
    default:
      return 0;
  }
}

BOOL GdiFlush() { return TRUE; }

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  {
    // The braces end the guard before the region path calls SelectClipRgn, which takes the lock
    // itself.
    Guard g(Lock());
    auto dc = Get<Dc>(hdc);
    auto o = standin::detail::GetGdiObject(object);
    if (!dc || !o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HGDIOBJ* slot = nullptr;
    // Bitmaps go only into memory DCs, and a non-stock bitmap already held by a different DC is
    // refused. The bitmap being replaced loses its owner.
    if (auto bm = std::dynamic_pointer_cast<Bitmap>(o)) {
      if (dc->kind != DcKind::Memory) return nullptr;
      if (!bm->stock && bm->selected_in && bm->selected_in != hdc) return nullptr;
      SetSelectedIn(dc->state.bitmap, nullptr);
      slot = &dc->state.bitmap;
      bm->selected_in = bm->stock ? nullptr : hdc;
    } else if (std::dynamic_pointer_cast<Brush>(o)) {
      slot = &dc->state.brush;
    } else if (std::dynamic_pointer_cast<Pen>(o)) {
      slot = &dc->state.pen;
    } else if (std::dynamic_pointer_cast<Font>(o)) {
      slot = &dc->state.font;
    } else if (!std::dynamic_pointer_cast<standin::detail::Region>(o)) {
      return nullptr;
    }
    // The new object is selected before the previous one is unselected, so reselecting the same
    // object never drops it to unselected in between.
    if (slot) {
      HGDIOBJ previous = *slot;
      *slot = object;
      Select(object);
      Unselect(previous);
      return previous;
    }
  }
  // A region: its copy becomes the clip region; the result is its complexity.
  return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(object))));
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_BITMAP:
      return dc->state.bitmap;
    case OBJ_BRUSH:
      return dc->state.brush;
    case OBJ_PEN:
      return dc->state.pen;
    case OBJ_FONT:
      return dc->state.font;
    default:
      return nullptr;
  }
}

}  // extern "C"

namespace {

// Sets one attribute of a DC's state and returns the one before; `error`
// for an unknown DC or a value `valid` refuses.
template <class T>
T SetAttribute(HDC hdc, T DcState::*field, T value, T error, bool valid = true) {
  // The caller works out valid before the lock is taken; a refused value leaves the state
  // unchanged and returns error.
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc || !valid) return error;
  T previous = dc->state.*field;
  dc->state.*field = value;
  return previous;
}

template <class T>
T GetAttribute(HDC hdc, T DcState::*field, T error) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  return dc ? dc->state.*field : error;
}

// Stores a point of the state, giving back the one before.
BOOL SetPoint(HDC hdc, POINT DcState::*field, POINT value, LPPOINT previous) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.*field;
  dc->state.*field = value;
  return TRUE;
}

}  // namespace

extern "C" {

COLORREF SetTextColor(HDC hdc, COLORREF color) { return SetAttribute(hdc, &DcState::text_color, color, CLR_INVALID); }
COLORREF GetTextColor(HDC hdc) { return GetAttribute(hdc, &DcState::text_color, CLR_INVALID); }
COLORREF SetBkColor(HDC hdc, COLORREF color) { return SetAttribute(hdc, &DcState::bk_color, color, CLR_INVALID); }
COLORREF GetBkColor(HDC hdc) { return GetAttribute(hdc, &DcState::bk_color, CLR_INVALID); }
UINT SetTextAlign(HDC hdc, UINT align) { return SetAttribute(hdc, &DcState::text_align, align, GDI_ERROR); }
UINT GetTextAlign(HDC hdc) { return GetAttribute(hdc, &DcState::text_align, GDI_ERROR); }

// Only TRANSPARENT and OPAQUE are accepted; 0 signals an error.
int SetBkMode(HDC hdc, int mode) {
  return SetAttribute(hdc, &DcState::bk_mode, mode, 0, mode == TRANSPARENT || mode == OPAQUE);
}
int GetBkMode(HDC hdc) { return GetAttribute(hdc, &DcState::bk_mode, 0); }

int SetStretchBltMode(HDC hdc, int mode) {
  return SetAttribute(hdc, &DcState::stretch_mode, mode, 0, mode >= BLACKONWHITE && mode <= HALFTONE);
}
int GetStretchBltMode(HDC hdc) { return GetAttribute(hdc, &DcState::stretch_mode, 0); }

int SetROP2(HDC hdc, int rop2) {
  return SetAttribute(hdc, &DcState::rop2, rop2, 0, rop2 >= R2_BLACK && rop2 <= R2_WHITE);
}
int GetROP2(HDC hdc) { return GetAttribute(hdc, &DcState::rop2, 0); }

// Only MM_TEXT exists, so a successful call reports MM_TEXT as the previous mode.
int SetMapMode(HDC hdc, int mode) {
  Guard g(Lock());
  if (!Get<Dc>(hdc) || mode != MM_TEXT) return 0;
  return MM_TEXT;
}

int GetMapMode(HDC hdc) {
  Guard g(Lock());
  return Get<Dc>(hdc) ? MM_TEXT : 0;
}

// The viewport origin is in device units and is added to logical coordinates, as TargetOf and the
// clip functions show.
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  return SetPoint(hdc, &DcState::viewport, POINT{x, y}, previous);
}

// The position set here is the starting point of the next LineTo.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  return SetPoint(hdc, &DcState::position, POINT{x, y}, previous);
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc || !origin) return FALSE;
  *origin = dc->state.viewport;
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.viewport;
  dc->state.viewport.x += dx;
  dc->state.viewport.y += dy;
  return TRUE;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  return SetPoint(hdc, &DcState::brush_origin, POINT{x, y}, previous);
}

// A null region is accepted only with RGN_COPY and removes the clip. Region rectangles are stored
// as given, with no viewport offset, unlike IntersectClipRect and ExcludeClipRect. The result is
// the complexity of what remains drawable.
int ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return ERROR;
  if (!region) {
    if (mode != RGN_COPY) return ERROR;
    dc->state.clip.reset();
    return ClipResult(*dc);
  }
  auto r = standin::detail::GetRegion(region);
  if (!r || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY || (mode == RGN_AND && !dc->state.clip)) {
    // Without a clip region, intersecting takes the region itself: the
    // device's bounds apply when drawing, so a bitmap selected later is
    // not cut to the one the DC held before.
    SetClip(*dc, r->rects);
  } else {
    // The other modes combine with CurrentClip, so with no clip set they start from the device
    // area.
    SetClip(*dc, CombineRects(CurrentClip(*dc), r->rects, mode));
  }
  return ClipResult(*dc);
}

int SelectClipRgn(HDC hdc, HRGN region) { return ExtSelectClipRgn(hdc, region, RGN_COPY); }

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return ERROR;
  // Ordered puts swapped corners in order, and the viewport offset turns logical coordinates into
  // device coordinates.
  RECT r = Offset(Ordered(left, top, right, bottom), dc->state.viewport.x, dc->state.viewport.y);
  if (!dc->state.clip) {
    // As ExtSelectClipRgn with RGN_AND: the rectangle itself becomes the clip.
    std::vector<RECT> clip;
    // An empty rectangle with no clip stores an empty clip, which leaves nothing drawable.
    if (!IsEmpty(r)) clip.push_back(r);
    SetClip(*dc, std::move(clip));
  } else {
    SetClip(*dc, ClipRects(CurrentClip(*dc), r));
  }
  return ClipResult(*dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return ERROR;
  RECT r = Offset(Ordered(left, top, right, bottom), dc->state.viewport.x, dc->state.viewport.y);
  std::vector<RECT> cut;
  if (!IsEmpty(r)) cut.push_back(r);
  // With no clip this starts from the device area, so the clip becomes a fixed list that does not
  // follow a bitmap selected later.
  SetClip(*dc, CombineRects(CurrentClip(*dc), cut, RGN_DIFF));
  return ClipResult(*dc);
}

// The bounding box of the drawable rectangles is shifted back into logical coordinates; when
// nothing is drawable the rectangle is set to all zeros instead.
int GetClipBox(HDC hdc, LPRECT rect) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc || !rect) return ERROR;
  std::vector<RECT> rects = DrawableRects(*dc);
  standin::detail::Region box;
  box.rects = rects;
  *rect = Offset(box.Box(), -dc->state.viewport.x, -dc->state.viewport.y);
  if (rects.empty()) *rect = RECT{0, 0, 0, 0};
  return ComplexityOf(rects);
}

// Returns -1 for a bad handle, and 0 with the region unchanged when there is no clip. Otherwise it
// copies the clip rectangles, in device coordinates, and returns 1.
int GetClipRgn(HDC hdc, HRGN region) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  auto r = standin::detail::GetRegion(region);
  if (!dc || !r) return -1;
  if (!dc->state.clip) return 0;
  r->rects = *dc->state.clip;
  return 1;
}

// The logical point is moved into device coordinates by the viewport before the test.
BOOL PtVisible(HDC hdc, int x, int y) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return FALSE;
  standin::detail::Region r;
  r.rects = DrawableRects(*dc);
  return r.Contains(x + dc->state.viewport.x, y + dc->state.viewport.y) ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc || !rect) return FALSE;
  RECT r =
      Offset(Ordered(rect->left, rect->top, rect->right, rect->bottom), dc->state.viewport.x, dc->state.viewport.y);
  // The rectangle counts as visible when any part of it overlaps a drawable rectangle.
  return ClipRects(DrawableRects(*dc), r).empty() ? FALSE : TRUE;
}

}  // extern "C"
