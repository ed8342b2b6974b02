#pragma once
// Sprite: the engine's textured rectangle. One Quad that the sprite fills
// from a source rectangle of its texture, a hot spot, mirror flags and
// per-vertex colours and depths, and hands to the engine core each time it
// is drawn. Textures belong to the resource cache (or whoever made them);
// a sprite never frees one.
//
// Callers depend on the order of the virtual operations: keep it.

#include <cstdint>
#include <string>

#include "sprocade/export.h"
#include "sprocade/geometry.h"
#include "sprocade/gfx_types.h"

namespace KVSprocade {

class ParticleSystem;

class SPROCADE_API Sprite {
  // Draws every particle with DrawEx.
  friend class ParticleSystem;

 public:
  // Empty: no texture, every field zero, blend mode BlendAlphaBlend.
  Sprite();
  // Copies every field; the copy has a Quad of its own.
  Sprite(const Sprite& other);
  Sprite& operator=(const Sprite& other);
  virtual ~Sprite();

 protected:
  // At (x, y) with the hot spot there, at the source rectangle's size.
  virtual void Draw(float x, float y);
  // Scaled (vscale exactly 0: as hscale) and rotated (radians) about the
  // hot spot placed at (x, y).
  virtual void DrawEx(float x, float y, float rotation, float hscale, float vscale);

 public:
  // Corners given directly; the hot spot is not used.
  virtual void DrawStretch(float x1, float y1, float x2, float y2);
  virtual void Draw4V(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);

  // The grid forms cut the load rectangle into cols x rows cells, pick cell
  // (col, row), make it the source rectangle (it stays so) and draw it;
  // with cols or rows below 1 they draw nothing.
  // The cell (or, without wholeCell, an area of the destination's size at
  // the cell's top-left) stretched over dest.
  virtual void DrawSprite(const Rect& dest, int col, int cols, int row, int rows, bool wholeCell);
  virtual void DrawSprite(float x, float y, int col, int cols, int row, int rows);
  virtual void DrawSprite(float x, float y, float rotation, float hscale, float vscale, int col, int cols, int row,
                          int rows);
  // The source rectangle stretched over dest.
  virtual void DrawSprite(const Rect& dest, const Rect& source);
  // The source rectangle (nothing without one) drawn as DrawEx.
  virtual void DrawSprite(float x, float y, const Rect* source, float rotation, float hscale, float vscale);
  virtual void DrawSprite(float x, float y);
  // A cell centred across a span of that width (height) starting at 0.
  virtual void DrawSpriteCenterV(float spanWidth, float y, int col, int cols, int row, int rows);
  virtual void DrawSpriteCenterH(float x, float spanHeight, int col, int cols, int row, int rows);

  // Takes the texture of that name from the resource cache and sets up the
  // whole sprite on rect (default: the whole image). False only for an
  // empty name; IsNull tells whether a texture was had. The last argument
  // is not used.
  virtual bool LoadImage(const std::string& name, const Rect* rect = nullptr, uint32_t unused = 0);
  // A new source rectangle in texture pixels, keeping the mirroring; nothing
  // without a texture. The bool is not used.
  virtual void SetTextureRect(const Rect& rect, bool unused = false);
  virtual void SetTextureRect(float x, float y, float width, float height, bool unused = false);
  // Mirrors the texture coordinates; nothing without a texture.
  virtual void SetFlip(bool x, bool y);
  virtual void GetFlip(bool* x, bool* y) const;
  // Alpha 0..1 into the top byte of every vertex colour (clamped to 0..255).
  virtual void SetAlpha(const float& alpha);
  // Whether the texture pixel at (x, y) inside the load rectangle is not
  // fully transparent; true outside it and without a texture. Only 32-bit
  // ARGB textures have alpha: other formats count as opaque.
  virtual bool CheckAlpha(const float& x, const float& y);
  // vertex -1: all four; 0..3: that one; others: nothing (0 when read).
  virtual void SetColor(uint32_t color, int vertex = -1);
  virtual uint32_t GetColor(int vertex = 0) const;
  virtual void SetHotSpot(float x, float y);
  virtual void GetHotSpot(float& x, float& y);
  // The texture's size as created on the device.
  virtual float GetWidth();
  virtual float GetHeight();
  // The load rectangle.
  virtual float GetTexturePosX();
  virtual float GetTexturePosY();
  virtual float GetTextureWidth();
  virtual float GetTextureHeight();
  virtual Rect GetTextureRect();
  virtual bool IsNull() const;
  virtual void SetBlendMode(int blend);
  virtual int GetBlendMode() const;
  // A stored position; the drawing operations above take theirs as arguments.
  virtual void SetPosition(const Vector2& position);
  virtual void SetPosition(const float& x, const float& y);
  virtual const Vector2& GetPosition() const;

  // Another texture (0 allowed), keeping the source rectangle in pixels.
  void SetTexture(uint32_t texture);
  // The texture-sized box with the hot spot at (x, y).
  Rect* GetBoundingBox(float x, float y, Rect* out) const;
  // The box around the texture-sized rectangle scaled and rotated as DrawEx
  // would draw it.
  Rect* GetBoundingBoxEx(float x, float y, float rotation, float hscale, float vscale, Rect* out) const;
  float GetZ(int vertex = 0) const;
  void SetZ(float z, int vertex = -1);

 protected:
  bool HasTexture() const { return quad_ && quad_->tex != 0; }
  // Texture coordinates of the four vertices from the source rectangle.
  void MapSource();
  void DrawQuad();

  Quad* quad_;
  Size texture_size_;  // the divisor of every texture coordinate
  Vector2 source_pos_;
  Size source_size_;   // also the size the sprite is drawn at
  Vector2 load_pos_;
  Size load_size_;
  Vector2 hot_spot_;
  bool flip_x_;
  bool flip_y_;
  Vector2 position_;
};

}  // namespace KVSprocade
