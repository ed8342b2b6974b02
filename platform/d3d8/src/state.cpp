#include "state.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

#include "d3dx8.h"
#include "device.h"
#include "format.h"
#include "objects.h"

namespace standin::d3d8::impl {
namespace {

// Builds the configuration that Reset returns to: a 1024x768 32-bit desktop, six display modes
// (640x480, 800x600 and 1024x768, each in R5G6B5 and X8R8G8B8), and lists of texture and
// render-target formats. Pitch alignment, maximum size and the shape flags keep their Config
// defaults.
Config DefaultConfig() {
  Config c;
  c.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
  for (UINT size : {640u, 800u, 1024u}) {
    // Gives 4:3 heights: 640 gives 480, 800 gives 600, 1024 gives 768.
    UINT h = size * 3 / 4;
    c.modes.push_back({size, h, 60, D3DFMT_R5G6B5});
    c.modes.push_back({size, h, 60, D3DFMT_X8R8G8B8});
  }
  c.texture_formats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                       D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
  c.target_formats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5};
  return c;
}

}  // namespace

// Does a linear search of the configured list, so an empty list accepts no format.
bool Config::TextureFormat(D3DFORMAT f) const {
  return std::find(texture_formats.begin(), texture_formats.end(), f) != texture_formats.end();
}
bool Config::TargetFormat(D3DFORMAT f) const {
  return std::find(target_formats.begin(), target_formats.end(), f) != target_formats.end();
}

// The function-local static creates the Global on the first call, thread-safely, with the default
// configuration. It is never deleted, so it stays reachable from code that runs during static
// destruction.
Global& G() {
  static Global* g = [] {
    auto* p = new Global;
    p->cfg = DefaultConfig();
    return p;
  }();
  return *g;
}

// Returns a copy taken under the lock, so callers can use it without holding mu while a test
// changes settings.
Config CurrentConfig() {
  std::lock_guard<std::mutex> lock(G().mu);
  return G().cfg;
}

// Consumes an armed failure for op. While skip is positive, each call counts it down and lets the
// call through. The next call takes the failure and erases it, so one FailNext fails exactly one
// call. For example, a skip of 2 lets two calls succeed and fails the third.
bool ShouldFail(Op op, HRESULT* result) {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  auto it = g.failures.find(op);
  if (it == g.failures.end()) return false;
  if (it->second.skip > 0) {
    --it->second.skip;
    return false;
  }
  HRESULT r = it->second.result;
  g.failures.erase(it);
  // A stored result of zero means no explicit error was given. Creation calls then report out of
  // video memory, texture loading reports invalid data, Present and Reset report a lost device,
  // device creation reports not available, and every other operation reports an invalid call.
  if (r == 0) {
    switch (op) {
      case Op::CreateTexture:
      case Op::CreateVertexBuffer:
      case Op::CreateIndexBuffer:
      case Op::CreateRenderTarget:
      case Op::CreateDepthStencilSurface:
      case Op::CreateImageSurface:
      case Op::D3DXCreateTexture:
        r = D3DERR_OUTOFVIDEOMEMORY;
        break;
      case Op::D3DXLoadTexture:
        r = D3DXERR_INVALIDDATA;
        break;
      case Op::Present:
      case Op::Reset:
        r = D3DERR_DEVICELOST;
        break;
      case Op::CreateDevice:
        r = D3DERR_NOTAVAILABLE;
        break;
      default:
        r = D3DERR_INVALIDCALL;
        break;
    }
  }
  *result = r;
  return true;
}

// Counts every invalid call but keeps only the first 1000 descriptions, so the log stays bounded
// while the count keeps rising.
void ReportInvalid(const std::string& what) {
  Global& g = G();
  std::lock_guard<std::mutex> lock(g.mu);
  ++g.invalid;
  if (g.invalid_log.size() < 1000) g.invalid_log.push_back(what);
}

// live[] holds atomics indexed by LiveKind, so creation and release paths adjust them without
// taking mu.
void CountLive(LiveKind kind, int delta) { G().live[static_cast<int>(kind)] += delta; }

// The enabled flag is read before locking, so a disabled journal costs no lock. At most 65536
// calls are kept, and later ones are dropped.
void RecordDraw(const DrawCall& call) {
  Global& g = G();
  if (!g.journal_on) return;
  std::lock_guard<std::mutex> lock(g.mu);
  if (g.journal.size() < (1u << 16)) g.journal.push_back(call);
}

}  // namespace standin::d3d8::impl

namespace standin::detail {

// Moves the sink into the present code's DeliverToSink.
void SetPresentSink(PresentSink sink) { standin::d3d8::impl::DeliverToSink(std::move(sink)); }

}  // namespace standin::detail

namespace standin::d3d8 {

using impl::G;

void SetAdapterIdentity(const AdapterIdentity& identity) {
  std::lock_guard<std::mutex> lock(G().mu);
  G().cfg.identity = identity;
}

void SetDesktopMode(const D3DDISPLAYMODE& mode) {
  std::lock_guard<std::mutex> lock(G().mu);
  G().cfg.desktop = mode;
}

void SetDisplayModes(const std::vector<D3DDISPLAYMODE>& modes) {
  std::lock_guard<std::mutex> lock(G().mu);
  G().cfg.modes = modes;
}

void SetPow2TexturesOnly(bool on) {
  std::lock_guard<std::mutex> lock(G().mu);
  G().cfg.pow2_only = on;
}

void SetSquareTexturesOnly(bool on) {
  std::lock_guard<std::mutex> lock(G().mu);
  G().cfg.square_only = on;
}

void SetMaxTextureSize(UINT edge) {
  std::lock_guard<std::mutex> lock(G().mu);
  G().cfg.max_texture = edge;
}

void SetTextureFormats(const std::vector<D3DFORMAT>& formats) {
  std::lock_guard<std::mutex> lock(G().mu);
  G().cfg.texture_formats = formats;
}

void SetRenderTargetFormats(const std::vector<D3DFORMAT>& formats) {
  std::lock_guard<std::mutex> lock(G().mu);
  G().cfg.target_formats = formats;
}

// Stores a zero alignment as 1, so the stored alignment is always at least 1.
void SetPitchAlignment(UINT bytes) {
  std::lock_guard<std::mutex> lock(G().mu);
  G().cfg.pitch_alignment = bytes == 0 ? 1 : bytes;
}

// Replaces any failure already armed for op. A result of 0 selects the per-operation default in
// ShouldFail, and skip lets that many calls succeed first.
void FailNext(Op op, HRESULT result, unsigned skip) {
  std::lock_guard<std::mutex> lock(G().mu);
  G().failures[op] = {result, skip};
}

// Marks every device registered in G().devices as lost, under mu so the set cannot change during
// the walk.
void LoseDevice() {
  std::lock_guard<std::mutex> lock(G().mu);
  for (impl::Device* d : G().devices) d->SetLoss(impl::Device::Loss::Lost);
}

// Moves only lost devices to NotReset; devices that were never lost are left as they are.
void AllowReset() {
  std::lock_guard<std::mutex> lock(G().mu);
  for (impl::Device* d : G().devices)
    if (d->loss() == impl::Device::Loss::Lost) d->SetLoss(impl::Device::Loss::NotReset);
}

Image ReadSurface(IDirect3DSurface8* surface) {
  auto* s = dynamic_cast<impl::Surface*>(surface);
  if (!s) return {};
  return s->store().Read();
}

// Also returns an empty Image when level is past the texture's last mip level.
Image ReadTexture(IDirect3DTexture8* texture, UINT level) {
  auto* t = dynamic_cast<impl::Texture*>(texture);
  if (!t || level >= t->Levels()) return {};
  return t->Level(level)->store().Read();
}

// Reads only 16-bit depth surfaces; any other surface gives an empty vector. Each value takes its
// low byte first, so the bytes 0x34, 0x12 give 0x1234. The output is row-major with no pitch
// padding.
std::vector<uint16_t> ReadDepth(IDirect3DSurface8* surface) {
  auto* s = dynamic_cast<impl::Surface*>(surface);
  if (!s || s->store().bpp != 2 || !impl::IsDepthFormat(s->store().format)) return {};
  const impl::PixelStore& p = s->store();
  std::vector<uint16_t> out(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = p.Row(y);
    for (int x = 0; x < p.width; ++x)
      out[static_cast<size_t>(y) * p.width + x] = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
  }
  return out;
}

// Writes an 8-bit RGBA PNG, and returns false before opening any file when the image is empty.
// libpng reports errors by longjmp back to the setjmp. setjmp then returns non-zero, ok stays
// false, and the cleanup after the block still runs.
bool SavePng(const Image& image, const std::string& host_path) {
  if (image.width <= 0 || image.height <= 0) return false;
  FILE* f = std::fopen(host_path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Holds one reused row buffer of four bytes per pixel.
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 4);
  bool ok = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        // Image pixels are ARGB words, and PNG wants the bytes R, G, B, A. So 0x80FF4020 becomes
        // 0xFF, 0x40, 0x20, 0x80.
        uint32_t c = image.At(x, y);
        row[4 * x] = static_cast<uint8_t>(c >> 16);
        row[4 * x + 1] = static_cast<uint8_t>(c >> 8);
        row[4 * x + 2] = static_cast<uint8_t>(c);
        row[4 * x + 3] = static_cast<uint8_t>(c >> 24);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  // Passes null for whichever struct was never created.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // The file is closed on every path after a successful open, and a failed close also makes the
  // result false.
  return std::fclose(f) == 0 && ok;
}

PresentedFrame LastPresented() { return impl::LastFrame(); }

int PresentCount() {
  std::lock_guard<std::mutex> lock(G().mu);
  return G().presents;
}

std::vector<DrawCall> Journal() {
  std::lock_guard<std::mutex> lock(G().mu);
  return G().journal;
}

void ClearJournal() {
  std::lock_guard<std::mutex> lock(G().mu);
  G().journal.clear();
}

// An atomic store without mu, matching the unlocked read in RecordDraw.
void SetJournalEnabled(bool on) { G().journal_on = on; }

// Loads each counter separately, so the totals are not one atomic snapshot.
LiveObjects Live() {
  auto& g = G();
  auto get = [&](impl::LiveKind k) { return g.live[static_cast<int>(k)].load(); };
  LiveObjects l;
  l.direct3d = get(impl::LiveKind::Direct3D);
  l.devices = get(impl::LiveKind::Device);
  l.textures = get(impl::LiveKind::Texture);
  l.surfaces = get(impl::LiveKind::Surface);
  l.vertex_buffers = get(impl::LiveKind::VertexBuffer);
  l.index_buffers = get(impl::LiveKind::IndexBuffer);
  return l;
}

int InvalidCalls() {
  std::lock_guard<std::mutex> lock(G().mu);
  return G().invalid;
}

std::vector<std::string> InvalidCallLog() {
  std::lock_guard<std::mutex> lock(G().mu);
  return G().invalid_log;
}

void ClearInvalidCalls() {
  std::lock_guard<std::mutex> lock(G().mu);
  G().invalid = 0;
  G().invalid_log.clear();
}

void SetRasterEnabled(bool on) { G().raster = on; }
void SetFastPathsEnabled(bool on) { G().fast_paths = on; }

// The locked block resets the shared state and clears loss on every device. ForgetFrames runs
// after mu is released, and the atomic switches are turned back on last.
void Reset() {
  auto& g = G();
  {
    std::lock_guard<std::mutex> lock(g.mu);
    g.cfg = impl::DefaultConfig();
    g.failures.clear();
    for (impl::Device* d : g.devices) d->SetLoss(impl::Device::Loss::None);
    g.journal.clear();
    g.invalid = 0;
    g.invalid_log.clear();
  }
  impl::ForgetFrames();
  g.raster = true;
  g.fast_paths = true;
  g.journal_on = true;
}

}  // namespace standin::d3d8
