// The GDI object table, stock objects, brushes and pens, object queries and
// deletion, system colours and MulDiv.

#include <cstring>

#include "gdi_internal.h"
#include "standin/detail/handles.h"
#include "win32/handle.h"
#include "win32/winerror.h"

namespace standin::detail {

namespace {

// Holds a slot so that no object gets its handle value. The first slots are
// held: the values up to 32 then never name an object, and a system colour
// index + 1 given as a brush cannot be mistaken for one.
struct HeldSlot : GdiObject {
  // Type 0 marks a held slot: GetGdiObject and GdiObjectSnapshot treat such a slot as holding no
  // object, so its handle value is never returned as a live object.
  DWORD Type() const override { return 0; }
};
// GdiObjectCount subtracts this number from the table's count, so it must match the number of
// slots inserted below.
constexpr int kHeldSlots = 8;

HandleTable<GdiObject>& Table() {
  // The table is allocated on first use and never freed, so no destructor runs at exit.
  static auto* t = [] {
    auto* table = new HandleTable<GdiObject>();
    // These inserts come before any real object, so the held slots take the table's first values.
    for (int i = 0; i < kHeldSlots; ++i) table->Insert(std::make_shared<HeldSlot>());
    return table;
  }();
  return *t;
}

}  // namespace

// A null object gives a null handle without touching the table. A table value of 0 means the
// insert failed, and that is reported as out of memory.
HGDIOBJ InsertGdiObject(std::shared_ptr<GdiObject> obj) {
  if (!obj) return nullptr;
  uint32_t v = Table().Insert(std::move(obj));
  if (v == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return MakeHandle<HGDIOBJ>(v);
}

std::shared_ptr<GdiObject> GetGdiObject(HGDIOBJ h) {
  // A null handle is never looked up, and a held slot (type 0) reads as no object.
  auto obj = h ? Table().Get(HandleValue(h)) : nullptr;
  return obj && obj->Type() != 0 ? obj : nullptr;
}

std::shared_ptr<GdiObject> RemoveGdiObject(HGDIOBJ h) {
  // Only a handle that GetGdiObject accepts is removed, so held slots and unknown handles are left
  // in place and give null.
  return GetGdiObject(h) ? Table().Remove(HandleValue(h)) : nullptr;
}

size_t GdiObjectCount() { return Table().Count() - kHeldSlots; }

// Every live object with its handle (for the test control).
std::vector<std::pair<HGDIOBJ, std::shared_ptr<GdiObject>>> GdiObjectSnapshot() {
  std::vector<std::pair<HGDIOBJ, std::shared_ptr<GdiObject>>> out;
  // Held slots are skipped, so the snapshot lists only real objects.
  for (auto& [v, obj] : Table().Snapshot()) {
    if (obj->Type() != 0) out.emplace_back(MakeHandle<HGDIOBJ>(v), obj);
  }
  return out;
}

}  // namespace standin::detail

namespace standin::gdi_impl {

// Like the table, the mutex is never destroyed.
std::mutex& Lock() {
  static auto* m = new std::mutex();
  return *m;
}

HGDIOBJ Insert(std::shared_ptr<GdiObject> obj) { return detail::InsertGdiObject(std::move(obj)); }

namespace {

// Classic Windows colours, indexed by COLOR_xxx.
constexpr COLORREF kSysColors[] = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(181, 181, 181),  // 25 (unused)
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};
constexpr int kSysColorCount = sizeof(kSysColors) / sizeof(kSysColors[0]);

// g_stock is indexed by stock object constants up to DC_PEN. Entries that InitStockObjects does
// not fill stay null, so Stock returns null for them.
constexpr int kStockCount = DC_PEN + 1;
HGDIOBJ g_stock[kStockCount];
HGDIOBJ g_sys_brushes[kSysColorCount];
HGDIOBJ g_default_bitmap;
// Set before any object is created, so the stock objects are made once. The callers hold Lock(),
// so two calls never run this at the same time.
bool g_stock_ready = false;

template <class T>
std::shared_ptr<T> MakeStock() {
  // The stock flag makes DeleteObject report success without removing the object.
  auto obj = std::make_shared<T>();
  obj->stock = true;
  return obj;
}

HGDIOBJ StockBrush(UINT style, COLORREF color) {
  auto b = MakeStock<Brush>();
  b->style = style;
  b->color = color;
  return Insert(b);
}

HGDIOBJ StockPen(UINT style, COLORREF color) {
  auto p = MakeStock<Pen>();
  p->style = style;
  p->color = color;
  return Insert(p);
}

HGDIOBJ StockFont(const char* face, int height, BYTE pitch_and_family) {
  auto f = MakeStock<Font>();
  f->logfont.lfHeight = height;
  f->logfont.lfWeight = FW_NORMAL;
  f->logfont.lfCharSet = GB2312_CHARSET;
  f->logfont.lfPitchAndFamily = pitch_and_family;
  // Copying at most LF_FACESIZE - 1 bytes into the zero-initialised logfont leaves the face name
  // terminated.
  std::strncpy(f->logfont.lfFaceName, face, LF_FACESIZE - 1);
  return Insert(f);
}

}  // namespace

void InitStockObjects() {
  if (g_stock_ready) return;
  g_stock_ready = true;
  // Each stock object is a separate handle, even where colours repeat.
  g_stock[WHITE_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
  g_stock[LTGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(192, 192, 192));
  g_stock[GRAY_BRUSH] = StockBrush(BS_SOLID, RGB(128, 128, 128));
  g_stock[DKGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(64, 64, 64));
  g_stock[BLACK_BRUSH] = StockBrush(BS_SOLID, RGB(0, 0, 0));
  g_stock[NULL_BRUSH] = StockBrush(BS_NULL, 0);
  g_stock[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
  g_stock[BLACK_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
  g_stock[NULL_PEN] = StockPen(PS_NULL, 0);
  // The fonts of a Chinese Windows: all of them are the Song face.
  const char* song = "宋体";
  g_stock[OEM_FIXED_FONT] = StockFont(song, 12, FIXED_PITCH | FF_MODERN);
  g_stock[ANSI_FIXED_FONT] = StockFont(song, 12, FIXED_PITCH | FF_MODERN);
  g_stock[ANSI_VAR_FONT] = StockFont(song, 12, FIXED_PITCH | FF_MODERN);
  g_stock[SYSTEM_FONT] = StockFont(song, 12, FIXED_PITCH | FF_MODERN);
  g_stock[DEVICE_DEFAULT_FONT] = StockFont(song, 12, FIXED_PITCH | FF_MODERN);
  g_stock[SYSTEM_FIXED_FONT] = StockFont(song, 12, FIXED_PITCH | FF_MODERN);
  // A negative lfHeight asks for a character height rather than a cell height, unlike the other
  // stock fonts.
  g_stock[DEFAULT_GUI_FONT] = StockFont(song, -12, FIXED_PITCH | FF_MODERN);
  g_stock[DC_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
  g_stock[DC_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
  // The system colour brushes are stock as well, so DeleteObject on them succeeds without freeing
  // them. They are separate from the g_stock entries.
  for (int i = 0; i < kSysColorCount; ++i) g_sys_brushes[i] = StockBrush(BS_SOLID, kSysColors[i]);
  // The default bitmap is a 1x1 monochrome stock bitmap, and GetObject reports it with 1 bit per
  // pixel.
  auto bm = MakeStock<Bitmap>();
  bm->surface = Surface::MakeMono(1, 1);
  bm->reported_bpp = 1;
  g_default_bitmap = Insert(bm);
}

HGDIOBJ Stock(int index) {
  InitStockObjects();
  // Index -1 selects the default bitmap, which has no stock constant.
  if (index == -1) return g_default_bitmap;
  if (index < 0 || index >= kStockCount) return nullptr;
  return g_stock[index];
}

// An out-of-range index gives black (0).
COLORREF SysColor(int index) { return index >= 0 && index < kSysColorCount ? kSysColors[index] : 0; }

void Select(HGDIOBJ h) {
  // Handles that are not brushes, pens, fonts or bitmaps are ignored.
  if (auto o = Get<DrawObject>(h)) ++o->selections;
}

void Unselect(HGDIOBJ h) {
  auto o = Get<DrawObject>(h);
  if (!o) return;
  // The count never goes below zero, so an extra Unselect is harmless. The deferred delete happens
  // only when the count reaches zero.
  if (o->selections > 0) --o->selections;
  if (o->selections == 0 && o->delete_pending) detail::RemoveGdiObject(h);
}

std::shared_ptr<Brush> BrushOrSysColor(HBRUSH brush) {
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  // Values 1..kSysColorCount stand for system colour index + 1. For example, a value of 6 gives
  // index 5, COLOR_WINDOW, which is white. The returned brush is a fresh object that is never put
  // in the table.
  if (v > 0 && v <= kSysColorCount) {
    auto b = std::make_shared<Brush>();
    b->color = SysColor(static_cast<int>(v - 1));
    return b;
  }
  return Get<Brush>(brush);
}

uint32_t BrushArgb(const Dc& dc, bool* hollow) {
  auto b = Get<Brush>(dc.state.brush);
  *hollow = !b || b->style == BS_NULL;
  return b ? ArgbOf(b->color) : 0;
}

}  // namespace standin::gdi_impl

using namespace standin::gdi_impl;

extern "C" {

HGDIOBJ GetStockObject(int index) {
  Guard g(Lock());
  // No palette object exists, so DEFAULT_PALETTE gives null.
  if (index == DEFAULT_PALETTE) return nullptr;
  return Stock(index);
}

HBRUSH GetSysColorBrush(int index) {
  Guard g(Lock());
  InitStockObjects();
  if (index < 0 || index >= kSysColorCount) return nullptr;
  return static_cast<HBRUSH>(g_sys_brushes[index]);
}

// No lock is taken: only the constant colour table is read.
DWORD GetSysColor(int index) { return SysColor(index); }

int MulDiv(int a, int b, int c) {
  // A zero divisor gives -1.
  if (c == 0) return -1;
  // The 64-bit product cannot overflow, since two ints multiply to at most 2^62 in magnitude.
  int64_t p = static_cast<int64_t>(a) * b;
  // Round half away from zero.
  bool negative = (p < 0) != (c < 0);
  uint64_t num = p < 0 ? static_cast<uint64_t>(-p) : static_cast<uint64_t>(p);
  // Negating c as int64_t keeps INT_MIN from overflowing.
  uint64_t den = c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
  // Magnitudes are rounded, then the sign is applied. For example, MulDiv(7, 1, 2): num 7, den 2,
  // q = (7 + 1) / 2 = 4. MulDiv(-7, 1, 2) gives -4.
  uint64_t q = (num + den / 2) / den;
  if (negative) {
    // A negative result may reach 0x80000000 (INT_MIN). Anything beyond that gives -1.
    if (q > 0x80000000ull) return -1;
    return static_cast<int>(-static_cast<int64_t>(q));
  }
  if (q > 0x7FFFFFFFull) return -1;
  return static_cast<int>(q);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  Guard g(Lock());
  auto b = std::make_shared<Brush>();
  // Only the low 24 bits are kept, so the flag byte is dropped.
  b->color = color & 0x00FFFFFF;
  return static_cast<HBRUSH>(Insert(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  Guard g(Lock());
  auto b = std::make_shared<Brush>();
  // BS_NULL is kept. Every other style is stored as solid, while the hatch value is kept for
  // GetObject.
  b->style = brush->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;
  b->color = brush->lbColor & 0x00FFFFFF;
  b->hatch = brush->lbHatch;
  return static_cast<HBRUSH>(Insert(b));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  Guard g(Lock());
  auto p = std::make_shared<Pen>();
  // Styles above PS_INSIDEFRAME after masking become solid. A width below 1, including 0, becomes
  // 1.
  p->style = static_cast<UINT>(style) & PS_STYLE_MASK;
  if (p->style > PS_INSIDEFRAME) p->style = PS_SOLID;
  p->width = width < 1 ? 1 : width;
  p->color = color & 0x00FFFFFF;
  return static_cast<HPEN>(Insert(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  // Only lopnWidth.x is used as the width.
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

DWORD GetObjectType(HGDIOBJ object) {
  Guard g(Lock());
  auto o = standin::detail::GetGdiObject(object);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return o->Type();
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
  Guard g(Lock());
  auto o = standin::detail::GetGdiObject(object);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto copy = [&](const void* data, int n) {
    // With no buffer, the full size is returned. Otherwise at most size bytes are copied, and a
    // size of zero or less copies nothing and returns 0.
    if (!buffer) return n;
    int m = std::min(n, size);
    if (m <= 0) return 0;
    std::memcpy(buffer, data, static_cast<size_t>(m));
    return m;
  };
  if (auto bm = std::dynamic_pointer_cast<Bitmap>(o)) {
    const Surface& s = *bm->surface;
    DIBSECTION ds{};
    ds.dsBm.bmType = 0;
    ds.dsBm.bmWidth = s.width;
    ds.dsBm.bmHeight = s.height;
    ds.dsBm.bmPlanes = 1;
    if (bm->dib) {
      ds.dsBm.bmBitsPixel = static_cast<WORD>(s.bpp);
      ds.dsBm.bmWidthBytes = static_cast<LONG>(s.stride);
      // For bottom-up memory the last row has the lowest address, since pitch is negative. So
      // bmBits points at the start of the pixel block.
      ds.dsBm.bmBits = s.bottom_up ? s.Row(s.height - 1) : s.row0;
      ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
      ds.dsBmih.biWidth = s.width;
      // The height is positive for bottom-up DIBs and negative for top-down ones.
      ds.dsBmih.biHeight = s.bottom_up ? s.height : -s.height;
      ds.dsBmih.biPlanes = 1;
      ds.dsBmih.biBitCount = static_cast<WORD>(s.bpp);
      ds.dsBmih.biCompression = s.bitfields ? BI_BITFIELDS : BI_RGB;
      ds.dsBmih.biSizeImage = static_cast<DWORD>(s.stride * static_cast<size_t>(s.height));
      ds.dsBmih.biClrUsed = static_cast<DWORD>(s.palette.size());
      if (s.bitfields) std::memcpy(ds.dsBitfields, s.masks, sizeof(ds.dsBitfields));
      // With no buffer the DIBSECTION size is returned. A buffer too small for a DIBSECTION gets
      // only the BITMAP part.
      if (!buffer) return static_cast<int>(sizeof(DIBSECTION));
      if (size >= static_cast<int>(sizeof(DIBSECTION))) return copy(&ds, sizeof(DIBSECTION));
      return copy(&ds.dsBm, sizeof(BITMAP));
    }
    ds.dsBm.bmBitsPixel = static_cast<WORD>(bm->reported_bpp);
    // Rows are rounded up to an even number of bytes. For example, a width of 10 at 1 bpp gives
    // (10 + 15) / 16 * 2 = 2, and at 24 bpp it gives (240 + 15) / 16 * 2 = 30.
    ds.dsBm.bmWidthBytes = ((s.width * bm->reported_bpp + 15) / 16) * 2;
    return copy(&ds.dsBm, sizeof(BITMAP));
  }
  if (auto b = std::dynamic_pointer_cast<Brush>(o)) {
    LOGBRUSH lb{b->style, b->color, b->hatch};
    return copy(&lb, sizeof(lb));
  }
  if (auto p = std::dynamic_pointer_cast<Pen>(o)) {
    // The pen width goes in the x of lopnWidth, and y is 0.
    LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
    return copy(&lp, sizeof(lp));
  }
  if (auto f = std::dynamic_pointer_cast<Font>(o)) return copy(&f->logfont, sizeof(LOGFONTA));
  // Any other object type, such as a DC, has no description here.
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

BOOL DeleteObject(HGDIOBJ object) {
  Guard g(Lock());
  auto o = standin::detail::GetGdiObject(object);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // DCs are not deleted through DeleteObject.
  if (std::dynamic_pointer_cast<Dc>(o)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (auto d = std::dynamic_pointer_cast<DrawObject>(o)) {
    // Stock objects report success and stay.
    if (d->stock) return TRUE;
    if (d->selections > 0) {
      // Called for every selected non-stock object, before the bitmap check.
      CountDeleteOfSelected();
      // A selected bitmap stays; a selected brush, pen or font goes when it is
      // no longer selected.
      if (std::dynamic_pointer_cast<Bitmap>(o)) return FALSE;
      d->delete_pending = true;
      return TRUE;
    }
  }
  // Nothing selects the object, so it leaves the table now.
  standin::detail::RemoveGdiObject(object);
  return TRUE;
}

}  // extern "C"
