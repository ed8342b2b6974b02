/*
 * Holds one textured Quad per sprite and fills its four vertices, in the order top-left,
 * top-right, bottom-right, bottom-left, before the engine core draws it. LoadImage or SetTexture
 * sets the texture and its pixel size. SetTextureRect picks the source rectangle, which MapSource
 * turns into texture coordinates, and SetFlip mirrors those coordinates by swapping them between
 * vertices. Each Draw method writes only vertex positions, so colours, depths, blend mode and
 * coordinates set earlier carry over from one draw to the next. The grid DrawSprite forms cut the
 * load rectangle into cells and set the source rectangle before drawing.
 */
#include "sprocade/sprite.h"

#include <algorithm>
#include <cmath>

#include "sprocade/color.h"
#include "sprocade/engine_core.h"
#include "sprocade/resource_cache.h"

namespace KVSprocade {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kDefaultZ = 0.5f;

// a / b, or 0 for a texture of no size (a handle the core does not know).
float Ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

void SetCoords(Vertex& v, float tu, float tv) {
  v.tu = tu;
  v.tv = tv;
}

void SwapCoords(Vertex& a, Vertex& b) {
  std::swap(a.tu, b.tu);
  std::swap(a.tv, b.tv);
}

// Texture coordinates from pixel edges divided by the texture size.
void MapPixels(Quad& q, const Size& texture, float left, float top, float right, float bottom) {
  // Example: a texture 64 wide and a left edge of 16 pixels give tu 0.25; vertex 0 takes (left,
  // top) and the others follow clockwise.
  float l = Ratio(left, texture.width), t = Ratio(top, texture.height);
  float r = Ratio(right, texture.width), b = Ratio(bottom, texture.height);
  SetCoords(q.v[0], l, t);
  SetCoords(q.v[1], r, t);
  SetCoords(q.v[2], r, b);
  SetCoords(q.v[3], l, b);
}

void SetPositions(Quad& q, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  q.v[0].x = x0, q.v[0].y = y0;
  q.v[1].x = x1, q.v[1].y = y1;
  q.v[2].x = x2, q.v[2].y = y2;
  q.v[3].x = x3, q.v[3].y = y3;
}

// Corner offsets from the hot spot, scaled: (left, top) and (right, bottom).
struct Corners {
  float x1, y1, x2, y2;
};

// Example: hot spot (4, 4), size 8 x 8 and scale 2 give (-8, -8) and (8, 8), so the hot spot lands
// on the draw position whatever the scale.
Corners Offsets(const Vector2& hot, const Size& size, float hscale, float vscale) {
  return {-hot.x * hscale, -hot.y * vscale, (size.width - hot.x) * hscale, (size.height - hot.y) * vscale};
}

// The four corners placed at (x, y), rotated by rotation unless it is 0:
// top-left, top-right, bottom-right, bottom-left.
void PlaceCorners(const Corners& c, float x, float y, float rotation, Vector2 out[4]) {
  const float tx[4] = {c.x1, c.x2, c.x2, c.x1};
  const float ty[4] = {c.y1, c.y1, c.y2, c.y2};
  if (rotation == 0.0f) {
    for (int i = 0; i < 4; ++i) out[i] = Vector2(x + tx[i], y + ty[i]);
    return;
  }
  float cs = std::cos(rotation), sn = std::sin(rotation);
  // Rotation about (x, y), angle in radians: corner (-8, -8) at (40, 30) turned by pi/2 (cos about
  // 0, sin 1) lands near (48, 22).
  for (int i = 0; i < 4; ++i) out[i] = Vector2(x + tx[i] * cs - ty[i] * sn, y + tx[i] * sn + ty[i] * cs);
}

}  // namespace

// The sprite owns this Quad alone until the destructor deletes it.
Sprite::Sprite()
    : quad_(new Quad{}), flip_x_(false), flip_y_(false) {
  quad_->blend = BlendDefault;
}

// Copies the Quad itself, not the pointer, so two sprites never share one Quad or delete it twice.
Sprite::Sprite(const Sprite& other)
    : quad_(new Quad(*other.quad_)),
      texture_size_(other.texture_size_),
      source_pos_(other.source_pos_),
      source_size_(other.source_size_),
      load_pos_(other.load_pos_),
      load_size_(other.load_size_),
      hot_spot_(other.hot_spot_),
      flip_x_(other.flip_x_),
      flip_y_(other.flip_y_),
      position_(other.position_) {}

// Copies into the Quad this sprite already owns; nothing is allocated.
Sprite& Sprite::operator=(const Sprite& other) {
  *quad_ = *other.quad_;
  texture_size_ = other.texture_size_;
  source_pos_ = other.source_pos_;
  source_size_ = other.source_size_;
  load_pos_ = other.load_pos_;
  load_size_ = other.load_size_;
  hot_spot_ = other.hot_spot_;
  flip_x_ = other.flip_x_;
  flip_y_ = other.flip_y_;
  position_ = other.position_;
  return *this;
}

Sprite::~Sprite() { delete quad_; }

// Writes unmirrored coordinates, so any flip applied before is undone until SetFlip runs again.
void Sprite::MapSource() {
  MapPixels(*quad_, texture_size_, source_pos_.x, source_pos_.y, source_pos_.x + source_size_.width,
            source_pos_.y + source_size_.height);
}

void Sprite::DrawQuad() {
  // With no engine core, the draw is dropped without notice.
  if (EngineCore* core = GetEngineCore()) core->Gfx_DrawQuad(quad_);
}

// ---- Drawing --------------------------------------------------------------------------------

void Sprite::Draw(float x, float y) {
  if (!HasTexture()) return;
  // Draws at 1:1 at the source rectangle's size, with the hot spot on (x, y): hot (4, 4) and
  // source 8 x 8 at (40, 30) span 36..44 by 26..34.
  float left = x - hot_spot_.x, top = y - hot_spot_.y;
  float right = left + source_size_.width, bottom = top + source_size_.height;
  SetPositions(*quad_, left, top, right, top, right, bottom, left, bottom);
  DrawQuad();
}

void Sprite::DrawEx(float x, float y, float rotation, float hscale, float vscale) {
  if (!HasTexture()) return;
  // A vertical scale of 0 means uniform scaling by hscale.
  if (vscale == 0.0f) vscale = hscale;
  Vector2 p[4];
  PlaceCorners(Offsets(hot_spot_, source_size_, hscale, vscale), x, y, rotation, p);
  SetPositions(*quad_, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
  DrawQuad();
}

void Sprite::DrawStretch(float x1, float y1, float x2, float y2) {
  if (!HasTexture()) return;
  // The current source rectangle is stretched over the box from (x1, y1) to (x2, y2).
  SetPositions(*quad_, x1, y1, x2, y1, x2, y2, x1, y2);
  DrawQuad();
}

void Sprite::Draw4V(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  if (!HasTexture()) return;
  SetPositions(*quad_, x0, y0, x1, y1, x2, y2, x3, y3);
  DrawQuad();
}

void Sprite::DrawSprite(const Rect& dest, int col, int cols, int row, int rows, bool wholeCell) {
  if (!HasTexture() || cols <= 0 || rows <= 0) return;
  // Cells divide the load rectangle, not the current source, and are not truncated here: load 64 x
  // 32 with 4 columns and 2 rows gives 16 x 16 cells, and column 1, row 1 starts 16, 16 past the
  // load position.
  float cell_w = load_size_.width / static_cast<float>(cols);
  float cell_h = load_size_.height / static_cast<float>(rows);
  float left = static_cast<float>(col) * cell_w + load_pos_.x;
  float top = static_cast<float>(row) * cell_h + load_pos_.y;
  // A whole cell is stretched to dest; otherwise a dest-sized piece starting at the cell's corner
  // is shown at 1:1, which may reach past the cell.
  if (wholeCell) {
    SetTextureRect(left, top, cell_w, cell_h);
  } else {
    SetTextureRect(left, top, dest.GetWidth(), dest.GetHeight());
  }
  DrawStretch(dest.x1, dest.y1, dest.x2, dest.y2);
}

void Sprite::DrawSprite(float x, float y, int col, int cols, int row, int rows) {
  if (!HasTexture() || cols <= 0 || rows <= 0) return;
  // Truncated to whole pixels: a load width of 100 over 3 columns gives 33-pixel cells.
  float cell_w = std::trunc(load_size_.width / static_cast<float>(cols));
  float cell_h = std::trunc(load_size_.height / static_cast<float>(rows));
  float left = static_cast<float>(col) * cell_w + load_pos_.x;
  float top = static_cast<float>(row) * cell_h + load_pos_.y;
  Rect source(left, top, left + cell_w, top + cell_h);
  // Rotation 0 and scale 1 (DrawEx turns vscale 0 into 1), with the hot spot applied.
  DrawSprite(x, y, &source, 0.0f, 1.0f, 0.0f);
}

void Sprite::DrawSprite(float x, float y, float rotation, float hscale, float vscale, int col, int cols, int row,
                        int rows) {
  if (!HasTexture() || cols <= 0 || rows <= 0) return;
  float cell_w = std::trunc(load_size_.width / static_cast<float>(cols));
  float cell_h = std::trunc(load_size_.height / static_cast<float>(rows));
  // Cell corners are truncated too, so a load position of 10.5 starts cells on pixel 10.
  float left = std::trunc(static_cast<float>(col) * cell_w + load_pos_.x);
  float top = std::trunc(static_cast<float>(row) * cell_h + load_pos_.y);
  SetTextureRect(left, top, cell_w, cell_h);
  DrawEx(x, y, rotation, hscale, vscale);
}

void Sprite::DrawSprite(const Rect& dest, const Rect& source) {
  if (!HasTexture()) return;
  SetTextureRect(source);
  DrawStretch(dest.x1, dest.y1, dest.x2, dest.y2);
}

void Sprite::DrawSprite(float x, float y, const Rect* source, float rotation, float hscale, float vscale) {
  // A null source draws nothing and leaves the source rectangle as it was.
  if (!HasTexture() || !source) return;
  SetTextureRect(*source);
  DrawEx(x, y, rotation, hscale, vscale);
}

void Sprite::DrawSprite(float x, float y) {
  if (!HasTexture()) return;
  Draw(x, y);
}

void Sprite::DrawSpriteCenterV(float spanWidth, float y, int col, int cols, int row, int rows) {
  if (!HasTexture() || cols <= 0 || rows <= 0) return;
  // x = (spanWidth - cell width) / 2, using the untruncated cell width: span 320 and a load width
  // of 128 over 4 columns give x 144.
  DrawSprite((spanWidth - load_size_.width / static_cast<float>(cols)) * 0.5f, y, col, cols, row, rows);
}

void Sprite::DrawSpriteCenterH(float x, float spanHeight, int col, int cols, int row, int rows) {
  if (!HasTexture() || cols <= 0 || rows <= 0) return;
  // The same centring on y: span 240 and a load height of 64 over 2 rows give y 104.
  DrawSprite(x, (spanHeight - load_size_.height / static_cast<float>(rows)) * 0.5f, col, cols, row, rows);
}

// ---- Texture and source rectangle --------------------------------------------------------

bool Sprite::LoadImage(const std::string& name, const Rect* rect, uint32_t) {
  // Only an empty name fails; a name with no texture still returns true, with tex 0.
  if (name.empty()) return false;
  ResourceCache* cache = ResourceCache::Get();
  EngineCore* core = GetEngineCore();
  uint32_t texture = cache ? cache->getTexture(name) : 0;
  quad_->tex = texture;
  if (texture && core) {
    // The full texture size (false) is the divisor for coordinates; a missing texture or core
    // falls back to 1 x 1, which makes coordinates equal the pixel edges.
    texture_size_ = Size(static_cast<float>(core->Texture_GetWidth(texture, false)),
                         static_cast<float>(core->Texture_GetHeight(texture, false)));
  } else {
    texture_size_ = Size(1, 1);
  }
  if (rect) {
    // A given rectangle becomes both the current source and the load rectangle that the grid draws
    // divide.
    source_pos_ = load_pos_ = Vector2(rect->x1, rect->y1);
    source_size_ = load_size_ = Size(rect->x2 - rect->x1, rect->y2 - rect->y1);
  } else {
    // The image's own size: a texture may have been padded beyond it.
    source_pos_ = load_pos_ = Vector2(0, 0);
    float w = 0, h = 0;
    if (texture && core) {
      w = static_cast<float>(core->Texture_GetWidth(texture, true));
      h = static_cast<float>(core->Texture_GetHeight(texture, true));
    }
    source_size_ = load_size_ = Size(w, h);
  }
  MapSource();
  // Every vertex gets depth 0.5 and opaque white, discarding colours, alpha and depths set before
  // the load.
  for (Vertex& v : quad_->v) {
    v.z = kDefaultZ;
    v.color = kWhite;
  }
  quad_->blend = BlendDefault;
  return true;
}

void Sprite::SetTextureRect(const Rect& rect, bool) {
  // Corners to position and size: Rect(16, 0, 32, 8) becomes position 16, 0 with size 16 x 8.
  SetTextureRect(rect.x1, rect.y1, rect.x2 - rect.x1, rect.y2 - rect.y1);
}

void Sprite::SetTextureRect(float x, float y, float width, float height, bool) {
  // Without a texture, the source rectangle is left unchanged.
  if (!HasTexture()) return;
  // Only the source changes; the load rectangle keeps what LoadImage set.
  source_pos_ = Vector2(x, y);
  source_size_ = Size(width, height);
  MapSource();
  // The fresh coordinates are unmirrored: mirror them again as they were.
  bool fx = flip_x_, fy = flip_y_;
  flip_x_ = flip_y_ = false;
  SetFlip(fx, fy);
}

void Sprite::SetFlip(bool x, bool y) {
  if (!HasTexture()) return;
  // Mirroring swaps coordinates, not positions: left and right within each row for x, top and
  // bottom within each column for y. A flag toggles only when the request differs, so repeating a
  // call changes nothing.
  if (x != flip_x_) {
    SwapCoords(quad_->v[0], quad_->v[1]);
    SwapCoords(quad_->v[3], quad_->v[2]);
    flip_x_ = !flip_x_;
  }
  if (y != flip_y_) {
    SwapCoords(quad_->v[0], quad_->v[3]);
    SwapCoords(quad_->v[1], quad_->v[2]);
    flip_y_ = !flip_y_;
  }
}

void Sprite::GetFlip(bool* x, bool* y) const {
  // Either pointer may be null to skip that value.
  if (x) *x = flip_x_;
  if (y) *y = flip_y_;
}

void Sprite::SetTexture(uint32_t texture) {
  quad_->tex = texture;
  Size size(1, 1);
  // Texture 0 uses 1 x 1 as LoadImage does; a texture with no core gives 0 x 0, which maps every
  // coordinate to 0.
  if (texture) {
    EngineCore* core = GetEngineCore();
    size = core ? Size(static_cast<float>(core->Texture_GetWidth(texture, false)),
                       static_cast<float>(core->Texture_GetHeight(texture, false)))
                : Size(0, 0);
  }
  if (size == texture_size_) return;
  // The current coordinates back to pixels with the old size, then to the
  // new size.
  float left = quad_->v[0].tu * texture_size_.width, top = quad_->v[0].tv * texture_size_.height;
  float right = quad_->v[2].tu * texture_size_.width, bottom = quad_->v[2].tv * texture_size_.height;
  texture_size_ = size;
  MapPixels(*quad_, texture_size_, left, top, right, bottom);
}

// ---- Alpha test ----------------------------------------------------------------------------

bool Sprite::CheckAlpha(const float& x, const float& y) {
  // True counts as a hit. No texture, a point outside the load rectangle (in texture pixels) or a
  // format without a readable alpha byte all return true. A texture or level that cannot be read
  // returns false.
  if (!HasTexture()) return true;
  if (x < load_pos_.x || load_pos_.x + load_size_.width < x || y < load_pos_.y ||
      load_pos_.y + load_size_.height < y)
    return true;
  EngineCore* core = GetEngineCore();
  IDirect3DTexture8* texture = core ? core->Texture_Get(quad_->tex) : nullptr;
  D3DSURFACE_DESC desc;
  if (!texture || FAILED(texture->GetLevelDesc(0, &desc))) return false;
  // Only 32-bit ARGB keeps alpha in the fourth byte of a pixel.
  if (desc.Format != D3DFMT_A8R8G8B8) return true;
  // The pixel must lie in the level: a point on the load rectangle's far
  // edge, or a rectangle reaching past the texture, has none.
  if (!(x >= 0.0f && y >= 0.0f && x < static_cast<float>(desc.Width) && y < static_cast<float>(desc.Height)))
    return false;
  // Truncation picks the pixel under the point, so 7.9 lies in pixel 7; only that one-pixel
  // rectangle is locked.
  LONG px = static_cast<LONG>(x), py = static_cast<LONG>(y);
  RECT pixel = {px, py, px + 1, py + 1};
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, &pixel, D3DLOCK_NOSYSLOCK))) return false;
  // Read before UnlockRect, since pBits points into the level only while it is locked.
  uint8_t alpha = static_cast<const uint8_t*>(locked.pBits)[3];
  texture->UnlockRect(0);
  return alpha != 0;
}

// ---- Colours, depths and plain values ----------------------------------------------------

void Sprite::SetAlpha(const float& alpha) {
  // Only the top byte changes: colour 0xFF336699 with an alpha byte of 0x80 becomes 0x80336699.
  uint32_t a = static_cast<uint32_t>(ColorComponentToByte(alpha)) << 24;
  for (Vertex& v : quad_->v) v.color = (v.color & 0x00FFFFFFu) | a;
}

void Sprite::SetColor(uint32_t color, int vertex) {
  // -1 sets all four vertices; any other index outside 0..3 is ignored.
  if (vertex == -1) {
    for (Vertex& v : quad_->v) v.color = color;
  } else if (vertex >= 0 && vertex < 4) {
    quad_->v[vertex].color = color;
  }
}

// Out-of-range indices, -1 included, read as 0.
uint32_t Sprite::GetColor(int vertex) const { return vertex >= 0 && vertex < 4 ? quad_->v[vertex].color : 0; }

void Sprite::SetZ(float z, int vertex) {
  if (vertex == -1) {
    for (Vertex& v : quad_->v) v.z = z;
  } else if (vertex >= 0 && vertex < 4) {
    quad_->v[vertex].z = z;
  }
}

float Sprite::GetZ(int vertex) const { return vertex >= 0 && vertex < 4 ? quad_->v[vertex].z : 0.0f; }

void Sprite::SetHotSpot(float x, float y) { hot_spot_ = Vector2(x, y); }

void Sprite::GetHotSpot(float& x, float& y) {
  x = hot_spot_.x;
  y = hot_spot_.y;
}

// Width and height of the whole texture as loaded, not of the image or the source rectangle.
float Sprite::GetWidth() { return texture_size_.width; }
float Sprite::GetHeight() { return texture_size_.height; }
// These read the load rectangle, which SetTextureRect and the grid draws leave unchanged.
float Sprite::GetTexturePosX() { return load_pos_.x; }
float Sprite::GetTexturePosY() { return load_pos_.y; }
float Sprite::GetTextureWidth() { return load_size_.width; }
float Sprite::GetTextureHeight() { return load_size_.height; }

// The load rectangle in corner form, not the current source.
Rect Sprite::GetTextureRect() {
  return Rect(load_pos_.x, load_pos_.y, load_pos_.x + load_size_.width, load_pos_.y + load_size_.height);
}

bool Sprite::IsNull() const { return !HasTexture(); }

void Sprite::SetBlendMode(int blend) { quad_->blend = blend; }
int Sprite::GetBlendMode() const { return quad_->blend; }

void Sprite::SetPosition(const Vector2& position) { SetPosition(position.x, position.y); }

// Only stored: none of the drawing methods here read position_.
void Sprite::SetPosition(const float& x, const float& y) { position_ = Vector2(x, y); }

const Vector2& Sprite::GetPosition() const { return position_; }

// ---- Bounding boxes ------------------------------------------------------------------------

Rect* Sprite::GetBoundingBox(float x, float y, Rect* out) const {
  if (!out) return nullptr;
  // Spans the whole texture size from the hot spot, unrotated: hot (4, 4) and texture 8 x 8 at
  // (10, 10) give (6, 6) to (14, 14).
  float left = x - hot_spot_.x, top = y - hot_spot_.y;
  out->SetRect(left, top, left + texture_size_.width, top + texture_size_.height);
  return out;
}

Rect* Sprite::GetBoundingBoxEx(float x, float y, float rotation, float hscale, float vscale, Rect* out) const {
  if (!out) return nullptr;
  Vector2 p[4];
  // The same corners as DrawEx, but from the texture size, and vscale is used as given rather than
  // replaced by hscale when it is 0.
  PlaceCorners(Offsets(hot_spot_, texture_size_, hscale, vscale), x, y, rotation, p);
  // Grown from the first corner: a box that is still a line or a point
  // must not be taken for empty and thrown away.
  out->SetRect(p[0].x, p[0].y, p[0].x, p[0].y);
  for (int i = 1; i < 4; ++i) {
    out->x1 = std::min(out->x1, p[i].x);
    out->y1 = std::min(out->y1, p[i].y);
    out->x2 = std::max(out->x2, p[i].x);
    out->y2 = std::max(out->y2, p[i].y);
  }
  return out;
}

}  // namespace KVSprocade
