// The general path of the span code: a chunk of a span at a time through
// the stages in order (depth, diffuse colour, texture sample, texture stage
// 0, alpha test, blend, depth write), for whatever the sprite path does not
// take.

#include <algorithm>
#include <cstring>

#include "format.h"
#include "pixel.h"
#include "raster.h"
#include "span.h"

namespace standin::d3d8::impl {

namespace {

using pixel::Div255;
using pixel::Mul8;
using pixel::PerChannel;
using spans::BlendPixel;
using spans::DepthInRange;
using spans::kChunk;
using spans::kZMax;
using spans::RowsAt;
#ifdef __SSE2__
using spans::BlendPixels;
#endif

// Rounds a 16.16 channel value to the nearest whole step and clamps it to 0..255; 0x7F8000 (127.5)
// gives (0x7F8000 + 0x8000) >> 16 = 128, and any negative value gives 0.
inline uint32_t ClampChannel(int32_t v) {
  v = (v + 0x8000) >> 16;
  return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

// Resolves integer texel coordinates through each axis's address mode; a negative result from
// pixel::Address on either axis means the border colour, which is returned without the level's
// alpha_or.
inline uint32_t Fetch(const LevelView& l, int64_t iu, int64_t iv, const RasterState& st) {
  int x = pixel::Address(iu, l.width, st.address_u);
  int y = pixel::Address(iv, l.height, st.address_v);
  if (x < 0 || y < 0) return st.border_color;
  return l.texels[static_cast<size_t>(y) * l.pitch + x] | l.alpha_or;
}

// Any blend through its factors, one channel at a time.
uint32_t BlendFactor(DWORD f, uint32_t sc, uint32_t dc, uint32_t sa, uint32_t da, bool alpha) {
  // Returns one channel's factor on a 0..255 scale. SRCALPHASAT is 255 on the alpha channel and
  // min(sa, 255 - da) on the others, and any factor not listed acts as ONE.
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return sc;
    case D3DBLEND_INVSRCCOLOR: return 255 - sc;
    case D3DBLEND_SRCALPHA: return sa;
    case D3DBLEND_INVSRCALPHA: return 255 - sa;
    case D3DBLEND_DESTALPHA: return da;
    case D3DBLEND_INVDESTALPHA: return 255 - da;
    case D3DBLEND_DESTCOLOR: return dc;
    case D3DBLEND_INVDESTCOLOR: return 255 - dc;
    case D3DBLEND_SRCALPHASAT: return alpha ? 255 : std::min(sa, 255 - da);
    default: return 255;
  }
}

// Works channel by channel from the low byte up to alpha at shift 24. Each product is at most 255
// * 255 = 65025, so an add sum at or over that saturates to 255; subtractions stop at 0, and MIN
// and MAX ignore the factors. Example with SRCALPHA/INVSRCALPHA: sc 200, sa 128, dc 100 gives p
// 25600, q 12700, so r = Div255(38300), about 150.
uint32_t BlendAny(uint32_t s, uint32_t d, const RasterState& st) {
  uint32_t sa = s >> 24, da = d >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
    bool alpha = shift == 24;
    uint32_t fs = BlendFactor(st.src_blend, sc, dc, sa, da, alpha);
    uint32_t fd = BlendFactor(st.dest_blend, sc, dc, sa, da, alpha);
    uint32_t p = sc * fs, q = dc * fd, r;
    switch (st.blend_op) {
      case D3DBLENDOP_SUBTRACT: r = p > q ? Div255(p - q) : 0; break;
      case D3DBLENDOP_REVSUBTRACT: r = q > p ? Div255(q - p) : 0; break;
      case D3DBLENDOP_MIN: r = std::min(sc, dc); break;
      case D3DBLENDOP_MAX: r = std::max(sc, dc); break;
      default: r = p + q >= 65025 ? 255 : Div255(p + q); break;
    }
    out |= r << shift;
  }
  return out;
}

#ifdef __SSE2__
// Four mask bytes (0 or 1) as all-ones or zero 32-bit lanes.
inline __m128i MaskLanes(const uint8_t* mask) {
  // Each mask byte is spread over its own 32-bit lane (1 becomes 0x01010101), and the
  // greater-than-zero compare turns that into all ones; a 0 byte stays zero.
  int32_t m;
  std::memcpy(&m, mask, 4);
  __m128i b = _mm_cvtsi32_si128(m);
  b = _mm_unpacklo_epi8(b, b);
  b = _mm_unpacklo_epi16(b, b);
  return _mm_cmpgt_epi32(b, _mm_setzero_si128());
}
#endif

// dst[k] = blend(src[k], dst[k]) where mask[k] is set.
template <BlendKind kBlend>
void BlendRun(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int n, uint32_t dest_alpha_or) {
  // The SSE2 loop blends all four lanes and then keeps the old target in lanes whose mask is
  // clear, so masked pixels are never changed; the scalar loop finishes the last zero to three.
  int k = 0;
#ifdef __SSE2__
  const __m128i alpha_or = _mm_set1_epi32(static_cast<int>(dest_alpha_or));
  for (; k + 4 <= n; k += 4) {
    __m128i d = pixel::sse2::Load(dst + k);
    __m128i out = BlendPixels<kBlend>(pixel::sse2::Load(src + k), d, alpha_or);
    pixel::sse2::Store(dst + k, pixel::sse2::Select(MaskLanes(mask + k), out, d));
  }
#endif
  for (; k < n; ++k)
    if (mask[k]) dst[k] = BlendPixel<kBlend>(src[k], dst[k], dest_alpha_or);
}

}  // namespace

// Scratch for one chunk of at most kChunk pixels; only the first n entries of each array are
// filled and read.
struct Rasterizer::Chunk {
  uint8_t mask[kChunk];  // pixels still drawn
  uint16_t z[kChunk];    // their depth
  uint32_t diffuse[kChunk];
  uint32_t tex[kChunk];
  // Texture stage 0's operands and results.
  uint32_t factor[kChunk];
  // Set once the texture factor has been copied into factor, so further reads in the same chunk
  // reuse it.
  bool factor_ready = false;
  // Four buffers handed out in turn by Argument; a fifth request reuses the first.
  uint32_t scratch[4][kChunk];
  int scratch_used = 0;
  uint32_t color_out[kChunk], alpha_out[kChunk], combined[kChunk];
};

// The stages run in a fixed order: each clears mask bytes of pixels it rejects, and later stages
// skip those pixels, so depth is written only for pixels that passed both the depth and the alpha
// test. Only mask's first n bytes are set here.
void Rasterizer::SpanChunk(int y, int x, int n, Span& s) {
  Chunk c;
  std::memset(c.mask, 1, static_cast<size_t>(n));
  bool z_write = DepthStage(y, x, n, s, c);
  DiffuseStage(n, s, c);
  TextureStage(n, s, c);
  const uint32_t* src = CombineStage(n, c);
  AlphaTestStage(n, src, c);
  BlendStage(y, x, n, src, c);
  if (z_write) DepthWrite(y, x, n, c);
}

// Returns whether DepthWrite must follow.
bool Rasterizer::DepthStage(int y, int x, int n, const Span& s, Chunk& c) const {
  uint16_t* zrow = st_.depth ? st_.depth + static_cast<size_t>(y) * st_.depth_pitch + x : nullptr;
  bool z_test = st_.z_test && zrow;
  // No depth is written while the test is off.
  bool z_write = st_.z_write && zrow && st_.z_test;
  // With the whole span in depth range and no test or write, every mask byte stays set and c.z is
  // left unfilled, since nothing reads it.
  if (DepthInRange(s.z, s.dz, n) && !z_test && !z_write) return false;
  int64_t z = s.z;
  for (int k = 0; k < n; ++k, z += s.dz) {
    // A pixel with depth outside 0..kZMax is dropped, whether or not the test is on.
    if (z < 0 || z > kZMax) {
      c.mask[k] = 0;
      c.z[k] = 0;
      continue;
    }
    // Rounds 16.16 depth to the nearest integer; the largest allowed z, kZMax, gives exactly
    // 65535, so the cast cannot overflow.
    c.z[k] = static_cast<uint16_t>((z + 0x8000) >> 16);
  }
  if (z_test) {
    for (int k = 0; k < n; ++k) c.mask[k] &= pixel::Compare(c.z[k], zrow[k], st_.z_func) ? 1 : 0;
  }
  return z_write;
}

void Rasterizer::DepthWrite(int y, int x, int n, const Chunk& c) const {
  // Reached only when DepthStage returned true, which requires a depth buffer.
  uint16_t* zrow = st_.depth + static_cast<size_t>(y) * st_.depth_pitch + x;
  for (int k = 0; k < n; ++k)
    if (c.mask[k]) zrow[k] = c.z[k];
}

// Gouraud colours round to the nearest step.
void Rasterizer::DiffuseStage(int n, const Span& s, Chunk& c) const {
  if (s.const_color) {
    std::fill_n(c.diffuse, n, s.color);
    return;
  }
  // Channels are 16.16 values stepped by s.dc per pixel; v[0] becomes the top byte and v[3] the
  // low byte.
  int32_t v[4] = {s.c[0], s.c[1], s.c[2], s.c[3]};
  for (int k = 0; k < n; ++k) {
    c.diffuse[k] =
        (ClampChannel(v[0]) << 24) | (ClampChannel(v[1]) << 16) | (ClampChannel(v[2]) << 8) | ClampChannel(v[3]);
    for (int i = 0; i < 4; ++i) v[i] += s.dc[i];
  }
}

// Texture stage 0's sample; white without a texture.
void Rasterizer::TextureStage(int n, const Span& s, Chunk& c) const {
  if (!need_texture_ || !level_) {
    // All ones, so modulating by it leaves the other operand unchanged.
    std::fill_n(c.tex, n, 0xFFFFFFFFu);
    return;
  }
  const LevelView& l = *level_;
  int64_t u = s.u, v = s.v;
  if (linear_) {
    // A span along one texture row reads the same two rows throughout, so RowsAt runs once;
    // otherwise it runs for every pixel.
    if (s.dv == 0) {
      pixel::BilinearRows rows = RowsAt(l, v, st_);
      for (int k = 0; k < n; ++k, u += s.du) c.tex[k] = pixel::Bilinear(rows, u);
    } else {
      for (int k = 0; k < n; ++k, u += s.du, v += s.dv) c.tex[k] = pixel::Bilinear(RowsAt(l, v, st_), u);
    }
    return;
  }
  // u and v change linearly, so checking both ends of the span bounds every pixel between them;
  // inside the level, texels are read directly with no address mode.
  int64_t u_last = u + s.du * (n - 1), v_last = v + s.dv * (n - 1);
  int64_t w = int64_t{l.width} << 16, h = int64_t{l.height} << 16;
  bool inside = std::min(u, u_last) >= 0 && std::max(u, u_last) < w && std::min(v, v_last) >= 0 &&
                std::max(v, v_last) < h;
  if (inside && s.dv == 0) {
    const uint32_t* row = l.texels + static_cast<size_t>(v >> 16) * l.pitch;
    for (int k = 0; k < n; ++k, u += s.du) c.tex[k] = row[u >> 16] | l.alpha_or;
  } else if (inside) {
    for (int k = 0; k < n; ++k, u += s.du, v += s.dv)
      c.tex[k] = l.texels[static_cast<size_t>(v >> 16) * l.pitch + (u >> 16)] | l.alpha_or;
  } else {
    // Any pixel may fall outside, so each goes through the address modes and may take the border
    // colour.
    for (int k = 0; k < n; ++k, u += s.du, v += s.dv) c.tex[k] = Fetch(l, u >> 16, v >> 16, st_);
  }
}

// Texture stage 0's colour and alpha operations; returns the source colour.
const uint32_t* Rasterizer::CombineStage(int n, Chunk& c) const {
  // A disabled colour operation makes the diffuse colour the source.
  if (st_.color_op == D3DTOP_DISABLE) return c.diffuse;
  // Identical colour and alpha operations give one result for all four channels, so one pass
  // serves both.
  if (st_.color_op == st_.alpha_op && st_.color_arg1 == st_.alpha_arg1 && st_.color_arg2 == st_.alpha_arg2)
    return Operation(st_.color_op, st_.color_arg1, st_.color_arg2, n, c, c.color_out);
  const uint32_t* rgb = Operation(st_.color_op, st_.color_arg1, st_.color_arg2, n, c, c.color_out);
  const uint32_t* alpha = st_.alpha_op == D3DTOP_DISABLE
                              ? c.diffuse
                              : Operation(st_.alpha_op, st_.alpha_arg1, st_.alpha_arg2, n, c, c.alpha_out);
  // Colour bytes from one result and the alpha byte from the other; the separate out buffers keep
  // the alpha operation from overwriting the colour result.
  for (int k = 0; k < n; ++k) c.combined[k] = (rgb[k] & 0x00FFFFFFu) | (alpha[k] & 0xFF000000u);
  return c.combined;
}

const uint32_t* Rasterizer::Argument(DWORD arg, int n, Chunk& c) const {
  const uint32_t* p;
  // Specular and temp both read as zero here, from a freshly cleared scratch buffer.
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE: p = c.tex; break;
    case D3DTA_TFACTOR:
      if (!c.factor_ready) {
        std::fill_n(c.factor, n, st_.texture_factor);
        c.factor_ready = true;
      }
      p = c.factor;
      break;
    case D3DTA_SPECULAR:
    case D3DTA_TEMP: {
      uint32_t* z = c.scratch[c.scratch_used++ & 3];
      std::fill_n(z, n, 0u);
      p = z;
      break;
    }
    default: p = c.diffuse; break;  // diffuse, current
  }
  // Modifiers are written to a new scratch buffer so the chunk's own arrays stay intact. Alpha
  // replicate comes first, then complement: 0x40123456 becomes 0x40404040 and then 0xBFBFBFBF.
  if (arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) {
    uint32_t* q = c.scratch[c.scratch_used++ & 3];
    for (int k = 0; k < n; ++k) {
      uint32_t v = p[k];
      if (arg & D3DTA_ALPHAREPLICATE) v = (v >> 24) * 0x01010101u;
      if (arg & D3DTA_COMPLEMENT) v = ~v;
      q[k] = v;
    }
    p = q;
  }
  return p;
}

namespace {

// Applies f to each pair of matching channels of x[k] and y[k].
template <class F>
const uint32_t* EachChannel(const uint32_t* x, const uint32_t* y, int n, uint32_t* out, F f) {
  for (int k = 0; k < n; ++k) out[k] = PerChannel(x[k], y[k], f);
  return out;
}

const uint32_t* ModulateRun(const uint32_t* x, const uint32_t* y, int n, uint32_t* out) {
  int k = 0;
#ifdef __SSE2__
  for (; k + 4 <= n; k += 4)
    pixel::sse2::Store(out + k, pixel::sse2::Modulate(pixel::sse2::Load(x + k), pixel::sse2::Load(y + k)));
#endif
  for (; k < n; ++k) out[k] = pixel::Modulate(x[k], y[k]);
  return out;
}

}  // namespace

// Both arguments are fetched before the switch. The select operations return an argument's own
// buffer rather than copying into out, so callers must use the returned pointer.
const uint32_t* Rasterizer::Operation(DWORD op, DWORD arg1, DWORD arg2, int n, Chunk& c, uint32_t* out) const {
  const uint32_t* x = Argument(arg1, n, c);
  const uint32_t* y = Argument(arg2, n, c);
  switch (op) {
    case D3DTOP_SELECTARG1: return x;
    case D3DTOP_SELECTARG2: return y;
    case D3DTOP_ADD:
      return EachChannel(x, y, n, out, [](uint32_t p, uint32_t q) { return std::min(255u, p + q); });
    case D3DTOP_MODULATE2X:
      return EachChannel(x, y, n, out, [](uint32_t p, uint32_t q) { return std::min(255u, Mul8(p, q) << 1); });
    case D3DTOP_MODULATE4X:
      return EachChannel(x, y, n, out, [](uint32_t p, uint32_t q) { return std::min(255u, Mul8(p, q) << 2); });
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X: {
      // ADDSIGNED gives p + q - 128 clamped; 2X doubles it first, so p 200, q 100 give 172, or 344
      // clamped to 255.
      int sh = op == D3DTOP_ADDSIGNED2X ? 1 : 0;
      return EachChannel(x, y, n, out, [sh](uint32_t p, uint32_t q) {
        int v = (static_cast<int>(p + q) - 128) * (1 << sh);
        return static_cast<uint32_t>(std::clamp(v, 0, 255));
      });
    }
    case D3DTOP_SUBTRACT:
      return EachChannel(x, y, n, out, [](uint32_t p, uint32_t q) { return p > q ? p - q : 0u; });
    case D3DTOP_ADDSMOOTH:
      return EachChannel(x, y, n, out, [](uint32_t p, uint32_t q) { return std::min(255u, p + q - Mul8(p, q)); });
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: {
      // The weight is the alpha of the texture, the texture factor or, for the diffuse and current
      // cases alike, the diffuse colour.
      const uint32_t* weights = op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM ? c.tex
                                : op == D3DTOP_BLENDFACTORALPHA                                    ? Argument(D3DTA_TFACTOR, n, c)
                                                                                                   : c.diffuse;
      bool pm = op == D3DTOP_BLENDTEXTUREALPHAPM;
      for (int k = 0; k < n; ++k) {
        uint32_t al = weights[k] >> 24;
        out[k] = PerChannel(x[k], y[k], [al, pm](uint32_t p, uint32_t q) {
          // The premultiplied form adds the second argument scaled by the inverse weight to the
          // first; the others mix p by al and q by 255 - al.
          return pm ? std::min(255u, p + Mul8(q, 255 - al)) : Div255(p * al + q * (255 - al));
        });
      }
      return out;
    }
    default:  // modulate and the operations this device does not offer
      return ModulateRun(x, y, n, out);
  }
}

void Rasterizer::AlphaTestStage(int n, const uint32_t* src, Chunk& c) const {
  if (!st_.alpha_test) return;
  // alpha_pass_ holds one entry per alpha value, indexed by the source's top byte.
  for (int k = 0; k < n; ++k) c.mask[k] &= alpha_pass_[src[k] >> 24] ? 1 : 0;
}

void Rasterizer::BlendStage(int y, int x, int n, const uint32_t* src, const Chunk& c) {
  uint8_t* row = st_.target + static_cast<size_t>(y) * st_.target_pitch;
  uint32_t* dst;
  // A 32-bit target is blended in place; any other format is decoded into convert_, which holds
  // kChunk pixels, and encoded back afterwards.
  if (target32_) {
    dst = reinterpret_cast<uint32_t*>(row) + x;
  } else {
    dst = convert_.data();
    DecodeRow(st_.target_format, row + static_cast<size_t>(x) * BytesPerPixel(st_.target_format), dst, n);
  }
  switch (blend_) {
    case BlendKind::Replace: BlendRun<BlendKind::Replace>(dst, src, c.mask, n, dest_alpha_or_); break;
    case BlendKind::SourceAlpha: BlendRun<BlendKind::SourceAlpha>(dst, src, c.mask, n, dest_alpha_or_); break;
    case BlendKind::Additive: BlendRun<BlendKind::Additive>(dst, src, c.mask, n, dest_alpha_or_); break;
    case BlendKind::Other:
      for (int k = 0; k < n; ++k)
        if (c.mask[k]) dst[k] = BlendAny(src[k], dst[k] | dest_alpha_or_, st_);
      break;
  }
  if (!target32_) {
    int bpp = BytesPerPixel(st_.target_format);
    uint8_t* p = row + static_cast<size_t>(x) * bpp;
    // Only pixels still in the mask are encoded, so rejected pixels keep their exact stored bytes.
    for (int k = 0; k < n; ++k)
      if (c.mask[k]) EncodePixel(st_.target_format, dst[k], p + k * bpp);
  }
}

}  // namespace standin::d3d8::impl
