#pragma once
// Internals of the GDI part: surfaces, objects, device contexts, fonts.
//
// Locking: one mutex (Lock()) guards every object's contents and every
// surface. Each API function takes it once; internal helpers expect it held.
// The handle table has its own lock, always taken inside this one. The
// window manager's lock may be taken inside it (system metrics), never the
// other way round: the window manager calls the GDI part without its lock.
// So may the lock of a frame source (Direct3D) while a presented frame is
// fetched; the source calls the GDI part without its own lock.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "standin/detail/gdi_object.h"
#include "standin/detail/region.h"
#include "win32/gdi.h"

namespace standin::detail {
// Every live object with its handle.
std::vector<std::pair<HGDIOBJ, std::shared_ptr<GdiObject>>> GdiObjectSnapshot();
}  // namespace standin::detail

namespace standin::gdi_impl {

using detail::GdiObject;

std::mutex& Lock();
using Guard = std::lock_guard<std::mutex>;

// ---- Colours ------------------------------------------------------------------
// Pixels travel as 0xAARRGGBB ("argb"); COLORREF is 0x00BBGGRR.
inline uint32_t ArgbOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ColorOf(uint32_t argb) { return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16); }
inline uint32_t Rgb(uint32_t argb) { return argb & 0x00FFFFFFu; }

// ---- Rectangles ---------------------------------------------------------------
inline bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (IsEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}
inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool SameRects(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameRect);
}
inline RECT Offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
inline RECT Ordered(int l, int t, int r, int b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// ---- Regions (canonical bands) ----------------------------------------------------------
// A canonical rectangle list: sorted by top then left; rectangles of one
// band share top and bottom and do not touch; bands do not overlap and two
// adjacent bands never hold the same spans.
std::vector<RECT> CombineRects(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode);
std::vector<RECT> ClipRects(const std::vector<RECT>& a, const RECT& r);
int ComplexityOf(const std::vector<RECT>& rects);

// ---- Surfaces -----------------------------------------------------------------------------
// Pixel memory in one of the DIB layouts. Rows are addressed top-down:
// row y starts at row0 + y * pitch (pitch is negative for bottom-up memory).
struct Surface {
  int width = 0;
  int height = 0;
  int bpp = 32;                   // 1, 4, 8, 16, 24 or 32
  bool bitfields = false;         // BI_BITFIELDS (16 and 32 bits)
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue (16 and 32 bits)
  std::vector<RGBQUAD> palette;   // 1, 4 and 8 bits
  bool bottom_up = false;
  size_t stride = 0;  // bytes per row (a multiple of 4)
  uint8_t* row0 = nullptr;
  ptrdiff_t pitch = 0;
  std::vector<uint8_t> storage;  // the pixels (never reallocated)
  bool ddb = false;              // a device bitmap: monochrome ones map
                                 // to the text and background colours

  // The layout a DIB header describes, over outside memory (bits may be null
  // to learn the layout). ok is false for formats that are not supported.
  static Surface View(const BITMAPINFO* info, UINT usage, void* bits, bool* ok);

  // 32-bit top-down XRGB, zero filled.
  static std::shared_ptr<Surface> Make32(int width, int height);
  // Layout of a DIB header (nullopt when unsupported); the pixels are zero.
  static std::shared_ptr<Surface> MakeDib(const BITMAPINFO* info, UINT usage, bool* ok);
  static std::shared_ptr<Surface> MakeMono(int width, int height);

  uint8_t* Row(int y) const { return row0 + static_cast<ptrdiff_t>(y) * pitch; }
  // One pixel as argb (alpha kept only by 32-bit surfaces without bit fields).
  uint32_t Get(int x, int y) const;
  void Set(int x, int y, uint32_t argb);
  void ReadRow(int x, int y, int n, uint32_t* out) const;
  void WriteRow(int x, int y, int n, const uint32_t* in);
  // The value a colour becomes when stored (quantised to the format).
  uint32_t Quantise(uint32_t argb) const;
  RECT Bounds() const { return RECT{0, 0, width, height}; }
  bool IsMono() const { return bpp == 1; }
  uint8_t NearestIndex(uint32_t argb) const;
};

// ---- Objects ------------------------------------------------------------------------------------
// Bitmaps, brushes, pens and fonts can be selected into DCs. Stock objects
// are never deleted. Deleting a selected brush, pen or font is deferred
// until it is no longer selected.
struct DrawObject : GdiObject {
  bool stock = false;
  int selections = 0;
  bool delete_pending = false;
};

struct Bitmap : DrawObject {
  DWORD Type() const override { return OBJ_BITMAP; }
  std::shared_ptr<Surface> surface;
  bool dib = false;       // a DIB section (else a device-dependent bitmap)
  int reported_bpp = 32;  // what GetObject reports for device bitmaps
  HDC selected_in = nullptr;
};

struct Brush : DrawObject {
  DWORD Type() const override { return OBJ_BRUSH; }
  UINT style = BS_SOLID;
  COLORREF color = 0;
  ULONG_PTR hatch = 0;
};

struct Pen : DrawObject {
  DWORD Type() const override { return OBJ_PEN; }
  UINT style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

class FontInstance;
struct Font : DrawObject {
  DWORD Type() const override { return OBJ_FONT; }
  LOGFONTA logfont{};
  std::shared_ptr<FontInstance> instance;  // resolved on first use
};

// ---- Device contexts ----------------------------------------------------------------------------
enum class DcKind { Memory, Display, Window };

struct DcState {
  HGDIOBJ bitmap = nullptr, brush = nullptr, pen = nullptr, font = nullptr;
  COLORREF text_color = 0;
  COLORREF bk_color = 0xFFFFFF;
  int bk_mode = OPAQUE;
  UINT text_align = 0;
  int stretch_mode = BLACKONWHITE;
  int rop2 = R2_COPYPEN;
  POINT viewport{0, 0};
  POINT brush_origin{0, 0};
  POINT position{0, 0};
  std::optional<std::vector<RECT>> clip;  // device coordinates
};

// A window's backing store and where the window's parts lie on it (window
// coordinates). A resized window gets a new surface; its DCs follow. A frame
// presented for the window waits at its source until the store is next read
// or drawn on (TakeWaitingFrame).
struct WindowStore {
  std::shared_ptr<Surface> surface;
  RECT client{};
  bool has_region = false;
  std::vector<RECT> region;
  bool frame_waiting = false;
};

struct Dc : GdiObject {
  DWORD Type() const override { return kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC; }
  DcKind kind = DcKind::Memory;
  DcState state;
  std::vector<DcState> saved;
  std::shared_ptr<Surface> screen;      // display DCs
  std::shared_ptr<WindowStore> window;  // window DCs
  HWND hwnd = nullptr;
  bool whole_window = false;       // GetWindowDC: the frame too
  std::optional<RECT> paint_clip;  // BeginPaint: client coordinates
};

// Where a DC's device (0, 0) lies on its surface, and the part of the
// surface it may touch (surface coordinates).
POINT BaseOf(const Dc& dc);
std::vector<RECT> AreaOf(const Dc& dc);

// The drawing target of a DC: its surface, the device offset of logical
// (0, 0), and the clip rectangles in surface coordinates.
struct Target {
  std::shared_ptr<Surface> surface;
  POINT origin{0, 0};
  std::vector<RECT> clip;
  bool Valid() const { return surface != nullptr && !clip.empty(); }
};

// ---- Table access (lock held) ------------------------------------------------------------------------
template <class T>
std::shared_ptr<T> Get(const void* h) {
  return detail::GetGdiObjectAs<T>(const_cast<void*>(h));
}
HGDIOBJ Insert(std::shared_ptr<GdiObject> obj);
HDC NewDc(DcKind kind);
void FreeDc(HDC h);
void InitStockObjects();
HGDIOBJ Stock(int index);
// Frees an object whose deletion was deferred, once nothing selects it.
void Unselect(HGDIOBJ h);
void Select(HGDIOBJ h);

// The DC's surface; a window's after any frame waiting for it has landed.
std::shared_ptr<Surface> SurfaceOf(const Dc& dc);
// Copies the frame waiting for the window into its store, if there is one.
void TakeWaitingFrame(const std::shared_ptr<WindowStore>& store, HWND hwnd);
Target TargetOf(const Dc& dc);
// The DC's clip (device coordinates) intersected with its drawable area.
std::vector<RECT> DrawableRects(const Dc& dc);

// ---- Drawing helpers (lock held) ------------------------------------------------------------------------
void FillRects(Target& t, const RECT& logical, uint32_t argb);
// Applies a ROP3 with a solid pattern to every pixel of the rectangle.
void PatRect(Target& t, const RECT& logical, uint32_t pattern, DWORD rop);
uint32_t Rop3(uint32_t p, uint32_t s, uint32_t d, DWORD rop);
bool RopUsesSource(DWORD rop);
bool RopUsesPattern(DWORD rop);
bool RopUsesDest(DWORD rop);
uint32_t BrushArgb(const Dc& dc, bool* hollow);
// A brush handle, or a system colour index + 1 standing for that colour.
std::shared_ptr<Brush> BrushOrSysColor(HBRUSH brush);
COLORREF SysColor(int index);

// ---- Display --------------------------------------------------------------------------------------------
int DisplayDepth();
void SetDisplayDepthLocked(int bits);
SIZE ScreenSize();
std::shared_ptr<Surface> ScreenSurface();

// ---- Fonts --------------------------------------------------------------------------------------------------
struct Glyph {
  int advance = 0;
  int abc_a = 0, abc_b = 0, abc_c = 0;
  int left = 0, top = 0;  // bitmap origin relative to pen and baseline
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;  // width * height, 0..255
};

struct FontMetrics {
  int height = 12, ascent = 10, descent = 2;
  int internal_leading = 0, external_leading = 0;
  int ave_width = 6, max_width = 12;
  int weight = FW_NORMAL;
  BYTE pitch_and_family = 0;
  BYTE charset = GB2312_CHARSET;
  bool italic = false, underline = false, strike_out = false;
};

class FontInstance {
 public:
  virtual ~FontInstance() = default;
  virtual const FontMetrics& Metrics() const = 0;
  // cp: a Unicode code point; double_byte: the character came from a GBK pair.
  virtual const Glyph& GlyphFor(char32_t cp, bool double_byte) = 0;
  virtual std::string FaceName() const = 0;
};

std::shared_ptr<FontInstance> InstanceOf(Font& font);
void SetCellsForAll(bool on);
std::string FaceOf(HFONT font);
std::shared_ptr<FontInstance> CurrentFont(const Dc& dc);
void ResetFonts();

// One character of GBK text.
struct TextChar {
  size_t offset = 0;  // first byte in the text
  int bytes = 1;      // 1 or 2
  char32_t cp = 0;    // 0 when nothing is drawn
  bool double_byte = false;
};
std::vector<TextChar> DecodeText(const char* text, size_t count);
int Advance(FontInstance& f, const TextChar& c);
// Draws glyphs with the pen at x (left) and the baseline at y, in logical
// coordinates, with an optional extra clip rectangle (logical).
void DrawGlyphs(Target& t, FontInstance& f, const std::vector<TextChar>& chars, int x, int baseline, uint32_t color,
                const RECT* clip, const std::vector<int>* advances = nullptr);
void DrawUnderline(Target& t, FontInstance& f, int x, int baseline, int width, uint32_t color, const RECT* clip);

// ---- Test control support -------------------------------------------------------------------------------------
void ResetDisplay();
void CountDeleteOfSelected();

}  // namespace standin::gdi_impl
