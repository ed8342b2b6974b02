// DirectDraw 7 over the GDI stand-in: surfaces in memory, blits to the
// primary surface drawn with StretchDIBits into the clipper's window (or the
// screen), and the test control.
//
// Locks: the control state's lock before any object's; a surface's lock
// before its clipper's; never two surfaces' locks at once (a blit copies
// what it needs of its source before it draws).

#include "standin/ddraw.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

// ---- Test control state ---------------------------------------------------------

struct FailRule {
  // Which call the rule matches. A result of 0 stands for the call's usual failure, and skip
  // counts the matching calls still to be let through before the rule fires.
  standin::ddraw::Op op;
  HRESULT result;
  unsigned skip;
};

// Process-wide test state shared by every object. The mutex guards the flags, rules, blit records
// and live_surfaces. The three counters are atomic, so constructors and destructors bump them
// without the lock and Live reads them the same way. live_surfaces is how LoseSurfaces and
// RestoreAllSurfaces reach surfaces they hold no reference to.
struct Control {
  std::mutex lock;
  bool hardware = true;
  bool stretch = true;
  std::vector<FailRule> rules;
  std::vector<standin::ddraw::BltRecord> blts;
  std::atomic<int> direct_draws{0};
  std::atomic<int> surfaces{0};
  std::atomic<int> clippers{0};
  std::set<class Surface*> live_surfaces;
};

Control& State() {
  static auto* c = new Control();  // surfaces may outlive static destruction
  return *c;
}

// The failure a rule injects when it was given result 0.
HRESULT UsualFailure(standin::ddraw::Op op) {
  switch (op) {
    case standin::ddraw::Op::CreateDirectDraw:
      return DDERR_NODIRECTDRAWHW;
    case standin::ddraw::Op::CreatePrimary:
    case standin::ddraw::Op::CreateOffscreen:
      return DDERR_OUTOFVIDEOMEMORY;
    default:
      return DDERR_GENERIC;
  }
}

// S_OK, or the failure a rule injects into this call.
HRESULT Injected(standin::ddraw::Op op) {
  Control& c = State();
  std::lock_guard<std::mutex> g(c.lock);
  // Rules are searched in the order FailNext added them, and only the first one for this op
  // counts. While it still has skips it uses one up and lets the call succeed: FailNext(Lock, 0,
  // 2) passes two Locks and fails the third. A rule that fires is erased, so each fires once. The
  // erase comes right before the return, so the invalidated iterator is never used.
  for (auto it = c.rules.begin(); it != c.rules.end(); ++it) {
    if (it->op != op) continue;
    if (it->skip > 0) {
      --it->skip;
      return S_OK;
    }
    HRESULT r = it->result ? it->result : UsualFailure(op);
    c.rules.erase(it);
    return r;
  }
  return S_OK;
}

// ---- Pixel formats ------------------------------------------------------------------

struct PixelFormat {
  int bits = 32;
  DWORD masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
};

// Reads the depth from the GDI screen on each call, so surfaces take whatever depth is current
// when they are created. Any depth but 16 or 24 becomes 32 (8 gives 32). The 24- and 32-bit
// formats keep the default 8-8-8 masks.
PixelFormat DisplayFormat() {
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  PixelFormat f;
  f.bits = bits == 16 || bits == 24 ? bits : 32;
  if (f.bits == 16) {
    f.masks[0] = 0xF800;
    f.masks[1] = 0x07E0;
    f.masks[2] = 0x001F;
  }
  return f;
}

// Bytes per row, rounded up to a multiple of 4 as DIB rows are. For width 5 at 24 bits: 5*24 = 120
// bits, plus 31 is 151, divided by 32 is 4, times 4 is 16 bytes, of which 15 are used. The product
// is taken in 64 bits so it cannot wrap.
LONG PitchOf(DWORD width, int bits) { return static_cast<LONG>((static_cast<uint64_t>(width) * bits + 31) / 32 * 4); }

// A BITMAPINFO for a top-down picture of a surface's format.
struct SurfaceBitmap {
  // The masks sit straight after the header, where a BITMAPINFO's colour table begins, so the pair
  // can be passed as one. GDI reads them only for BI_BITFIELDS.
  BITMAPINFOHEADER header{};
  DWORD masks[3] = {};
};

SurfaceBitmap BitmapOf(const PixelFormat& f, DWORD width, DWORD height) {
  SurfaceBitmap b;
  b.header.biSize = sizeof(BITMAPINFOHEADER);
  b.header.biWidth = static_cast<LONG>(width);
  // A negative height makes the DIB top-down, matching memory_, whose first row is the top one.
  b.header.biHeight = -static_cast<LONG>(height);
  b.header.biPlanes = 1;
  b.header.biBitCount = static_cast<WORD>(f.bits);
  // R5G6B5 needs explicit masks. The 24- and 32-bit layouts are BI_RGB's defaults.
  b.header.biCompression = f.bits == 16 ? BI_BITFIELDS : BI_RGB;
  std::memcpy(b.masks, f.masks, sizeof b.masks);
  return b;
}

// ---- Objects ------------------------------------------------------------------------

class DirectDraw;

// COM lifetime shared by all three object kinds. The count starts at 1, so the creator owns the
// first reference, and the object deletes itself when Release reaches zero. QueryInterface answers
// only IUnknown and the one interface I.
template <class I>
class RefCounted : public I {
 public:
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    LONG n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != uuidof<I>()) return E_NOINTERFACE;
    *ppv = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  virtual ~RefCounted() = default;

 private:
  // Atomic, because the tests take and drop references on a worker thread as well as the main one.
  std::atomic<LONG> refs_{1};
};

// Holds only the window. Its own lock lets SetHWnd race with Window, which a blitting thread calls
// while holding its surface's lock.
class Clipper final : public RefCounted<IDirectDrawClipper> {
 public:
  Clipper() { ++State().clippers; }
  ~Clipper() override { --State().clippers; }
  HRESULT GetHWnd(HWND* hwnd) override {
    if (!hwnd) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> g(lock_);
    *hwnd = hwnd_;
    return DD_OK;
  }
  HRESULT SetHWnd(DWORD flags, HWND hwnd) override {
    if (flags != 0) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> g(lock_);
    hwnd_ = hwnd;
    return DD_OK;
  }
  HWND Window() {
    std::lock_guard<std::mutex> g(lock_);
    return hwnd_;
  }

 private:
  std::mutex lock_;
  HWND hwnd_ = nullptr;
};

// One class for both kinds. A primary has no memory and can only be a Blt destination. An
// off-screen surface has memory that is reached through Lock and read by Snapshot. Each surface
// holds a reference to its DirectDraw, so the owner outlives it and RestoreAllSurfaces can pick
// its own surfaces by owner, and it holds one reference to its clipper.
class Surface final : public RefCounted<IDirectDrawSurface7> {
 public:
  Surface(IDirectDraw7* owner, bool primary, DWORD width, DWORD height, const PixelFormat& format)
      : owner_(owner), primary_(primary), width_(width), height_(height), format_(format) {
    owner_->AddRef();
    pitch_ = PitchOf(width, format.bits);
    // resize zero-fills. An 8x6 surface at 32 bits gets a pitch of 32 and 192 bytes.
    if (!primary_) memory_.resize(static_cast<size_t>(pitch_) * height_);
    Control& c = State();
    ++c.surfaces;
    std::lock_guard<std::mutex> g(c.lock);
    // Registered under the control lock, because LoseSurfaces and RestoreAllSurfaces walk the set
    // under that lock.
    c.live_surfaces.insert(this);
  }
  ~Surface() override {
    if (clipper_) clipper_->Release();
    Control& c = State();
    {
      std::lock_guard<std::mutex> g(c.lock);
      c.live_surfaces.erase(this);
    }
    --c.surfaces;
    owner_->Release();
  }

  IDirectDraw7* Owner() const { return owner_; }
  // Called by LoseSurfaces with the control lock held, so the control lock comes before the
  // surface's lock.
  void Lose() {
    std::lock_guard<std::mutex> g(lock_);
    lost_ = true;
  }

  HRESULT Blt(LPRECT dest, LPDIRECTDRAWSURFACE7 source, LPRECT source_rect, DWORD, LPDDBLTFX) override;
  HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override {
    // dwSize must match exactly. lpSurface is cleared because memory is handed out only through
    // Lock.
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> g(lock_);
    Describe(desc);
    desc->lpSurface = nullptr;
    return DD_OK;
  }
  HRESULT IsLost() override {
    std::lock_guard<std::mutex> g(lock_);
    return lost_ ? DDERR_SURFACELOST : DD_OK;
  }
  HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD, HANDLE) override;
  // Also called by RestoreAllSurfaces under the control lock. An off-screen surface that was lost
  // swaps in a zeroed buffer of the same size, so a pointer handed out by an earlier Lock no
  // longer points at its memory. A surface that was not lost keeps its contents.
  HRESULT Restore() override {
    std::lock_guard<std::mutex> g(lock_);
    if (lost_ && !primary_) {
      // Restored surfaces get memory of their own; what they held is gone.
      std::vector<uint8_t> fresh(memory_.size());
      memory_.swap(fresh);
    }
    lost_ = false;
    return DD_OK;
  }
  HRESULT SetClipper(LPDIRECTDRAWCLIPPER clipper) override {
    std::lock_guard<std::mutex> g(lock_);
    // The new clipper is AddRef'd before the old one is released, so setting the same clipper
    // again never drops it to zero. A null clipper detaches, and the blit then draws on the
    // screen.
    if (clipper) clipper->AddRef();
    if (clipper_) clipper_->Release();
    clipper_ = static_cast<Clipper*>(clipper);
    return DD_OK;
  }
  HRESULT Unlock(LPRECT) override {
    std::lock_guard<std::mutex> g(lock_);
    // The rect is ignored. A second Unlock without a Lock gives DDERR_NOTLOCKED.
    if (!locked_) return DDERR_NOTLOCKED;
    locked_ = false;
    return DD_OK;
  }

 private:
  // What a blit needs of its source, copied under the source's lock.
  struct Picture {
    // A failure from Snapshot. When it is set, the size stays 0 and memory stays empty.
    HRESULT status = DD_OK;
    DWORD width = 0, height = 0;
    PixelFormat format;
    std::vector<uint8_t> memory;
  };
  // Copies the source under the source's own lock and releases it, so Blt never holds two
  // surfaces' locks.
  Picture Snapshot();
  HRESULT DrawOnScreen(const RECT& dest, const RECT& source, const Picture& picture);

  // Callers hold lock_. It keeps only dwSize of the caller's record and reports video memory
  // whatever was asked for.
  void Describe(LPDDSURFACEDESC2 desc) const {
    DWORD size = desc->dwSize;
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = size;
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = width_;
    desc->dwHeight = height_;
    desc->lPitch = pitch_;
    desc->ddsCaps.dwCaps = (primary_ ? DDSCAPS_PRIMARYSURFACE : DDSCAPS_OFFSCREENPLAIN) | DDSCAPS_VIDEOMEMORY;
    desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc->ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc->ddpfPixelFormat.dwRGBBitCount = static_cast<DWORD>(format_.bits);
    desc->ddpfPixelFormat.dwRBitMask = format_.masks[0];
    desc->ddpfPixelFormat.dwGBitMask = format_.masks[1];
    desc->ddpfPixelFormat.dwBBitMask = format_.masks[2];
  }

  IDirectDraw7* owner_;
  const bool primary_;
  const DWORD width_, height_;
  const PixelFormat format_;
  // Set once in the constructor and never changed.
  LONG pitch_ = 0;
  std::mutex lock_;
  std::vector<uint8_t> memory_;  // off-screen surfaces: rows top-down, pitch_ apart
  // Set by Lock and cleared by Unlock. While it is set, another Lock and any blit from this
  // surface give DDERR_SURFACEBUSY.
  bool locked_ = false;
  // Set by Lose and cleared by Restore. While it is set, Lock, Snapshot and a blit to this surface
  // give DDERR_SURFACELOST.
  bool lost_ = false;
  Clipper* clipper_ = nullptr;
};

// SetCooperativeLevel must come first: CreateSurface refuses until cooperative_ is set, and it
// stays set.
class DirectDraw final : public RefCounted<IDirectDraw7> {
 public:
  DirectDraw() { ++State().direct_draws; }
  ~DirectDraw() override { --State().direct_draws; }

  HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) override {
    // The checks run in order: arguments, then aggregation, then injected failure. *clipper is
    // cleared only once the pointer is known good, so every later refusal leaves it null.
    if (!clipper || flags != 0) return DDERR_INVALIDPARAMS;
    *clipper = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (HRESULT r = Injected(standin::ddraw::Op::CreateClipper); FAILED(r)) return r;
    *clipper = new Clipper();
    return DD_OK;
  }

  // Only dwSize and DDSD_CAPS are checked here. A primary bit wins if both kinds are asked for.
  // Caps naming neither, such as DDSCAPS_OVERLAY alone, give DDERR_UNSUPPORTED.
  HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface, IUnknown* outer) override {
    if (!desc || !surface || desc->dwSize != sizeof(DDSURFACEDESC2) || !(desc->dwFlags & DDSD_CAPS)) {
      return DDERR_INVALIDPARAMS;
    }
    *surface = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (!cooperative_) return DDERR_NOCOOPERATIVELEVELSET;
    }
    DWORD caps = desc->ddsCaps.dwCaps;
    if (caps & DDSCAPS_PRIMARYSURFACE) return CreatePrimary(surface);
    if (caps & DDSCAPS_OFFSCREENPLAIN) return CreateOffscreen(*desc, surface);
    return DDERR_UNSUPPORTED;
  }

  HRESULT GetCaps(LPDDCAPS driver, LPDDCAPS emulation) override {
    // Either record may be null, but not both, and each given one must have the exact size.
    if ((!driver && !emulation) || (driver && driver->dwSize != sizeof(DDCAPS)) ||
        (emulation && emulation->dwSize != sizeof(DDCAPS))) {
      return DDERR_INVALIDPARAMS;
    }
    bool stretch;
    {
      Control& c = State();
      std::lock_guard<std::mutex> g(c.lock);
      // Read once, so the driver and emulation records agree even if a test flips stretching at
      // the same moment.
      stretch = c.stretch;
    }
    for (LPDDCAPS caps : {driver, emulation}) {
      if (!caps) continue;
      std::memset(caps, 0, sizeof *caps);
      caps->dwSize = sizeof(DDCAPS);
      caps->dwCaps = DDCAPS_BLT | (stretch ? DDCAPS_BLTSTRETCH : 0);
      // 64 << 20 is 64 MiB, reported as both total and free.
      caps->dwVidMemTotal = caps->dwVidMemFree = 64u << 20;
    }
    return DD_OK;
  }

  HRESULT RestoreDisplayMode() override { return DD_OK; }

  HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override {
    // At least one of NORMAL or EXCLUSIVE must be set, so DDSCL_FULLSCREEN alone is refused. A
    // null window is accepted.
    if (!(flags & (DDSCL_NORMAL | DDSCL_EXCLUSIVE))) return DDERR_INVALIDPARAMS;
    if (hwnd && !IsWindow(hwnd)) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> g(lock_);
    cooperative_ = true;
    return DD_OK;
  }

  HRESULT RestoreAllSurfaces() override {
    // Under the control lock, so no surface of the set can finish dying.
    Control& c = State();
    std::lock_guard<std::mutex> g(c.lock);
    for (Surface* s : c.live_surfaces) {
      if (s->Owner() == this) s->Restore();
    }
    return DD_OK;
  }

 private:
  // Screen-sized, in the display format at the time of the call. Nothing limits how many primaries
  // exist.
  HRESULT CreatePrimary(LPDIRECTDRAWSURFACE7* surface) {
    if (HRESULT r = Injected(standin::ddraw::Op::CreatePrimary); FAILED(r)) return r;
    DWORD width = static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN));
    DWORD height = static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN));
    *surface = new Surface(this, true, width, height, DisplayFormat());
    return DD_OK;
  }

  HRESULT CreateOffscreen(const DDSURFACEDESC2& desc, LPDIRECTDRAWSURFACE7* surface) {
    // Width and height must both be flagged and lie in 1..8192.
    if (!(desc.dwFlags & DDSD_WIDTH) || !(desc.dwFlags & DDSD_HEIGHT) || desc.dwWidth == 0 || desc.dwHeight == 0 ||
        desc.dwWidth > 8192 || desc.dwHeight > 8192) {
      return DDERR_INVALIDPARAMS;
    }
    PixelFormat format = DisplayFormat();
    // Of a given pixel format only the bit count is compared: asking for 16 bits on a 32-bit
    // display gives DDERR_UNSUPPORTED.
    if ((desc.dwFlags & DDSD_PIXELFORMAT) && desc.ddpfPixelFormat.dwRGBBitCount != static_cast<DWORD>(format.bits)) {
      return DDERR_UNSUPPORTED;
    }
    // Injection comes after validation, so a bad description never uses up a rule.
    if (HRESULT r = Injected(standin::ddraw::Op::CreateOffscreen); FAILED(r)) return r;
    *surface = new Surface(this, false, desc.dwWidth, desc.dwHeight, format);
    return DD_OK;
  }

  std::mutex lock_;
  bool cooperative_ = false;
};

// Order: arguments (only a null rect), the primary refusal, injected failure, lost, busy. The
// pointer handed out is memory_ itself, rows pitch_ apart.
HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD, HANDLE) {
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2) || rect) return DDERR_INVALIDPARAMS;
  if (primary_) return DDERR_CANTLOCKSURFACE;
  if (HRESULT r = Injected(standin::ddraw::Op::Lock); FAILED(r)) return r;
  std::lock_guard<std::mutex> g(lock_);
  if (lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  locked_ = true;
  Describe(desc);
  desc->dwFlags |= DDSD_LPSURFACE;
  desc->lpSurface = memory_.data();
  return DD_OK;
}

// Lost is reported before busy, and busy before the primary refusal. A good source is copied
// whole.
Surface::Picture Surface::Snapshot() {
  Picture p;
  std::lock_guard<std::mutex> g(lock_);
  if (lost_) {
    p.status = DDERR_SURFACELOST;
  } else if (locked_) {
    p.status = DDERR_SURFACEBUSY;
  } else if (primary_) {
    p.status = DDERR_UNSUPPORTED;
  } else {
    p.width = width_;
    p.height = height_;
    p.format = format_;
    p.memory = memory_;
  }
  return p;
}

// Flags and fx are ignored, and the source is taken to be one of these Surfaces. Order: null
// source, non-primary destination, injected failure, destination lost, source snapshot,
// rectangles, stretch.
HRESULT Surface::Blt(LPRECT dest, LPDIRECTDRAWSURFACE7 source, LPRECT source_rect, DWORD, LPDDBLTFX) {
  if (!source) return DDERR_INVALIDPARAMS;
  if (!primary_) return DDERR_UNSUPPORTED;  // only blits to the screen are drawn
  if (HRESULT r = Injected(standin::ddraw::Op::Blt); FAILED(r)) return r;
  if (HRESULT r = IsLost(); FAILED(r)) return r;
  Picture picture = static_cast<Surface*>(source)->Snapshot();
  if (FAILED(picture.status)) return picture.status;
  RECT src =
      source_rect ? *source_rect : RECT{0, 0, static_cast<LONG>(picture.width), static_cast<LONG>(picture.height)};
  RECT dst = dest ? *dest : RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
  // The source rectangle must lie inside the source. The destination only needs a positive size
  // and may run past the window or the screen.
  if (src.left < 0 || src.top < 0 || src.right > static_cast<LONG>(picture.width) ||
      src.bottom > static_cast<LONG>(picture.height) || src.left >= src.right || src.top >= src.bottom ||
      dst.left >= dst.right || dst.top >= dst.bottom) {
    return DDERR_INVALIDRECT;
  }
  // True if either side differs: 8x6 to 160x120 stretches, 8x6 to 8x6 does not.
  bool stretches = dst.right - dst.left != src.right - src.left || dst.bottom - dst.top != src.bottom - src.top;
  if (stretches) {
    Control& c = State();
    std::lock_guard<std::mutex> g(c.lock);
    if (!c.stretch) return DDERR_NOSTRETCHHW;
  }
  return DrawOnScreen(dst, src, picture);
}

// The window is read under this surface's lock and then the clipper's, in that order. The
// screen-coordinate destination is made window-relative by subtracting the client origin: with the
// client at (100, 50), a dest left of 100 draws at x 0. Without a clipper the window is null and
// the origin stays (0, 0).
HRESULT Surface::DrawOnScreen(const RECT& dest, const RECT& source, const Picture& picture) {
  HWND hwnd = nullptr;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (clipper_) hwnd = clipper_->Window();
  }
  POINT origin{0, 0};
  if (hwnd) {
    if (!IsWindow(hwnd)) return DDERR_NOCLIPLIST;
    ClientToScreen(hwnd, &origin);
  }
  SurfaceBitmap bitmap = BitmapOf(picture.format, picture.width, picture.height);
  HDC dc = GetDC(hwnd);
  StretchDIBits(dc, dest.left - origin.x, dest.top - origin.y, dest.right - dest.left, dest.bottom - dest.top,
                source.left, source.top, source.right - source.left, source.bottom - source.top, picture.memory.data(),
                reinterpret_cast<const BITMAPINFO*>(&bitmap), DIB_RGB_COLORS, SRCCOPY);
  ReleaseDC(hwnd, dc);
  Control& c = State();
  std::lock_guard<std::mutex> g(c.lock);
  // Recorded only after drawing, with the screen-coordinate destination.
  c.blts.push_back({hwnd, dest, source});
  return DD_OK;
}

}  // namespace

// *dd is cleared right after its null check, so every later failure leaves it null. The hardware
// flag is checked before injection, so with hardware off a CreateDirectDraw rule is not used up.
extern "C" HRESULT DirectDrawCreateEx(GUID* guid, LPVOID* dd, REFIID iid, IUnknown* outer) {
  if (!dd) return DDERR_INVALIDPARAMS;
  *dd = nullptr;
  if (guid || iid != IID_IDirectDraw7) return DDERR_INVALIDPARAMS;
  if (outer) return CLASS_E_NOAGGREGATION;
  {
    Control& c = State();
    std::lock_guard<std::mutex> g(c.lock);
    if (!c.hardware) return DDERR_NODIRECTDRAWHW;
  }
  if (HRESULT r = Injected(standin::ddraw::Op::CreateDirectDraw); FAILED(r)) return r;
  *dd = static_cast<IDirectDraw7*>(new DirectDraw());
  return DD_OK;
}

namespace standin::ddraw {

void SetHardwarePresent(bool present) {
  std::lock_guard<std::mutex> g(State().lock);
  State().hardware = present;
}

void SetStretchSupported(bool supported) {
  std::lock_guard<std::mutex> g(State().lock);
  State().stretch = supported;
}

void FailNext(Op op, HRESULT result, unsigned skip) {
  std::lock_guard<std::mutex> g(State().lock);
  State().rules.push_back({op, result, skip});
}

// Takes the control lock, then each surface's lock in turn. Primaries are lost too.
void LoseSurfaces() {
  std::lock_guard<std::mutex> g(State().lock);
  for (Surface* s : State().live_surfaces) s->Lose();
}

LiveObjects Live() {
  Control& c = State();
  // Read without the lock, so the three counts may come from slightly different moments.
  return LiveObjects{c.direct_draws.load(), c.surfaces.load(), c.clippers.load()};
}

std::vector<BltRecord> Blts() {
  std::lock_guard<std::mutex> g(State().lock);
  return State().blts;
}

// The counters and live_surfaces are left alone, since they track objects still alive.
void Reset() {
  Control& c = State();
  std::lock_guard<std::mutex> g(c.lock);
  c.hardware = true;
  c.stretch = true;
  c.rules.clear();
  c.blts.clear();
}

}  // namespace standin::ddraw
