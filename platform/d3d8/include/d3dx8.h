#pragma once
// D3DX 8: texture creation and loading from image files in memory, saving a
// surface as an image file, and the matrix helpers the system uses.

#include "d3d8.h"

#define D3DX_DEFAULT 0xFFFFFFFFu

#define D3DX_FILTER_NONE 1u
#define D3DX_FILTER_POINT 2u
#define D3DX_FILTER_LINEAR 3u
#define D3DX_FILTER_TRIANGLE 4u
#define D3DX_FILTER_BOX 5u
#define D3DX_FILTER_MIRROR_U (1u << 16)
#define D3DX_FILTER_MIRROR_V (2u << 16)
#define D3DX_FILTER_MIRROR (7u << 16)
#define D3DX_FILTER_DITHER (1u << 19)

#define _FACDD 0x876
#define MAKE_DDHRESULT(code) MAKE_HRESULT(1, _FACDD, code)
#define D3DXERR_CANNOTMODIFYINDEXBUFFER MAKE_DDHRESULT(2900)
#define D3DXERR_INVALIDMESH MAKE_DDHRESULT(2901)
#define D3DXERR_CANNOTATTRSORT MAKE_DDHRESULT(2902)
#define D3DXERR_SKINNINGNOTSUPPORTED MAKE_DDHRESULT(2903)
#define D3DXERR_TOOMANYINFLUENCES MAKE_DDHRESULT(2904)
#define D3DXERR_INVALIDDATA MAKE_DDHRESULT(2905)

// GDI palette entries pass through by pointer only.
struct tagPALETTEENTRY;
typedef struct tagPALETTEENTRY PALETTEENTRY;

typedef enum _D3DXIMAGE_FILEFORMAT : DWORD {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_PPM = 5,
  D3DXIFF_DIB = 6,
  D3DXIFF_FORCE_DWORD = 0x7fffffff
} D3DXIMAGE_FILEFORMAT;

typedef struct _D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
} D3DXIMAGE_INFO;

// ---- Matrices ----------------------------------------------------------------
struct D3DXMATRIX : public D3DMATRIX {
  D3DXMATRIX() = default;
  D3DXMATRIX(const D3DMATRIX& other) : D3DMATRIX(other) {}
  explicit D3DXMATRIX(const float* values) {
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = values[i];
  }
  D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
             float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44) {
    _11 = f11; _12 = f12; _13 = f13; _14 = f14;
    _21 = f21; _22 = f22; _23 = f23; _24 = f24;
    _31 = f31; _32 = f32; _33 = f33; _34 = f34;
    _41 = f41; _42 = f42; _43 = f43; _44 = f44;
  }

  float& operator()(UINT row, UINT col) { return m[row][col]; }
  float operator()(UINT row, UINT col) const { return m[row][col]; }
  operator float*() { return &_11; }
  operator const float*() const { return &_11; }

  D3DXMATRIX operator*(const D3DXMATRIX& right) const;
  D3DXMATRIX& operator*=(const D3DXMATRIX& right);
  bool operator==(const D3DXMATRIX& other) const;
  bool operator!=(const D3DXMATRIX& other) const { return !(*this == other); }
};
typedef D3DXMATRIX* LPD3DXMATRIX;

extern "C" {

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* out);
// out = m1 x m2 (row vectors: m1 applies first). out may alias either input.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
// Rotation about z by angle radians (x towards y).
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
// Left-handed orthographic projection of the box l..r, b..t, zn..zf to
// -1..1, -1..1, 0..1.
D3DXMATRIX* WINAPI D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                              float zf);

// ---- Textures ------------------------------------------------------------------
// An empty texture; D3DX_DEFAULT width or height means 256, 0 or D3DX_DEFAULT
// levels a whole chain. Sizes are rounded up to powers of two when the device
// requires them; D3DFMT_UNKNOWN means A8R8G8B8.
HRESULT WINAPI D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT mip_levels,
                                 DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture);

// A texture from an image file held in memory: BMP, DIB, PPM, TGA,
// uncompressed DDS, PNG or JPEG. D3DFMT_UNKNOWN asks for the file's own
// format (images whose format is no texture format, such as 24-bit RGB or
// palettes, become 32-bit). D3DX_DEFAULT sizes take the image's size.
HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size,
                                                   UINT width, UINT height, UINT mip_levels, DWORD usage,
                                                   D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                                   DWORD mip_filter, D3DCOLOR color_key,
                                                   D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                                   IDirect3DTexture8** texture);

HRESULT WINAPI D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                                 IDirect3DTexture8** texture);

// Reads the image information of a file in memory without creating anything.
HRESULT WINAPI D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// Writes a surface (or the rectangle of it) to a file. BMP only.
HRESULT WINAPI D3DXSaveSurfaceToFileA(const char* dest_file, D3DXIMAGE_FILEFORMAT format,
                                      IDirect3DSurface8* surface, const PALETTEENTRY* palette,
                                      const RECT* source_rect);

}  // extern "C"
