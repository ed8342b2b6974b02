#pragma once
// Pixel formats of surfaces: sizes and conversion to and from 32-bit ARGB.

#include <cstdint>

#include "d3d8types.h"

namespace standin::d3d8::impl {

// Bytes per pixel of a surface format; 0 for formats surfaces cannot have.
int BytesPerPixel(D3DFORMAT format);
bool IsColorFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
bool HasAlpha(D3DFORMAT format);

// One row of n pixels to ARGB (formats without alpha give alpha 255; depth
// formats give grey levels of the depth's top byte).
void DecodeRow(D3DFORMAT format, const uint8_t* src, uint32_t* dst, int n);
// One row of n ARGB pixels into the format (rounded to the nearest level).
void EncodeRow(D3DFORMAT format, const uint32_t* src, uint8_t* dst, int n);

uint32_t DecodePixel(D3DFORMAT format, const uint8_t* src);

// Levels of a whole mip chain down to 1 x 1.
UINT FullMipChain(UINT width, UINT height);
void EncodePixel(D3DFORMAT format, uint32_t argb, uint8_t* dst);

}  // namespace standin::d3d8::impl
