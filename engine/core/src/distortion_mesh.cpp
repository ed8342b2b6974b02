/*
 * Keeps a grid of cols × rows vertices, stored row by row, and draws it as one textured quad per
 * grid cell, so moving single nodes warps the image. SetTextureRect, reached through LoadImage,
 * sets the cell size and each node's texture coordinates, and lays every node out at its rest
 * position. Clear does the same layout while resetting colour and depth. Displacements are
 * measured from a node's rest position, the grid's top-left or its centre. Render copies the four
 * corners of each cell into the one shared Quad, which also carries the texture and blend mode.
 */
#include "sprocade/distortion_mesh.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "sprocade/engine_core.h"
#include "sprocade/resource_cache.h"

namespace KVSprocade {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kDefaultZ = 0.5f;
// Meshes are alpha-blended and write depth, unless SetBlendMode changes it.
constexpr int kMeshBlend = BlendAlphaBlend | BlendZWrite;
// The node array's bytes must fit a 32-bit size, as on the original target.
constexpr int64_t kMaxNodes = INT32_MAX / static_cast<int64_t>(sizeof(Vertex));

// a / b, or 0 when b is 0 (a single row or column, a texture of no size).
float Ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// The spacing between neighbouring nodes: a span of 256 over 5 nodes gives 64. A single node gives
// 0, so every node rests at the origin.
float CellSize(float span, int nodes) { return nodes > 1 ? span / static_cast<float>(nodes - 1) : 0.0f; }

}  // namespace

// Every node starts at the origin with depth 0.5, white and with zero texture coordinates, until
// SetTextureRect or Clear lays the grid out.
DistortionMesh::DistortionMesh(int cols, int rows) : quad_(std::make_unique<Quad>()) {
  // Paired with ReleaseEngineCore in the destructor; the copy constructor makes the same call, so
  // each mesh pairs its own create and release.
  CreateEngineCore(kEngineCoreVersion);
  quad_->blend = kMeshBlend;
  Allocate(cols, rows);
  for (int i = 0; i < rows_ * cols_; ++i) nodes_[i] = Vertex{0, 0, kDefaultZ, kWhite, 0, 0};
}

// The Quad must exist before operator= copies into it.
DistortionMesh::DistortionMesh(const DistortionMesh& other) : quad_(std::make_unique<Quad>()) {
  CreateEngineCore(kEngineCoreVersion);
  *this = other;
}

DistortionMesh& DistortionMesh::operator=(const DistortionMesh& other) {
  if (this == &other) return *this;
  // The node array follows the other grid's size.
  if (rows_ * cols_ != other.rows_ * other.cols_) {
    // The old array is dropped and the size zeroed first, so a failed Allocate leaves a 0 × 0 grid
    // rather than stale nodes under new dimensions.
    nodes_.reset();
    rows_ = cols_ = 0;
    Allocate(other.cols_, other.rows_);
  } else {
    // Equal node counts reuse the array: a 4 × 4 copy of a 2 × 8 grid keeps its 16 vertices and
    // only takes the new shape.
    rows_ = other.rows_;
    cols_ = other.cols_;
  }
  // Allocate leaves the grid empty when the memory cannot be had.
  if (rows_ == other.rows_ && cols_ == other.cols_ && rows_ * cols_ > 0)
    std::copy_n(other.nodes_.get(), rows_ * cols_, nodes_.get());
  *quad_ = *other.quad_;
  cell_width_ = other.cell_width_;
  cell_height_ = other.cell_height_;
  texture_rect_ = other.texture_rect_;
  return *this;
}

DistortionMesh::~DistortionMesh() { ReleaseEngineCore(); }

void DistortionMesh::Allocate(int cols, int rows) {
  // Rejects empty, negative or oversized grids without touching the current one.
  if (cols <= 0 || rows <= 0 || static_cast<int64_t>(cols) * rows > kMaxNodes) return;
  nodes_.reset(new (std::nothrow) Vertex[static_cast<size_t>(cols) * static_cast<size_t>(rows)]);
  // After a failed new, nodes_ is null while cols_ and rows_ keep their previous values.
  if (!nodes_) return;
  cols_ = cols;
  rows_ = rows;
}

// Out-of-range indices give nullptr, which every getter and setter checks. Row-major index: column
// 2 of row 1 in a 4-column grid is 1 × 4 + 2 = 6.
Vertex* DistortionMesh::Node(int col, int row) const {
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return nullptr;
  return &nodes_[static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col)];
}

Vector2 DistortionMesh::RestOffset(int col, int row) const {
  return Vector2(static_cast<float>(col) * cell_width_, static_cast<float>(row) * cell_height_);
}

// Half the grid's span: 5 columns of 64 give x = 128.
Vector2 DistortionMesh::CenterOffset() const {
  return Vector2(static_cast<float>(cols_ - 1) * cell_width_ * 0.5f,
                 static_cast<float>(rows_ - 1) * cell_height_ * 0.5f);
}

// Any displacement is lost, because x and y are put back to the rest position before change runs.
template <class Change>
void DistortionMesh::ForEachNodeAtRest(Change change) {
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_; ++col) {
      Vertex* v = Node(col, row);
      Vector2 rest = RestOffset(col, row);
      v->x = rest.x;
      v->y = rest.y;
      change(*v);
    }
  }
}

// ---- Texture ------------------------------------------------------------------------------

bool DistortionMesh::LoadImage(const char* name, Rect* rect) {
  // Only a null name fails; a name the cache cannot find still returns true, with texture 0 and a
  // 1 × 1 source.
  if (!name) return false;
  ResourceCache* cache = ResourceCache::Get();
  EngineCore* core = GetEngineCore();
  uint32_t texture = cache ? cache->getTexture(name) : 0;
  quad_->tex = texture;
  if (texture && core) {
    texture_rect_.SetRect(0, 0, static_cast<float>(core->Texture_GetWidth(texture, false)),
                          static_cast<float>(core->Texture_GetHeight(texture, false)));
  } else {
    // No texture to ask for its size: a 1 x 1 source.
    texture_rect_.x2 = texture_rect_.x1 + 1;
    texture_rect_.y2 = texture_rect_.y1 + 1;
  }
  if (rect) {
    // The rect is given as corners and is passed on as origin and size.
    SetTextureRect(rect->x1, rect->y1, rect->x2 - rect->x1, rect->y2 - rect->y1);
  } else {
    SetTextureRect(0, 0, texture_rect_.GetWidth(), texture_rect_.GetHeight());
  }
  return true;
}

void DistortionMesh::SetTexture(uint32_t texture) { quad_->tex = texture; }
uint32_t DistortionMesh::GetTexture() const { return quad_->tex; }
void DistortionMesh::SetBlendMode(int blend) { quad_->blend = blend; }
int DistortionMesh::GetBlendMode() const { return quad_->blend; }

// The divisor is the whole texture's size when a texture and core exist, and otherwise the rect's
// own size, which spans 0..1 across it. Example: 512-wide texture, x = 128, width 256, 5 columns:
// the cell is 64, and column 2 rests at 128, so tu = (128 + 128) / 512 = 0.5.
void DistortionMesh::SetTextureRect(float x, float y, float width, float height) {
  texture_rect_.SetRect(x, y, x + width, y + height);
  float div_w = width, div_h = height;
  EngineCore* core = GetEngineCore();
  if (quad_->tex && core) {
    div_w = static_cast<float>(core->Texture_GetWidth(quad_->tex, false));
    div_h = static_cast<float>(core->Texture_GetHeight(quad_->tex, false));
  }
  cell_width_ = CellSize(width, cols_);
  cell_height_ = CellSize(height, rows_);
  ForEachNodeAtRest([&](Vertex& v) {
    v.tu = Ratio(v.x + x, div_w);
    v.tv = Ratio(v.y + y, div_h);
  });
}

void DistortionMesh::GetTextureRect(float* x, float* y, float* width, float* height) const {
  if (x) *x = texture_rect_.x1;
  if (y) *y = texture_rect_.y1;
  if (width) *width = texture_rect_.GetWidth();
  if (height) *height = texture_rect_.GetHeight();
}

int DistortionMesh::GetRows() const { return rows_; }
int DistortionMesh::GetCols() const { return cols_; }

// ---- Nodes --------------------------------------------------------------------------------

void DistortionMesh::Clear(uint32_t color, float z) {
  // Positions are reset to rest as well.
  ForEachNodeAtRest([&](Vertex& v) {
    v.color = color;
    v.z = z;
  });
}

void DistortionMesh::SetZ(int col, int row, float z) {
  if (Vertex* v = Node(col, row)) v->z = z;
}

float DistortionMesh::GetZ(int col, int row) const {
  const Vertex* v = Node(col, row);
  return v ? v->z : 0.0f;
}

void DistortionMesh::SetColor(int col, int row, uint32_t color) {
  if (Vertex* v = Node(col, row)) v->color = color;
}

uint32_t DistortionMesh::GetColor(int col, int row) const {
  const Vertex* v = Node(col, row);
  return v ? v->color : 0;
}

// DispTopLeft, or any other value, leaves the origin at (0, 0), so dx and dy become the absolute
// position. With DispNode, dx = 3 on column 2 of 64-wide cells gives x = 131.
void DistortionMesh::SetDisplacement(int col, int row, float dx, float dy, int ref) {
  Vertex* v = Node(col, row);
  if (!v) return;
  Vector2 origin;
  if (ref == DispNode) origin = RestOffset(col, row);
  if (ref == DispCenter) origin = CenterOffset();
  v->x = dx + origin.x;
  v->y = dy + origin.y;
}

void DistortionMesh::GetDisplacement(int col, int row, float* dx, float* dy, int ref) const {
  const Vertex* v = Node(col, row);
  if (!v || !dx || !dy) return;
  Vector2 origin;
  switch (ref) {
    case DispNode: origin = RestOffset(col, row); break;
    case DispTopLeft: break;
    case DispCenter: origin = CenterOffset(); break;
    // An unknown reference leaves *dx and *dy unchanged, whereas SetDisplacement treats it as
    // top-left.
    default: return;
  }
  *dx = v->x - origin.x;
  *dy = v->y - origin.y;
}

// ---- Drawing ------------------------------------------------------------------------------

void DistortionMesh::Render(float x, float y) {
  EngineCore* core = GetEngineCore();
  if (!core) return;
  for (int row = 0; row + 1 < rows_; ++row) {
    for (int col = 0; col + 1 < cols_; ++col) {
      const Vertex* corners[4] = {Node(col, row), Node(col + 1, row), Node(col + 1, row + 1), Node(col, row + 1)};
      for (int i = 0; i < 4; ++i) {
        quad_->v[i] = *corners[i];
        // The offset goes into the copies only, so the stored nodes keep their grid-relative
        // positions.
        quad_->v[i].x += x;
        quad_->v[i].y += y;
      }
      core->Gfx_DrawQuad(quad_.get());
    }
  }
}

}  // namespace KVSprocade
