// D3DX texture creation, loading from image files in memory, and saving
// surfaces as BMP files.

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "d3dx8.h"
#include "format.h"
#include "image.h"
#include "objects.h"

namespace standin::d3d8::impl {
namespace {

// Smallest power of two not below v: 0 and 1 both give 1, 300 gives 512.
UINT NextPow2(UINT v) {
  UINT p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Size rules of the device: powers of two, square, largest edge.
void FitSize(IDirect3DDevice8* device, UINT* w, UINT* h) {
  // If the caps query fails the size stays as given, and CreateTexture checks it later.
  D3DCAPS8 caps;
  if (FAILED(device->GetDeviceCaps(&caps))) return;
  // Rounding comes before squaring and clamping. Example: 300 x 100 with POW2 and SQUAREONLY
  // becomes 512 x 128, then 512 x 512, then 256 x 256 with a largest edge of 256.
  if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
    *w = NextPow2(*w);
    *h = NextPow2(*h);
  }
  if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) *w = *h = std::max(*w, *h);
  // A maximum of 0 leaves that edge unclamped.
  if (caps.MaxTextureWidth) *w = std::min<UINT>(*w, caps.MaxTextureWidth);
  if (caps.MaxTextureHeight) *h = std::min<UINT>(*h, caps.MaxTextureHeight);
}

// Formats a loaded image may keep when the caller passes D3DFMT_UNKNOWN; for any other file format
// the loader picks A8R8G8B8 or X8R8G8B8 from the image's alpha.
bool IsTextureFormat(D3DFORMAT f) {
  return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
         f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4 || f == D3DFMT_X4R4G4B4;
}

// ARGB pixels, rows top-down with no padding; carries the image from decoding through resizing and
// halving into each texture level.
struct Argb {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// The image fitted to w x h: copied to the top-left and padded with
// transparent black (no filter), point sampled, or bilinear.
Argb Fit(const DecodedImage& img, int w, int h, DWORD filter) {
  Argb out;
  out.width = w;
  out.height = h;
  out.pixels.assign(static_cast<size_t>(w) * h, 0);
  // Only the low 16 bits choose the filter, and the mirror and dither bits above them are ignored.
  // D3DX_DEFAULT has 0xFFFF there, so it matches neither NONE nor POINT and takes the bilinear
  // path, as LINEAR, TRIANGLE and BOX do.
  DWORD kind = filter & 0xFFFF;
  bool same = w == img.width && h == img.height;
  // Equal sizes need no resampling whatever the filter. With FILTER_NONE, a larger target keeps
  // the zero (transparent black) fill to the right and below, and a smaller one crops the bottom
  // and right.
  if (same || kind == D3DX_FILTER_NONE) {
    int cw = std::min(w, img.width), ch = std::min(h, img.height);
    for (int y = 0; y < ch; ++y)
      std::copy_n(&img.argb[static_cast<size_t>(y) * img.width], cw, &out.pixels[static_cast<size_t>(y) * w]);
    return out;
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t c;
      if (kind == D3DX_FILTER_POINT) {
        // Point sampling at pixel centres. Example: shrinking 4 to 2 wide, x = 0 reads source 1
        // and x = 1 reads source 3; the min keeps rounding at the last pixel inside the image.
        int sx = std::min(img.width - 1, static_cast<int>((x + 0.5) * img.width / w));
        int sy = std::min(img.height - 1, static_cast<int>((y + 0.5) * img.height / h));
        c = img.argb[static_cast<size_t>(sy) * img.width + sx];
      } else {
        // The target pixel centre is mapped to source coordinates, less 0.5 so that whole numbers
        // fall on source pixel centres. Example: enlarging 2 to 4, x = 0 gives fx = -0.25, x0 =
        // -1, ax = 0.75, and the clamped lookups both read source pixel 0.
        double fx = (x + 0.5) * img.width / w - 0.5, fy = (y + 0.5) * img.height / h - 0.5;
        int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        double ax = fx - x0, ay = fy - y0;
        auto at = [&](int sx, int sy) {
          sx = std::clamp(sx, 0, img.width - 1);
          sy = std::clamp(sy, 0, img.height - 1);
          return img.argb[static_cast<size_t>(sy) * img.width + sx];
        };
        uint32_t t[4] = {at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1)};
        c = 0;
        // Each 8-bit channel, alpha included, is weighted and rounded separately before it is
        // packed back.
        for (int s = 0; s < 32; s += 8) {
          double v = ((t[0] >> s) & 255) * (1 - ax) * (1 - ay) + ((t[1] >> s) & 255) * ax * (1 - ay) +
                     ((t[2] >> s) & 255) * (1 - ax) * ay + ((t[3] >> s) & 255) * ax * ay;
          c |= static_cast<uint32_t>(std::lround(v)) << s;
        }
      }
      out.pixels[static_cast<size_t>(y) * w + x] = c;
    }
  }
  return out;
}

// The next mip level: the average of each 2 x 2 block.
Argb HalfSize(const Argb& in, int w, int h) {
  Argb out;
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Indices are clamped so a level whose source has an odd or 1-pixel edge still finds four
      // samples; along a 1-pixel edge the same pixel counts twice.
      int x0 = std::min(in.width - 1, 2 * x), x1 = std::min(in.width - 1, 2 * x + 1);
      int y0 = std::min(in.height - 1, 2 * y), y1 = std::min(in.height - 1, 2 * y + 1);
      uint32_t t[4] = {in.pixels[static_cast<size_t>(y0) * in.width + x0], in.pixels[static_cast<size_t>(y0) * in.width + x1],
                       in.pixels[static_cast<size_t>(y1) * in.width + x0], in.pixels[static_cast<size_t>(y1) * in.width + x1]};
      uint32_t c = 0;
      // The +2 rounds the four-sample average to nearest: 1, 2, 2, 2 gives (7 + 2) / 4 = 2.
      for (int s = 0; s < 32; s += 8)
        c |= ((((t[0] >> s) & 255) + ((t[1] >> s) & 255) + ((t[2] >> s) & 255) + ((t[3] >> s) & 255) + 2) / 4) << s;
      out.pixels[static_cast<size_t>(y) * w + x] = c;
    }
  }
  return out;
}

void Store(Surface* level, const Argb& img) {
  PixelStore& s = level->store();
  s.WillChange();
  // The image is encoded into the level's own pixel format, and only the overlap of the two sizes
  // is written. WillChange comes before the rows are written and Touch after, the same order the
  // device uses for every store write.
  int w = std::min(s.width, img.width), h = std::min(s.height, img.height);
  for (int y = 0; y < h; ++y) EncodeRow(s.format, &img.pixels[static_cast<size_t>(y) * img.width], s.Row(y), w);
  level->Touch();
}

// A path as the system holds it (GBK, '\' separators) as a host path.
std::string HostPath(const char* path) {
  std::string in(path), out;
  // GBK bytes are converted to UTF-8; if no converter opens or the input is not valid GBK, the
  // bytes are used unchanged.
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    out = in;
  } else {
    // Four output bytes per input byte is more than the UTF-8 form of any GBK text needs, so one
    // iconv call converts everything; the unused tail is cut off afterwards.
    out.resize(in.size() * 4 + 4);
    char* src = in.data();
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) {
      out = in;
    } else {
      out.resize(out.size() - dst_left);
    }
    iconv_close(cd);
  }
  // Separators are replaced only after conversion, because a GBK trail byte may equal the
  // backslash byte and replacing earlier would break that character.
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Depth is always 1 and the type always a texture; MipLevels and Format describe the file, not any
// texture made from it.
void FillInfo(const DecodedImage& img, D3DXIMAGE_INFO* info) {
  info->Width = static_cast<UINT>(img.width);
  info->Height = static_cast<UINT>(img.height);
  info->Depth = 1;
  info->MipLevels = img.mip_levels;
  info->Format = img.file_format;
  info->ResourceType = D3DRTYPE_TEXTURE;
  info->ImageFileFormat = img.file_type;
}

// Little-endian writes, the byte order of BMP header fields.
void Put16(std::string& b, uint32_t v) {
  b.push_back(static_cast<char>(v & 255));
  b.push_back(static_cast<char>((v >> 8) & 255));
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace
}  // namespace standin::d3d8::impl

using namespace standin::d3d8::impl;
using standin::d3d8::Op;

extern "C" {

HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT mip_levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) {
  // The output is cleared after the argument check, so every later failure leaves *texture null.
  if (!device || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  HRESULT hr;
  // An injected failure returns before any default is applied or the device is called.
  if (ShouldFail(Op::D3DXCreateTexture, &hr)) return hr;
  // 0 and D3DX_DEFAULT both mean 256, which FitSize may still shrink, for example to 128 when the
  // largest texture edge is 128.
  if (width == D3DX_DEFAULT || width == 0) width = 256;
  if (height == D3DX_DEFAULT || height == 0) height = 256;
  FitSize(device, &width, &height);
  if (format == D3DFMT_UNKNOWN) format = D3DFMT_A8R8G8B8;
  UINT full = FullMipChain(width, height);
  // Too many levels is not an error here: the count is cut to the full chain, whereas
  // Device::CreateTexture rejects it.
  if (mip_levels == D3DX_DEFAULT || mip_levels == 0 || mip_levels > full) mip_levels = full;
  return device->CreateTexture(width, height, mip_levels, usage, format, pool, texture);
}

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
  if (!data || size == 0 || !info) return D3DERR_INVALIDCALL;
  DecodedImage img;
  std::string error;
  // Every decode failure becomes D3DXERR_INVALIDDATA; the error text is dropped.
  if (!DecodeImage(static_cast<const uint8_t*>(data), size, true, &img, &error)) return D3DXERR_INVALIDDATA;
  FillInfo(img, info);
  return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mip_levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mip_filter, D3DCOLOR color_key,
                                            D3DXIMAGE_INFO* info, PALETTEENTRY*, IDirect3DTexture8** texture) {
  (void)mip_filter;
  // mip_filter is ignored: later levels are always 2 x 2 averages.
  if (!device || !data || size == 0 || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  HRESULT hr;
  if (ShouldFail(Op::D3DXLoadTexture, &hr)) return hr;
  DecodedImage img;
  std::string error;
  if (!DecodeImage(static_cast<const uint8_t*>(data), size, false, &img, &error)) return D3DXERR_INVALIDDATA;

  // A default size takes the image's own, then FitSize applies. Example: a 300 x 200 image on a
  // POW2 device gets a 512 x 256 texture, which is resampled to fill it, or copied to the top-left
  // under FILTER_NONE.
  if (width == D3DX_DEFAULT || width == 0) width = static_cast<UINT>(img.width);
  if (height == D3DX_DEFAULT || height == 0) height = static_cast<UINT>(img.height);
  FitSize(device, &width, &height);
  // An explicit format is used as given and checked by CreateTexture; only UNKNOWN looks at the
  // file.
  if (format == D3DFMT_UNKNOWN) {
    format = img.file_format;
    if (!IsTextureFormat(format)) format = img.has_alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  }
  UINT full = FullMipChain(width, height);
  if (mip_levels == D3DX_DEFAULT || mip_levels == 0 || mip_levels > full) mip_levels = full;

  IDirect3DTexture8* created = nullptr;
  hr = device->CreateTexture(width, height, mip_levels, usage, format, pool, &created);
  if (FAILED(hr)) return hr;
  // Only this implementation's textures can be filled, so any other object is released and the
  // call rejected.
  auto* tex = dynamic_cast<Texture*>(created);
  if (!tex) {
    created->Release();
    return D3DERR_INVALIDCALL;
  }

  // Pixels stored as they are when nothing changes them.
  bool raw = img.file_type == D3DXIFF_DDS && format == img.file_format && color_key == 0 &&
             static_cast<int>(width) == img.width && static_cast<int>(height) == img.height;
  // The colour key must match all 32 bits, alpha included, and matching pixels become 0
  // (transparent black). This happens before resizing, so filtered edges blend towards
  // transparency. A key of 0 means no key.
  if (color_key != 0) {
    for (uint32_t& c : img.argb)
      if (c == color_key) c = 0;
  }
  // Level 0 is fitted once. Each further level halves the level before it, not the original, so
  // the filter acts on level 0 only.
  Argb level = Fit(img, static_cast<int>(width), static_cast<int>(height), filter);
  for (size_t i = 0; i < tex->Levels(); ++i) {
    Surface* s = tex->Level(i);
    if (i > 0) level = HalfSize(level, s->store().width, s->store().height);
    // Raw DDS data is copied only for levels the file contains; any further levels come from
    // halving.
    if (raw && i < img.raw_levels.size()) {
      PixelStore& p = s->store();
      p.WillChange();
      // Decoded DDS level data is read as packed rows of width times bytes per pixel, with no file
      // padding.
      size_t row = static_cast<size_t>(p.width) * p.bpp;
      for (int y = 0; y < p.height; ++y) std::memcpy(p.Row(y), img.raw_levels[i].data() + row * y, row);
      s->Touch();
    } else {
      Store(s, level);
    }
  }
  // info is filled only on success, and it describes the file, not the texture created.
  if (info) FillInfo(img, info);
  *texture = created;
  return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                          IDirect3DTexture8** texture) {
  // Defaults: image size, full mip chain, the file's format, managed pool, bilinear filtering
  // (D3DX_DEFAULT), no colour key.
  return D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                             D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                             nullptr, nullptr, texture);
}

HRESULT D3DXSaveSurfaceToFileA(const char* dest_file, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface8* surface,
                               const PALETTEENTRY*, const RECT* source_rect) {
  // The cast turns null and foreign surfaces into null; BMP is the only format written.
  auto* s = dynamic_cast<Surface*>(surface);
  if (!dest_file || !*dest_file || !s || format != D3DXIFF_BMP) return D3DERR_INVALIDCALL;
  HRESULT hr;
  if (ShouldFail(Op::D3DXSaveSurface, &hr)) return hr;
  // The surface is read as ARGB whatever its format, and the 24-bit output drops alpha.
  standin::d3d8::Image img = s->store().Read();
  // RECT right and bottom are exclusive; a source rectangle must be non-empty and lie inside the
  // surface.
  RECT r = {0, 0, img.width, img.height};
  if (source_rect) {
    r = *source_rect;
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > img.width ||
        r.bottom > img.height)
      return D3DERR_INVALIDCALL;
  }
  uint32_t w = static_cast<uint32_t>(r.right - r.left), h = static_cast<uint32_t>(r.bottom - r.top);
  // Each BMP row is padded to four bytes: width 5 gives 15 bytes of pixels, stored in 16.
  uint32_t stride = (w * 3 + 3) / 4 * 4;
  std::string b;
  // A 14-byte file header and a 40-byte info header put the pixels at offset 54. Then come: header
  // size, width, positive height (rows stored bottom-up), one plane, 24 bits, no compression,
  // image size, two resolution fields and two zero palette counts.
  b += "BM";
  Put32(b, 54 + stride * h);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, stride * h);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (uint32_t y = 0; y < h; ++y) {
    // Bottom-up storage: the first row written is the rectangle's last row.
    LONG sy = r.bottom - 1 - static_cast<LONG>(y);
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t c = img.At(r.left + static_cast<int>(x), sy);
      // Pixel bytes are blue, green, red, taken from the low bytes of the ARGB value.
      b.push_back(static_cast<char>(c & 255));
      b.push_back(static_cast<char>((c >> 8) & 255));
      b.push_back(static_cast<char>((c >> 16) & 255));
    }
    b.append(stride - w * 3, '\0');
  }
  // The file is opened only after the whole image is built. A failed open, short write or failed
  // close each give D3DERR_INVALIDCALL.
  std::string path = HostPath(dest_file);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return D3DERR_INVALIDCALL;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

}  // extern "C"
