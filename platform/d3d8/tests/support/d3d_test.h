#pragma once
// Test support for the Direct3D 8 stand-in: a device fixture that draws the
// way the engine does, and encoders that make image files in memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "d3d8.h"
#include "d3dx8.h"
#include "standin/d3d8.h"

namespace d3dtest {

// The engine's vertex: position, diffuse colour, one texture coordinate set.
struct Vertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(sizeof(Vertex) == 24);

HWND TestWindow();

// A real window for frames to land in: a visible popup of w x h.
HWND CreateTestWindow(int w, int h);
// A windowed w x h back buffer with copy swaps for the window.
D3DPRESENT_PARAMETERS WindowedParams(HWND window, UINT w, UINT h, D3DFORMAT format = D3DFMT_X8R8G8B8);

// Four vertices (top-left, top-right, bottom-right, bottom-left) of a quad.
std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, uint32_t color, float u0 = 0, float v0 = 0,
                         float u1 = 1, float v1 = 1, float z = 0.5f);

// round(v / 255), the reference for every 8-bit product.
inline uint32_t Div255(uint32_t v) { return (v * 2 + 255) / 510; }
inline uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 255; }

// Every test starts from a reset stand-in with a Direct3D object and a
// windowed device; it must end with no live objects and no invalid calls.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the device: windowed w x h in the desktop format.
  void CreateDevice(UINT w, UINT h, bool depth = false);
  void ReleaseDevice();
  // Unsets and releases the engine's vertex and index buffers.
  void ReleaseEngineBuffers();
  // The states, buffers and projection the engine sets up.
  void EngineSetup(UINT w, UINT h);
  void SetProjection(UINT w, UINT h);
  // Draws quads (four vertices each) through the dynamic vertex buffer and
  // the quad index buffer, as the engine's batch does.
  void DrawQuads(const std::vector<Vertex>& v, IDirect3DBaseTexture8* texture = nullptr);
  void DrawTriangles(const std::vector<Vertex>& v, IDirect3DBaseTexture8* texture = nullptr);
  void DrawLines(const std::vector<Vertex>& v, IDirect3DBaseTexture8* texture = nullptr);
  void Clear(uint32_t color);
  IDirect3DTexture8* MakeTexture(int w, int h, const std::vector<uint32_t>& argb,
                                 D3DFORMAT format = D3DFMT_A8R8G8B8, D3DPOOL pool = D3DPOOL_MANAGED);
  standin::d3d8::Image Frame();
  // Invalid calls the test makes on purpose: checked and forgotten.
  void ExpectInvalid(int count, const std::string& fragment = "");

  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* dev_ = nullptr;
  IDirect3DVertexBuffer8* vb_ = nullptr;
  IDirect3DIndexBuffer8* ib_ = nullptr;
  D3DPRESENT_PARAMETERS pp_{};
};

// ---- Image files in memory ------------------------------------------------------------

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
  uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};
// A picture with every pixel different (alpha varies when with_alpha).
Picture Pattern(int w, int h, bool with_alpha);

// bits: 8 (palette of the picture's colours), 16 (X1R5G5B5), 24, 32 (with alpha
// through bit fields when with_alpha). top_down writes a negative height.
std::string EncodeBmp(const Picture& p, int bits, bool top_down = false, bool with_alpha = false);
// The same bitmap without its file header.
std::string EncodeDib(const Picture& p, int bits);
std::string EncodePpm(const Picture& p, bool ascii);
// bits 24 or 32; rle packs runs; top_down sets the origin bit.
std::string EncodeTga(const Picture& p, int bits, bool rle, bool top_down);
// The 18-byte header alone of such a file (true-colour, no identifier).
std::string TgaHeader(int width, int height, int bits, bool rle, bool top_down);
// Uncompressed DDS in the format (A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5,
// A1R5G5B5, A4R4G4B4), with `levels` mip levels made by halving.
std::string EncodeDds(const Picture& p, D3DFORMAT format, int levels = 1);
// A PNG of the picture in a colour type (PNG_COLOR_TYPE_*) with 8 or 16 bits
// per sample (8 for a palette), Adam7-interlaced when asked. Grey types store
// the green channel; a palette holds the picture's colours, with a tRNS
// chunk when any of them is not opaque.
std::string EncodePngAs(const Picture& p, int color_type, int bit_depth, bool interlaced);
std::string EncodePng(const Picture& p, bool with_alpha);
std::string EncodePalettePng(const Picture& p);
// A PNG of width x height (RGB, 8 bits) whose image data ends after its first
// `rows` rows (of the first pass, every eighth row, when interlaced): the
// signature and header (kPngHeaderBytes), those rows, the end chunk.
std::string PngWithRows(int width, int height, bool interlaced, int rows);
constexpr size_t kPngHeaderBytes = 33;
enum class JpegCoding { kBaseline, kProgressive, kArithmetic };
std::string EncodeJpeg(const Picture& p, int quality, JpegCoding coding = JpegCoding::kBaseline);
// The JPEG file with its frame header changed to claim width x height.
std::string JpegClaiming(std::string file, int width, int height);
// Decoded by libpng and libjpeg alone, as references; empty on failure.
Picture DecodePng(const std::string& file);
Picture DecodeJpeg(const std::string& file);

// The largest single allocation (malloc or new, any thread) made while one of
// these lives, in every configuration. Observed() says whether an allocation
// made while one lives is really seen (it is false only where neither a
// sanitizer's hooks nor the C library's malloc can be reached).
class LargestAllocation {
 public:
  LargestAllocation();
  ~LargestAllocation();
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;
  static bool Observed();
  size_t Bytes() const;
};

}  // namespace d3dtest
