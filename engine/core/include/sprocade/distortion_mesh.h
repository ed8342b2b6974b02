#pragma once
// DistortionMesh: a texture rectangle laid over a grid of cols x rows nodes
// whose screen offsets, colours and depths can be set one by one, drawn as
// (cols - 1) x (rows - 1) quads through the engine core. The mesh holds one
// core reference for its life and never frees its texture.
//
// A grid of no nodes (cols or rows of 0 or less, or more nodes than a 32-bit
// allocation holds) is empty: it draws nothing and every node operation does
// nothing. A single row or column has cells of size 0.
//
// Callers depend on the order of the virtual operations: keep it.

#include <cstdint>
#include <memory>

#include "sprocade/export.h"
#include "sprocade/geometry.h"
#include "sprocade/gfx_types.h"

namespace KVSprocade {

class SPROCADE_API DistortionMesh {
 public:
  // Displacement references.
  enum : int {
    DispNode = 0,     // from the node's rest position
    DispTopLeft = 1,  // from the mesh's top-left
    DispCenter = 2,   // from the mesh's centre
  };

  // Nodes at offset (0, 0), texture coordinates (0, 0), z 0.5, white; no
  // texture, blend mode BlendAlphaBlend | BlendZWrite.
  DistortionMesh(int cols, int rows);
  // Takes a core reference of its own; the copy has its own nodes and Quad.
  DistortionMesh(const DistortionMesh& other);
  DistortionMesh& operator=(const DistortionMesh& other);
  virtual ~DistortionMesh();

  // The texture of that name from the resource cache over rect (default:
  // the whole texture). False only for a null name.
  bool LoadImage(const char* name, Rect* rect = nullptr);
  // The handle only: the grid keeps its coordinates.
  void SetTexture(uint32_t texture);
  uint32_t GetTexture() const;
  void SetBlendMode(int blend);
  int GetBlendMode() const;
  // A new source rectangle in texture pixels: the grid is laid over it at
  // rest, keeping colours and depths.
  void SetTextureRect(float x, float y, float width, float height);
  void GetTextureRect(float* x, float* y, float* width, float* height) const;
  int GetRows() const;
  int GetCols() const;

  // Every node back at rest with the colour and depth; texture coordinates
  // stay.
  void Clear(uint32_t color = 0xFFFFFFFF, float z = 0.5f);
  // Nodes outside the grid: setters do nothing, getters give 0.
  void SetZ(int col, int row, float z);
  float GetZ(int col, int row) const;
  void SetColor(int col, int row, uint32_t color);
  uint32_t GetColor(int col, int row) const;
  // Other references act as DispTopLeft when setting and leave the outputs
  // untouched when getting.
  void SetDisplacement(int col, int row, float dx, float dy, int ref);
  void GetDisplacement(int col, int row, float* dx, float* dy, int ref) const;

  // One quad per cell, row by row, at (x, y) plus each node's offset.
  void Render(float x, float y);

 private:
  // Nothing for a grid that is empty or not at least 1 x 1.
  void Allocate(int cols, int rows);
  Vertex* Node(int col, int row) const;  // null outside the grid
  Vector2 RestOffset(int col, int row) const;
  Vector2 CenterOffset() const;
  // Puts every node at its rest offset, then applies change to it.
  template <class Change>
  void ForEachNodeAtRest(Change change);

  std::unique_ptr<Vertex[]> nodes_;  // rows x cols, row by row
  std::unique_ptr<Quad> quad_;       // scratch for drawing; holds texture and blend
  int rows_ = 0;
  int cols_ = 0;
  float cell_width_ = 0.0f;
  float cell_height_ = 0.0f;
  Rect texture_rect_;
};

}  // namespace KVSprocade
