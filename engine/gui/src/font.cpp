// Font: the glyph cache and drawing text into the core's batch.

#include "sprocade/font.h"

#include <cstring>
#include <utility>

#include "sprocade/engine_core.h"

namespace KVSprocade {

namespace {

constexpr size_t kGlyphCodes = 0x10000;  // first byte low, second byte high
constexpr float kGlyphDepth = 0.9f;

// Twice the black-box width of 'A', truncated before doubling; 0 when it
// cannot be measured or is not a sensible number.
int CellSizeOf(HDC dc) {
  ABCFLOAT abc{};
  if (!GetCharABCWidthsFloatA(dc, 'A', 'A', &abc)) return 0;
  const float b = abc.abcfB;
  if (!(b >= 1.0f && b <= 65536.0f)) return 0;
  return 2 * static_cast<int>(b);
}

// A top-down 32-bit DIB section of cell x cell pixels on the context.
HBITMAP CreateCellBitmap(HDC dc, int cell, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = cell;
  info.bmiHeader.biHeight = -cell;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// The texel of a white-on-black glyph pixel: the top four bits of its blue
// channel as alpha over white.
uint16_t TexelOf(uint32_t pixel) {
  const uint16_t v = static_cast<uint16_t>((pixel >> 4) & 0xF);
  return v ? static_cast<uint16_t>((v << 12) | 0x0FFF) : 0;
}

}  // namespace

// ---- Life ----------------------------------------------------------------------------------------

Font::Font() = default;

Font::Font(const Font& other) : cell_size_(other.cell_size_), texture_size_(other.texture_size_) {
  if (other.IsUsable() && SetFont(other.font_)) CopyGlyphs(other);
}

Font& Font::operator=(const Font& other) {
  if (this != &other) {
    Font copy(other);
    Swap(copy);
  }
  return *this;
}

Font::~Font() = default;

void Font::Swap(Font& other) noexcept {
  std::swap(texture_, other.texture_);
  std::swap(bitmap_, other.bitmap_);
  std::swap(dc_, other.dc_);
  std::swap(bits_, other.bits_);
  std::swap(font_, other.font_);
  std::swap(cells_per_row_, other.cells_per_row_);
  std::swap(cell_count_, other.cell_count_);
  std::swap(cell_size_, other.cell_size_);
  std::swap(texture_size_, other.texture_size_);
  std::swap(glyph_slots_, other.glyph_slots_);
  std::swap(slot_of_code_, other.slot_of_code_);
  std::swap(next_slot_, other.next_slot_);
}

void Font::Forget() {
  dc_.reset();  // before the bitmap selected into it
  bitmap_.reset();
  texture_ = font_detail::GlyphTexture();
  bits_ = nullptr;
  font_ = nullptr;
  glyph_slots_.clear();
  slot_of_code_.clear();
  next_slot_ = 0;
}

int Font::SetFont(HFONT font) {
  Forget();
  // Declared before the context, so that a failure deletes the context (and
  // so deselects the bitmap) first.
  font_detail::UniqueBitmap bitmap;
  font_detail::UniqueDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return 0;
  SetTextColor(dc.get(), RGB(255, 255, 255));
  SetBkColor(dc.get(), RGB(0, 0, 0));
  SetTextAlign(dc.get(), 0);
  SelectObject(dc.get(), font);

  const int cell = CellSizeOf(dc.get());
  if (cell < 1 || cell > texture_size_) return 0;
  cell_size_ = cell;
  void* bits = nullptr;
  bitmap.reset(CreateCellBitmap(dc.get(), cell, &bits));
  if (!bitmap || !bits) return 0;
  SelectObject(dc.get(), bitmap.get());
  font_detail::GlyphTexture texture = font_detail::GlyphTexture::Create(texture_size_);
  if (!texture) return 0;

  texture_ = std::move(texture);
  bitmap_ = std::move(bitmap);
  dc_ = std::move(dc);
  bits_ = static_cast<uint32_t*>(bits);
  font_ = font;
  cells_per_row_ = texture_size_ / cell;
  cell_count_ = cells_per_row_ * cells_per_row_;
  glyph_slots_.assign(static_cast<size_t>(cell_count_), 0);
  slot_of_code_.assign(kGlyphCodes, -1);
  next_slot_ = 0;
  return 1;
}

// ---- Glyph cache -------------------------------------------------------------------------------

void Font::Char2Texture(char first, char second, int& x, int& y) {
  const uint16_t code =
      static_cast<uint16_t>(static_cast<unsigned char>(first) | static_cast<unsigned char>(second) << 8);
  const int slot = SlotOf(code);
  if (slot < 0) return;
  x = CellX(slot);
  y = CellY(slot);
}

int Font::SlotOf(uint16_t code) {
  if (!IsUsable()) return -1;
  const int cached = slot_of_code_[code];
  if (cached >= 0) return cached;
  const int slot = TakeSlot(code);
  RenderGlyph(code, slot);
  return slot;
}

int Font::TakeSlot(uint16_t code) {
  if (next_slot_ >= cell_count_) {
    // Glyphs queued in the batch still point at these cells: draw them
    // before any cell is reused.
    if (EngineCore* core = GetEngineCore()) core->Gfx_FlushBatch(false);
    EmptySlots();
  }
  const int slot = next_slot_++;
  glyph_slots_[static_cast<size_t>(slot)] = code;
  slot_of_code_[code] = static_cast<int16_t>(slot);
  return slot;
}

void Font::EmptySlots() {
  for (int slot = 0; slot < next_slot_; ++slot) {
    uint16_t& code = glyph_slots_[static_cast<size_t>(slot)];
    slot_of_code_[code] = -1;
    code = 0;
  }
  next_slot_ = 0;
}

void Font::RenderGlyph(uint16_t code, int slot) {
  HDC dc = dc_.get();
  const RECT cell{0, 0, cell_size_, cell_size_};
  FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const char bytes[2] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  TextOutA(dc, 0, 0, bytes, (code & 0x80) ? 2 : 1);

  // A failed lock leaves the cell as it was.
  D3DLOCKED_RECT locked{};
  if (FAILED(texture_.get()->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK))) return;
  BYTE* row = static_cast<BYTE*>(locked.pBits) + static_cast<ptrdiff_t>(locked.Pitch) * CellY(slot) +
              static_cast<ptrdiff_t>(CellX(slot)) * sizeof(uint16_t);
  const uint32_t* pixel = bits_;
  for (int y = 0; y < cell_size_; ++y, row += locked.Pitch) {
    uint16_t* texel = reinterpret_cast<uint16_t*>(row);
    for (int x = 0; x < cell_size_; ++x) texel[x] = TexelOf(*pixel++);
  }
  texture_.get()->UnlockRect(0);
}

void Font::CopyGlyphs(const Font& other) {
  if (cell_size_ != other.cell_size_ || texture_size_ != other.texture_size_) return;
  D3DLOCKED_RECT from{}, to{};
  if (FAILED(other.texture_.get()->LockRect(0, &from, nullptr, D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK))) return;
  if (SUCCEEDED(texture_.get()->LockRect(0, &to, nullptr, D3DLOCK_NOSYSLOCK))) {
    const size_t row_bytes = static_cast<size_t>(texture_size_) * sizeof(uint16_t);
    for (int y = 0; y < texture_size_; ++y) {
      std::memcpy(static_cast<BYTE*>(to.pBits) + static_cast<ptrdiff_t>(to.Pitch) * y,
                  static_cast<const BYTE*>(from.pBits) + static_cast<ptrdiff_t>(from.Pitch) * y, row_bytes);
    }
    texture_.get()->UnlockRect(0);
    glyph_slots_ = other.glyph_slots_;
    slot_of_code_ = other.slot_of_code_;
    next_slot_ = other.next_slot_;
  }
  other.texture_.get()->UnlockRect(0);
}

// ---- Drawing --------------------------------------------------------------------------------------

void Font::Render(const char* text, int x, int y, uint32_t colour, int count, float scale) {
  if (!text || !*text || count == 0 || !IsUsable()) return;
  EngineCore* core = GetEngineCore();
  if (!core || !core->Gfx_BeginRun(PrimTriangles, texture_.handle())) return;
  // A limited text may have no terminating zero: nothing at or past the
  // limit is read.
  const size_t length = count < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(count));
  const bool ends_in_zero = count < 0 || length < static_cast<size_t>(count);
  const float cell = static_cast<float>(cell_size_) * scale;
  float pen_x = static_cast<float>(x);
  float pen_y = static_cast<float>(y);
  for (size_t i = 0; i < length;) {
    const auto first = static_cast<unsigned char>(text[i]);
    if (first == '\n') {
      pen_y += cell;
      pen_x = static_cast<float>(x);
      ++i;
      continue;
    }
    uint16_t code = first;
    float advance = cell * 0.5f;
    if (first & 0x80) {
      // A lead byte alone at the end pairs with the terminating zero; one
      // whose second byte lies past the limit is not drawn.
      if (i + 1 >= length && !ends_in_zero) break;
      const auto second = i + 1 < length ? static_cast<unsigned char>(text[i + 1]) : 0;
      code = static_cast<uint16_t>(first | second << 8);
      advance = cell;
      ++i;
    }
    ++i;
    const int slot = SlotOf(code);
    if (Vertex* v = core->Gfx_Reserve(6, 2)) {
      const float size = static_cast<float>(texture_size_);
      const float u0 = static_cast<float>(CellX(slot)) / size;
      const float v0 = static_cast<float>(CellY(slot)) / size;
      const float u1 = u0 + static_cast<float>(cell_size_) / size;
      const float v1 = v0 + static_cast<float>(cell_size_) / size;
      const float left = pen_x, top = pen_y, right = pen_x + cell, bottom = pen_y + cell;
      v[0] = {left, bottom, kGlyphDepth, colour, u0, v1};
      v[1] = {left, top, kGlyphDepth, colour, u0, v0};
      v[2] = {right, bottom, kGlyphDepth, colour, u1, v1};
      v[3] = {right, top, kGlyphDepth, colour, u1, v0};
      v[4] = {right, bottom, kGlyphDepth, colour, u1, v1};
      v[5] = {left, top, kGlyphDepth, colour, u0, v0};
    }
    pen_x += advance;
  }
}

}  // namespace KVSprocade
