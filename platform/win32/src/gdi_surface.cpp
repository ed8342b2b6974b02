// Pixel memory in the DIB layouts: 1, 4 and 8 bits with a colour table, 16
// bits (5-5-5 or bit fields such as 5-6-5), 24 bits, 32 bits.

#include <climits>
#include <cstring>
#include <new>

#include "gdi_internal.h"

namespace standin::gdi_impl {

namespace {

// Allocates and describes pixel memory in DIB layouts, and converts between stored pixels and
// 0x00RRGGBB colours. Allocate owns zero-filled storage, while View only describes the memory a
// BITMAPINFO points at; MakeDib takes its layout from View and then allocates. row0 and pitch let
// rows be stepped in image order whether they are stored top-down or bottom-up. ReadRow and
// WriteRow convert per depth, through colour masks at 16 and 32 bits and through the palette below
// that. Quantise puts a colour through the same rounding.
constexpr int kMaxEdge = 1 << 15;
constexpr size_t kMaxBytes = 0x7FFFFFFF;

struct Field {
  int shift = 0;
  int bits = 0;
};

// Finds the lowest run of set bits: 0x07E0 gives shift 5 and 6 bits. A zero mask gives 0 bits,
// which Expand and Pack treat as an absent channel.
Field FieldOf(uint32_t mask) {
  Field f;
  if (mask == 0) return f;
  while (!(mask & 1)) {
    mask >>= 1;
    ++f.shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++f.bits;
  }
  return f;
}

// A field wider than 8 bits keeps its colour in its top 8 bits (the bits
// below repeat them when packing).
uint32_t Expand(uint32_t v, const Field& f) {
  if (f.bits == 0) return 0;
  if (f.bits >= 8) return (v >> (f.shift + f.bits - 8)) & 0xFF;
  // Narrow fields scale to 0..255 with rounding: in 5 bits, 31 becomes 255 and 16 becomes (4080 +
  // 15) / 31 = 132.
  uint32_t max = (1u << f.bits) - 1;
  uint32_t c = (v >> f.shift) & max;
  return (c * 255 + max / 2) / max;
}

uint32_t Pack(uint32_t c8, const Field& f) {
  if (f.bits == 0) return 0;
  if (f.bits <= 8) {
    uint32_t max = (1u << f.bits) - 1;
    // Scaling down rounds too, so 255 packs to 31 in a 5-bit field.
    uint32_t c = f.bits == 8 ? c8 : (c8 * max + 127) / 255;
    return c << f.shift;
  }
  uint64_t c = 0;
  // Wider fields repeat the byte and keep its top bits. For 10 bits, 0xAB repeats to 0xABAB and
  // the shift by 6 leaves 0x2AE, whose top 8 bits Expand reads back as 0xAB.
  for (int filled = 0; filled < f.bits; filled += 8) c = (c << 8) | c8;
  c >>= (((f.bits + 7) / 8) * 8 - f.bits);
  return static_cast<uint32_t>(c << f.shift);
}

bool StandardMasks32(const Surface& s) {
  // With these masks, or without bit fields, a stored dword is already 0x00RRGGBB, so whole rows
  // can be copied.
  return !s.bitfields || (s.masks[0] == 0x00FF0000u && s.masks[1] == 0x0000FF00u && s.masks[2] == 0x000000FFu);
}

uint32_t FromMasked(uint32_t v, const uint32_t* masks) {
  return (Expand(v, FieldOf(masks[0])) << 16) | (Expand(v, FieldOf(masks[1])) << 8) | Expand(v, FieldOf(masks[2]));
}

uint32_t ToMasked(uint32_t argb, const uint32_t* masks) {
  return Pack((argb >> 16) & 0xFF, FieldOf(masks[0])) | Pack((argb >> 8) & 0xFF, FieldOf(masks[1])) |
         Pack(argb & 0xFF, FieldOf(masks[2]));
}

uint32_t FromQuad(const RGBQUAD& q) {
  return (static_cast<uint32_t>(q.rgbRed) << 16) | (static_cast<uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
}

std::shared_ptr<Surface> Allocate(int width, int height, int bpp, bool bottom_up) {
  if (width <= 0 || height <= 0 || width > kMaxEdge || height > kMaxEdge) return nullptr;
  // Rows are padded to whole 32-bit words: 3 pixels at 24 bits are 72 bits, rounded up to 12
  // bytes; 10 pixels at 1 bit take 4 bytes.
  size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  // The size of a bitmap's pixels is a LONG (bmWidthBytes x bmHeight) and
  // could never fit the address space of the system's 32-bit processes.
  if (stride * static_cast<size_t>(height) > kMaxBytes) return nullptr;
  auto s = std::make_shared<Surface>();
  s->width = width;
  s->height = height;
  s->bpp = bpp;
  s->stride = stride;
  try {
    s->storage.assign(s->stride * static_cast<size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  s->bottom_up = bottom_up;
  if (bottom_up) {
    // Image row 0 is stored last in a bottom-up layout and pitch is negative, so stepping by pitch
    // from row0 still walks the image top to bottom.
    s->row0 = s->storage.data() + s->stride * static_cast<size_t>(height - 1);
    s->pitch = -static_cast<ptrdiff_t>(s->stride);
  } else {
    s->row0 = s->storage.data();
    s->pitch = static_cast<ptrdiff_t>(s->stride);
  }
  return s;
}

}  // namespace

std::shared_ptr<Surface> Surface::Make32(int width, int height) { return Allocate(width, height, 32, false); }

std::shared_ptr<Surface> Surface::MakeMono(int width, int height) {
  auto s = Allocate(width, height, 1, false);
  if (s) s->ddb = true;
  if (s) s->palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  return s;
}

Surface Surface::View(const BITMAPINFO* info, UINT usage, void* bits, bool* ok) {
  *ok = false;
  Surface s;
  if (!info) return s;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // A negative height means top-down rows. A zero height or an edge beyond kMaxEdge is refused
  // with ok left false.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biWidth > kMaxEdge || h.biHeight == 0 ||
      h.biHeight < -kMaxEdge || h.biHeight > kMaxEdge) {
    return s;
  }
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return s;
  bool bitfields = h.biCompression == BI_BITFIELDS;
  // BI_RGB is accepted at every depth, BI_BITFIELDS only at 16 and 32 bits.
  if (h.biCompression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32))) return s;
  s.width = h.biWidth;
  s.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  s.bpp = bpp;
  s.stride = ((static_cast<size_t>(s.width) * bpp + 31) / 32) * 4;
  s.bottom_up = h.biHeight > 0;
  // bits may be null, as when MakeDib asks only for the layout; row0 is then null as well.
  auto* base = static_cast<uint8_t*>(bits);
  if (s.bottom_up) {
    s.row0 = base ? base + s.stride * static_cast<size_t>(s.height - 1) : nullptr;
    s.pitch = -static_cast<ptrdiff_t>(s.stride);
  } else {
    s.row0 = base;
    s.pitch = static_cast<ptrdiff_t>(s.stride);
  }
  // Masks and colours follow the 40 bytes of the header's first fields (in
  // larger headers the masks are part of it).
  const uint8_t* table = reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
  if (bitfields) {
    s.bitfields = true;
    for (int i = 0; i < 3; ++i) std::memcpy(&s.masks[i], table + 4 * i, 4);
  } else if (bpp == 16) {
    s.masks[0] = 0x7C00;
    s.masks[1] = 0x03E0;
    s.masks[2] = 0x001F;
  } else if (bpp == 32) {
    s.masks[0] = 0x00FF0000;
    s.masks[1] = 0x0000FF00;
    s.masks[2] = 0x000000FF;
  }
  if (bpp <= 8) {
    // A biClrUsed of zero means the full table for the depth, and larger counts are cut to it: 300
    // colours at 8 bits give 256 entries.
    size_t n = h.biClrUsed ? std::min<size_t>(h.biClrUsed, 1u << bpp) : (1u << bpp);
    s.palette.resize(n);
    if (usage == DIB_RGB_COLORS) {
      std::memcpy(s.palette.data(), table, n * sizeof(RGBQUAD));
    } else {
      // Indexes into the selected palette: a grey ramp stands in for it.
      for (size_t i = 0; i < n; ++i) {
        // With 4 entries the ramp is 0, 85, 170, 255.
        BYTE v = static_cast<BYTE>(i * 255 / (n > 1 ? n - 1 : 1));
        s.palette[i] = RGBQUAD{v, v, v, 0};
      }
    }
  }
  *ok = true;
  return s;
}

std::shared_ptr<Surface> Surface::MakeDib(const BITMAPINFO* info, UINT usage, bool* ok) {
  Surface layout = View(info, usage, nullptr, ok);
  if (!*ok) return nullptr;
  auto s = Allocate(layout.width, layout.height, layout.bpp, layout.bottom_up);
  if (!s) {
    *ok = false;
    return nullptr;
  }
  s->bitfields = layout.bitfields;
  std::memcpy(s->masks, layout.masks, sizeof(s->masks));
  s->palette = layout.palette;
  return s;
}

uint8_t Surface::NearestIndex(uint32_t argb) const {
  int best = 0;
  int best_d = INT_MAX;
  int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  for (size_t i = 0; i < palette.size(); ++i) {
    int dr = r - palette[i].rgbRed, dg = g - palette[i].rgbGreen, db = b - palette[i].rgbBlue;
    // Squared RGB distance. The strict comparison lets ties keep the lower index, and an empty
    // palette yields index 0.
    int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = static_cast<int>(i);
    }
  }
  return static_cast<uint8_t>(best);
}

uint32_t Surface::Get(int x, int y) const {
  uint32_t v;
  ReadRow(x, y, 1, &v);
  return v;
}

void Surface::Set(int x, int y, uint32_t argb) { WriteRow(x, y, 1, &argb); }

// Converts n pixels starting at (x, y) into 0x00RRGGBB values. x and n are not checked against the
// width here.
void Surface::ReadRow(int x, int y, int n, uint32_t* out) const {
  const uint8_t* row = Row(y);
  switch (bpp) {
    case 32:
      if (StandardMasks32(*this)) {
        std::memcpy(out, row + 4 * x, 4 * static_cast<size_t>(n));
        // Under standard bit fields the top byte belongs to no channel and is cleared.
        if (bitfields) {
          for (int i = 0; i < n; ++i) out[i] &= 0x00FFFFFFu;
        }
      } else {
        for (int i = 0; i < n; ++i) {
          uint32_t v;
          std::memcpy(&v, row + 4 * (x + i), 4);
          out[i] = FromMasked(v, masks);
        }
      }
      break;
    case 24:
      for (int i = 0; i < n; ++i) {
        const uint8_t* p = row + 3 * (x + i);
        out[i] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
      }
      break;
    case 16:
      for (int i = 0; i < n; ++i) {
        const uint8_t* p = row + 2 * (x + i);
        out[i] = FromMasked(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8), masks);
      }
      break;
    default: {
      for (int i = 0; i < n; ++i) {
        int px = x + i;
        size_t bit = static_cast<size_t>(px) * bpp;
        // Sub-byte pixels fill each byte from its high bits: at 4 bits, pixel 3 starts at bit 12,
        // which is byte 1 with shift 0, its low nibble. An index past the palette reads as black.
        int index = (row[bit / 8] >> (8 - bpp - static_cast<int>(bit % 8))) & ((1 << bpp) - 1);
        out[i] = static_cast<size_t>(index) < palette.size() ? FromQuad(palette[index]) : 0;
      }
      break;
    }
  }
}

void Surface::WriteRow(int x, int y, int n, const uint32_t* in) {
  uint8_t* row = Row(y);
  switch (bpp) {
    case 32:
      if (StandardMasks32(*this)) {
        std::memcpy(row + 4 * x, in, 4 * static_cast<size_t>(n));
      } else {
        for (int i = 0; i < n; ++i) {
          uint32_t v = ToMasked(in[i], masks);
          std::memcpy(row + 4 * (x + i), &v, 4);
        }
      }
      break;
    case 24:
      for (int i = 0; i < n; ++i) {
        uint8_t* p = row + 3 * (x + i);
        p[0] = static_cast<uint8_t>(in[i]);
        p[1] = static_cast<uint8_t>(in[i] >> 8);
        p[2] = static_cast<uint8_t>(in[i] >> 16);
      }
      break;
    case 16:
      for (int i = 0; i < n; ++i) {
        uint32_t v = ToMasked(in[i], masks);
        uint8_t* p = row + 2 * (x + i);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
      }
      break;
    default: {
      int mask = (1 << bpp) - 1;
      for (int i = 0; i < n; ++i) {
        size_t bit = static_cast<size_t>(x + i) * bpp;
        int shift = 8 - bpp - static_cast<int>(bit % 8);
        uint8_t& b = row[bit / 8];
        // Only this pixel's bits are replaced; the other pixels sharing the byte keep theirs.
        b = static_cast<uint8_t>((b & ~(mask << shift)) | ((NearestIndex(in[i]) & mask) << shift));
      }
      break;
    }
  }
}

// At 16 bits and with custom 32-bit masks the colour is packed and unpacked through the masks.
// Below 16 bits it becomes the nearest palette colour, or black when there is no palette.
uint32_t Surface::Quantise(uint32_t argb) const {
  switch (bpp) {
    case 32:
      return StandardMasks32(*this) ? Rgb(argb) : FromMasked(ToMasked(argb, masks), masks);
    case 24:
      return Rgb(argb);
    case 16:
      return FromMasked(ToMasked(argb, masks), masks);
    default:
      return palette.empty() ? 0 : FromQuad(palette[NearestIndex(argb)]);
  }
}

}  // namespace standin::gdi_impl
