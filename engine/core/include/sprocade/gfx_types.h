#pragma once
// The records of the core's vertex batch: Vertex, Triangle and Quad, the
// blend-mode bits and the primitive kinds. Sprites, meshes, particles and
// fonts fill these and hand them to the engine core.

#include <cstdint>

#include "sprocade/export.h"

// One vertex as the device reads it (position, diffuse colour, one texture
// coordinate set): 24 bytes.
struct Vertex {
  float x, y, z;   // screen pixels; z is the depth, 0 to 1
  uint32_t color;  // ARGB, alpha in the top byte
  float tu, tv;    // texture coordinates
};
static_assert(sizeof(Vertex) == 24, "Vertex is the device's vertex layout");

// Texture handles are 32-bit values from the core's texture table; 0 is none.
struct Triangle {
  Vertex v[3];
  uint32_t tex;
  int32_t blend;
};
static_assert(sizeof(Triangle) == 80, "Triangle keeps its record layout");

// Vertices top-left, top-right, bottom-right, bottom-left.
struct Quad {
  Vertex v[4];
  uint32_t tex;
  int32_t blend;
};
static_assert(sizeof(Quad) == 104, "Quad keeps its record layout");

// Blend-mode bits.
enum : int32_t {
  BlendColorAdd = 1,    // texture stage 0 adds the colours (clear: modulate)
  BlendAlphaBlend = 2,  // destination blend inverse source alpha (clear: one, additive)
  BlendZWrite = 4,      // depth writes on
  BlendDefault = BlendAlphaBlend,
};

// Primitive kinds: the number of vertices of one primitive.
enum : int32_t {
  PrimLines = 2,
  PrimTriangles = 3,
  PrimQuads = 4,
};
