#pragma once
// Font: draws GBK text in the engine. Each character is drawn once by GDI
// (white on black) into a small bitmap of one glyph cell, copied into a
// cell of a 256 x 256 texture that serves as the glyph cache, and drawn as
// two textured triangles in the engine core's vertex batch. A single-byte
// character advances the pen by half a cell, a double-byte character by a
// whole cell; every character draws a whole cell from its left edge.
//
// A Font draws nothing until SetFont succeeds; a later SetFont rebuilds
// everything and forgets every cached glyph. When every cell is taken, the
// glyphs already queued in the batch are drawn first, then all cells are
// emptied at once.
//
// Ownership: the memory device context, the glyph bitmap selected into it
// and the glyph texture (registered in the core's texture table) are the
// font's own; a copy builds its own three. The GDI font handle stays the
// caller's and must outlive the font's use of it.
//
// User-interface thread only; nothing is locked.

#include <windows.h>

#include <d3d8.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "sprocade/export.h"

namespace KVSprocade {

namespace font_detail {

struct DcDeleter {
  void operator()(HDC dc) const;
};
struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const;
};
using UniqueDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// The glyph texture: made on the engine core's device and registered in
// the core's texture table, whose handle the batch takes. The holder keeps
// a reference of its own; at its end it gives back the table's entry too,
// while the table still maps the handle to this texture.
class GlyphTexture {
 public:
  GlyphTexture() = default;
  // size x size, one level, 16-bit A4R4G4B4, managed pool; empty when the
  // core, its device or the creation fails.
  static GlyphTexture Create(int size);
  GlyphTexture(GlyphTexture&& other) noexcept;
  GlyphTexture& operator=(GlyphTexture&& other) noexcept;
  GlyphTexture(const GlyphTexture&) = delete;
  GlyphTexture& operator=(const GlyphTexture&) = delete;
  ~GlyphTexture();

  IDirect3DTexture8* get() const { return texture_; }
  uint32_t handle() const { return handle_; }
  explicit operator bool() const { return texture_ != nullptr; }

 private:
  void reset();

  IDirect3DTexture8* texture_ = nullptr;
  uint32_t handle_ = 0;  // in the core's texture table
};

}  // namespace font_detail

class SPROCADE_API Font {
 public:
  // Nothing to draw with yet: cell size 12, texture size 256.
  Font();
  // The copy builds its own device context, bitmap and texture for the same
  // GDI font and takes over the cached glyphs.
  Font(const Font& other);
  Font& operator=(const Font& other);
  ~Font();

  // Builds the glyph cache for a GDI font: the cell is twice the black-box
  // width of 'A'. 1 on success; 0 when the cell would be under 1 pixel or
  // over the texture, or the bitmap or texture cannot be made, and then the
  // font draws nothing until a later SetFont succeeds.
  int SetFont(HFONT font);

  // Draws text with its top-left at (x, y) in colour (ARGB), scaled; '\n'
  // starts a new line at x. count limits the bytes drawn (-1: all); a
  // double-byte character the limit would split is not drawn. A lead byte
  // at the very end pairs with the terminating zero and ends the text.
  // Nothing is drawn outside a scene or before SetFont succeeds.
  void Render(const char* text, int x, int y, uint32_t colour, int count = -1, float scale = 1.0f);

  // Both cell size / 2.
  int GetFontWidth() const { return cell_size_ / 2; }
  int GetFontHeight() const { return cell_size_ / 2; }
  // The memory device context with the font selected (null before SetFont
  // succeeds).
  HDC GetDC() const { return dc_.get(); }

 protected:
  // Makes sure the glyph (first, second) is cached and gives its cell's
  // pixel position in the texture. Nothing before SetFont succeeds.
  void Char2Texture(char first, char second, int& x, int& y);

  // The slot holding the glyph code, caching it first when needed; -1 when
  // the font is not usable.
  int SlotOf(uint16_t code);
  int CellX(int slot) const { return (slot % cells_per_row_) * cell_size_; }
  int CellY(int slot) const { return (slot / cells_per_row_) * cell_size_; }
  bool IsUsable() const { return dc_ && texture_; }

 private:
  // Takes the next free slot for code, emptying every slot when none is free.
  int TakeSlot(uint16_t code);
  void EmptySlots();
  // Draws the glyph with GDI and writes its texels into the slot's cell.
  void RenderGlyph(uint16_t code, int slot);
  // Copies the other font's cached glyphs (texels and slots) into this one.
  void CopyGlyphs(const Font& other);
  // Lets go of the device context, bitmap, texture and slots.
  void Forget();
  void Swap(Font& other) noexcept;

  // Destroyed in reverse order: the device context goes before the bitmap
  // selected into it.
  font_detail::GlyphTexture texture_;
  font_detail::UniqueBitmap bitmap_;
  font_detail::UniqueDc dc_;
  uint32_t* bits_ = nullptr;  // the bitmap's pixels, top-down 32-bit cell x cell
  HFONT font_ = nullptr;      // the GDI font given to the last SetFont that succeeded
  int cells_per_row_ = 0;
  int cell_count_ = 0;
  int cell_size_ = 12;
  int texture_size_ = 256;
  std::vector<uint16_t> glyph_slots_;  // per slot: the glyph code, 0 when free
  std::vector<int16_t> slot_of_code_;  // per glyph code: its slot, -1 when not cached
  int next_slot_ = 0;                  // slots fill in order and empty all at once
};

}  // namespace KVSprocade
