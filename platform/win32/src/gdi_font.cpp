// Fonts: faces found through fontconfig and drawn with FreeType, the Song
// face standing in for "宋体", the built-in cell face for layout tests, and
// the font and metric functions.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <cmath>
#include <cstring>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "gdi_internal.h"
#include "standin/detail/paths.h"
#include "standin/gdi.h"
#include "win32/handle.h"
#include "win32/winerror.h"

namespace standin::gdi_impl {

namespace {

// Resolve uses this family for the Song layout, and it also serves as the fallback for characters
// that other faces lack.
constexpr const char* kSongFamily = "AR PL UMing CN";
constexpr int kDefaultHeight = 12;

// When set, Resolve gives the cell face for every LOGFONT. SetCellsForAll sets it and ResetFonts
// clears it.
bool g_cells_for_all = false;

// ---- Face names ---------------------------------------------------------------
std::string Utf8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

bool IsAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool ValidUtf8(std::string_view s) {
  while (!s.empty()) {
    char32_t cp;
    // A return of 0 marks an invalid sequence, which rejects the whole string.
    size_t n = detail::DecodeUtf8(s, &cp);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

// The face name as UTF-8 (it is GBK, or sometimes UTF-8 already).
std::string FaceUtf8(std::string_view name) {
  // A name that is neither valid UTF-8 nor convertible from GBK becomes empty, and Resolve then
  // maps it to the Song family.
  if (IsAscii(name) || ValidUtf8(name)) return std::string(name);
  auto u = detail::GbkToUtf8(name);
  return u ? *u : std::string();
}

bool SameNoCase(std::string_view a, std::string_view b) { return detail::SameNameNoCase(a, b); }

// The English spellings match case-insensitively and the Chinese ones only exactly. Any of them
// selects the Song layout.
bool IsSongName(const std::string& utf8) {
  for (std::string_view n : {std::string_view("SimSun"), std::string_view("NSimSun")}) {
    if (SameNoCase(utf8, n)) return true;
  }
  return utf8 == Utf8(u8"宋体") || utf8 == Utf8(u8"新宋体");
}

// ---- FreeType and fontconfig -------------------------------------------------------
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    // A failed init leaves null for the rest of the process, and OpenFace then records every face
    // as null.
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

struct FaceFile {
  std::string path;
  int index = 0;
  std::string family;
};

FT_Face OpenFace(const FaceFile& f) {
  // Each (path, index) is opened once and kept for the process. Failures are stored as null, so a
  // bad file is never retried.
  static std::map<std::pair<std::string, int>, FT_Face> faces;
  auto key = std::make_pair(f.path, f.index);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  FT_Face face = nullptr;
  if (!Library() || FT_New_Face(Library(), f.path.c_str(), f.index, &face) != 0) face = nullptr;
  faces[key] = face;
  return face;
}

// The process's own fontconfig configuration (freed at exit).
FcConfig* FontConfig() {
  static struct Holder {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Holder() {
      if (config) FcConfigDestroy(config);
    }
  } holder;
  return holder.config;
}

// The face fontconfig gives for a family, when it really is that family.
std::optional<FaceFile> FindFamily(const std::string& family) {
  // Misses are cached too, so fontconfig is asked at most once per requested spelling.
  static std::map<std::string, std::optional<FaceFile>> cache;
  auto it = cache.find(family);
  if (it != cache.end()) return it->second;
  std::optional<FaceFile> found;
  if (FcConfig* config = FontConfig()) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pat, &result);
    if (match) {
      FcChar8* file = nullptr;
      int index = 0;
      bool same = false;
      FcChar8* fam = nullptr;
      // FcFontMatch returns a best substitute even for unknown names. The face is accepted only if
      // one of its family names equals the request case-insensitively, so an unknown family yields
      // nothing.
      for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
        if (SameNoCase(reinterpret_cast<const char*>(fam), family)) same = true;
      }
      if (same && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // The index stays 0 when the match has no FC_INDEX.
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        found = FaceFile{reinterpret_cast<const char*>(file), index, family};
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
  }
  cache[family] = found;
  return found;
}

// ---- Glyph bitmaps -----------------------------------------------------------------------
void Embolden(Glyph& g) {
  // An empty bitmap, such as a space, is left alone, but Render still adds 1 to its advance.
  if (g.width == 0) return;
  // Each output pixel is the max of itself and its left neighbour, so the bitmap grows one column.
  // For example, the row [0,255,0] becomes [0,255,255,0].
  int w = g.width + 1;
  std::vector<uint8_t> out(static_cast<size_t>(w) * g.height, 0);
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t a = x < g.width ? g.coverage[static_cast<size_t>(y) * g.width + x] : 0;
      uint8_t b = x > 0 ? g.coverage[static_cast<size_t>(y) * g.width + x - 1] : 0;
      out[static_cast<size_t>(y) * w + x] = std::max(a, b);
    }
  }
  g.coverage.swap(out);
  g.width = w;
}

// Everything of a LOGFONT that an instance's glyphs or metrics depend on.
struct Key {
  std::string face;
  // Holds lfHeight with its sign, or kDefaultHeight for 0. This keeps cell-height and
  // character-height requests of the same magnitude as separate instances.
  int size;
  bool bold;
  bool mono;
  bool song;
  LONG weight;
  BYTE charset;
  bool italic, underline, strike_out;
  auto Tie() const { return std::tie(face, size, bold, mono, song, weight, charset, italic, underline, strike_out); }
  bool operator<(const Key& o) const { return Tie() < o.Tie(); }
};

// ---- FreeType faces --------------------------------------------------------------------------
class FreeTypeFont : public FontInstance {
 public:
  // song: laid out as the Song face of a Chinese Windows (cell height = pixel
  // size = |height|; single-byte characters half a cell wide, double-byte
  // characters a whole cell).
  FreeTypeFont(FT_Face face, FT_Face fallback, std::string family, const LOGFONTA& lf, bool song)
      : face_(face), fallback_(fallback), family_(std::move(family)), song_(song) {
    // Weights from FW_SEMIBOLD up are drawn by synthetic emboldening in Render, not by a bold
    // face.
    bold_ = lf.lfWeight >= FW_SEMIBOLD;
    mono_ = lf.lfQuality == NONANTIALIASED_QUALITY || lf.lfQuality == DRAFT_QUALITY;
    int h = lf.lfHeight == 0 ? kDefaultHeight : std::abs(lf.lfHeight);
    double asc = face_->ascender, desc = -static_cast<double>(face_->descender);
    // A face with no usable ascender or descender takes the whole em as ascent.
    if (asc + desc <= 0) asc = face_->units_per_EM, desc = 0;
    double upem = face_->units_per_EM ? face_->units_per_EM : 1000;
    FontMetrics& m = metrics_;
    if (song_) {
      ppem_ = h;
      m.height = h;
      // With h 16, ascender 800 and descender 200, ascent is ceil(12.8) = 13 and descent is 3.
      m.ascent = static_cast<int>(std::ceil(h * asc / (asc + desc)));
      m.descent = h - m.ascent;
      m.ave_width = h / 2 + (bold_ ? 1 : 0);
      m.max_width = h + (bold_ ? 1 : 0);
      m.pitch_and_family = FF_MODERN | TMPF_VECTOR | TMPF_TRUETYPE;
      m.charset = GB2312_CHARSET;
    } else {
      // A positive lfHeight is the cell height, so the em is scaled down. With h 20, asc+desc 1200
      // and upem 1000, ppem is lround(16.67) = 17. A negative lfHeight is the em, so the cell is
      // scaled up: -20 gives height 24.
      if (lf.lfHeight > 0) {
        m.height = h;
        ppem_ = std::max(1, static_cast<int>(std::lround(h * upem / (asc + desc))));
      } else {
        ppem_ = h;
        m.height = std::max(1, static_cast<int>(std::lround(h * (asc + desc) / upem)));
      }
      m.ascent = static_cast<int>(std::lround(ppem_ * asc / upem));
      m.descent = m.height - m.ascent;
      // This gives 20 - 17 = 3 in the first example above.
      m.internal_leading = std::max(0, m.height - ppem_);
      // GlyphFor relies on ppem_, mono_ and bold_, so this must follow their setup. The width
      // includes the bold extra pixel.
      m.ave_width = GlyphFor('x', false).advance;
      m.max_width = static_cast<int>(std::lround(face_->max_advance_width * ppem_ / upem)) + (bold_ ? 1 : 0);
      bool fixed = FT_IS_FIXED_WIDTH(face_);
      // In TEXTMETRIC a set TMPF_FIXED_PITCH bit means variable pitch, so the bit is set when the
      // face is not fixed width.
      m.pitch_and_family = (fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE | FF_SWISS;
      // DEFAULT_CHARSET is reported as ANSI_CHARSET.
      m.charset = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
    }
    m.weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    m.italic = lf.lfItalic != 0;
    m.underline = lf.lfUnderline != 0;
    m.strike_out = lf.lfStrikeOut != 0;
  }

  const FontMetrics& Metrics() const override { return metrics_; }
  std::string FaceName() const override { return family_; }

  const Glyph& GlyphFor(char32_t cp, bool double_byte) override {
    // The code point is shifted left one bit and the double-byte flag goes in bit 0, so
    // single-byte and double-byte uses of one code point are cached apart.
    uint64_t key = (static_cast<uint64_t>(cp) << 1) | (double_byte ? 1 : 0);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;
    Glyph g = Render(cp, double_byte);
    // unordered_map keeps element references valid across inserts. The returned reference
    // therefore survives later calls, including the nested GlyphFor(' ') in Render.
    return glyphs_.emplace(key, std::move(g)).first->second;
  }

 private:
  Glyph Render(char32_t cp, bool double_byte) {
    Glyph g;
    // Control characters and DEL are never loaded and get no bitmap.
    if (cp >= 0x20 && cp != 0x7F) LoadInto(g, cp);
    if (song_) {
      // Song advances ignore the outline. With ppem 16 they are 16 for double-byte and 8 for
      // single-byte.
      g.advance = double_byte ? ppem_ : ppem_ / 2;
    } else if (cp < 0x20 || cp == 0x7F || g.advance == 0) {
      // Controls and characters missing from both faces take a full em when double-byte, or else a
      // space's width less the bold pixel, which is added back below. A missing space keeps
      // advance 0, and it is never asked for itself, so there is no recursion.
      if (cp != ' ') g.advance = double_byte ? ppem_ : GlyphFor(' ', false).advance - (bold_ ? 1 : 0);
    }
    if (bold_) {
      Embolden(g);
      g.advance += 1;
    }
    // a is the left bearing, b is the bitmap width, and c is the rest, so a + b + c equals the
    // advance.
    g.abc_a = g.left;
    g.abc_b = g.width;
    g.abc_c = g.advance - g.abc_a - g.abc_b;
    return g;
  }

  void LoadInto(Glyph& g, char32_t cp) {
    FT_Face face = face_;
    FT_UInt index = FT_Get_Char_Index(face, cp);
    // Characters the face lacks come from the fallback face when Resolve supplied one.
    if (index == 0 && fallback_) {
      face = fallback_;
      index = FT_Get_Char_Index(face, cp);
    }
    if (index == 0) return;
    // The size is set before every load because OpenFace shares one FT_Face among all instances of
    // a file.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem_));
    FT_Int32 flags = FT_LOAD_DEFAULT | (mono_ ? FT_LOAD_TARGET_MONO : 0);
    if (FT_Load_Glyph(face, index, flags) != 0) return;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, mono_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) {
      return;
    }
    const FT_Bitmap& b = slot->bitmap;
    // advance.x is 26.6 fixed point, and adding 32 rounds it. For example, 1000 (15.625 px)
    // becomes 1032 >> 6 = 16.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(b.width);
    g.height = static_cast<int>(b.rows);
    g.coverage.assign(static_cast<size_t>(g.width) * g.height, 0);
    for (int y = 0; y < g.height; ++y) {
      const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
      for (int x = 0; x < g.width; ++x) {
        uint8_t v = 0;
        if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
          // Mono rows pack 8 pixels per byte, high bit first. A set bit becomes full coverage.
          v = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        } else if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
          // Gray bitmaps with fewer levels are scaled to 0..255; with num_grays 16, a value of 15
          // gives 255. Other pixel modes leave coverage 0.
          v = static_cast<uint8_t>(b.num_grays == 256 ? row[x] : row[x] * 255 / std::max(1, b.num_grays - 1));
        }
        g.coverage[static_cast<size_t>(y) * g.width + x] = v;
      }
    }
  }

  FT_Face face_;
  FT_Face fallback_;
  std::string family_;
  bool song_;
  bool bold_ = false;
  bool mono_ = false;
  int ppem_ = kDefaultHeight;
  FontMetrics metrics_;
  std::unordered_map<uint64_t, Glyph> glyphs_;
};

// ---- The cell face ---------------------------------------------------------------------------
// Every single-byte character is a cell half the height wide, every
// double-byte character a whole cell; each visible character is a solid box
// one pixel smaller than its cell on the right, standing on the baseline and
// one pixel below the cell top.
class CellFont : public FontInstance {
 public:
  explicit CellFont(const LOGFONTA& lf) {
    // The size is clamped to at least 2. At 12 this gives descent 2, ascent 10, single-byte
    // advance 6, and a box 5 wide and 9 high.
    size_ = lf.lfHeight == 0 ? kDefaultHeight : std::max(2, static_cast<int>(std::abs(lf.lfHeight)));
    bold_ = lf.lfWeight >= FW_SEMIBOLD;
    FontMetrics& m = metrics_;
    m.height = size_;
    m.descent = size_ / 6;
    m.ascent = size_ - m.descent;
    m.ave_width = size_ / 2 + (bold_ ? 1 : 0);
    m.max_width = size_ + (bold_ ? 1 : 0);
    m.weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    m.pitch_and_family = FF_MODERN;
    m.italic = lf.lfItalic != 0;
    m.underline = lf.lfUnderline != 0;
    m.strike_out = lf.lfStrikeOut != 0;
  }
  const FontMetrics& Metrics() const override { return metrics_; }
  std::string FaceName() const override { return standin::gdi::kCellFace; }
  const Glyph& GlyphFor(char32_t cp, bool double_byte) override {
    // There are only four distinct glyphs. Bit 1 marks visible versus blank (space, controls, DEL)
    // and bit 0 marks double-byte. An advance of 0 marks a slot not yet built.
    Glyph& g = glyphs_[(cp > 0x20 && cp != 0x7F ? 2 : 0) | (double_byte ? 1 : 0)];
    if (g.advance == 0) {
      g.advance = (double_byte ? size_ : size_ / 2) + (bold_ ? 1 : 0);
      g.abc_b = g.advance;
      if (cp > 0x20 && cp != 0x7F) {
        g.width = g.advance - 1;
        g.height = metrics_.ascent - 1;
        // top and height both ascent - 1, so the box runs from one pixel below the cell top down
        // to the baseline.
        g.top = metrics_.ascent - 1;
        g.coverage.assign(static_cast<size_t>(g.width) * g.height, 255);
      }
    }
    return g;
  }

 private:
  int size_ = kDefaultHeight;
  bool bold_ = false;
  FontMetrics metrics_;
  Glyph glyphs_[4];
};

std::map<Key, std::shared_ptr<FontInstance>>& Instances() {
  // Allocated once and never freed, like the DrawDib handle table.
  static auto* m = new std::map<Key, std::shared_ptr<FontInstance>>();
  return *m;
}

std::shared_ptr<FontInstance> Resolve(const LOGFONTA& lf) {
  // strnlen stops at LF_FACESIZE even when lfFaceName has no terminator.
  std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  std::string utf8 = FaceUtf8(name);
  bool cells = g_cells_for_all || utf8 == standin::gdi::kCellFace;
  std::optional<FaceFile> file;
  bool song = false;
  // The cell face is used when named or forced. Song names and empty names go straight to the Song
  // family. Other names try their own family and fall back to the Song layout on a miss.
  if (!cells && !utf8.empty() && !IsSongName(utf8)) file = FindFamily(utf8);
  if (!cells && !file) {
    file = FindFamily(kSongFamily);
    song = true;
  }
  FT_Face face = file ? OpenFace(*file) : nullptr;
  // When no FreeType face opens, not even the Song family, the cell face is used.
  if (!face) cells = true;
  // The face part is the file path plus index, so names that resolve to the same file share an
  // instance if the other fields match.
  Key key{cells ? std::string(standin::gdi::kCellFace) : file->path + "#" + std::to_string(file->index),
          lf.lfHeight == 0 ? kDefaultHeight : std::abs(lf.lfHeight) * (lf.lfHeight < 0 ? -1 : 1),
          lf.lfWeight >= FW_SEMIBOLD, lf.lfQuality == NONANTIALIASED_QUALITY || lf.lfQuality == DRAFT_QUALITY, song,
          lf.lfWeight, lf.lfCharSet, lf.lfItalic != 0, lf.lfUnderline != 0, lf.lfStrikeOut != 0};
  auto& instances = Instances();
  auto it = instances.find(key);
  if (it != instances.end()) return it->second;
  std::shared_ptr<FontInstance> inst;
  if (cells) {
    inst = std::make_shared<CellFont>(lf);
  } else {
    FT_Face fallback = nullptr;
    // Song instances get no fallback face; every other FreeType instance falls back to the Song
    // family.
    if (!song) {
      if (auto s = FindFamily(kSongFamily)) fallback = OpenFace(*s);
    }
    inst = std::make_shared<FreeTypeFont>(face, fallback, file->family, lf, song);
  }
  instances[key] = inst;
  return inst;
}

}  // namespace

std::shared_ptr<FontInstance> InstanceOf(Font& font) {
  // Resolved lazily on first use and kept in the Font until ResetFonts or SetCellsForAll clears
  // it.
  if (!font.instance) font.instance = Resolve(font.logfont);
  return font.instance;
}

std::shared_ptr<FontInstance> CurrentFont(const Dc& dc) {
  auto f = Get<Font>(dc.state.font);
  // A DC without a valid selected font uses the stock SYSTEM_FONT.
  if (!f) f = Get<Font>(Stock(SYSTEM_FONT));
  return f ? InstanceOf(*f) : nullptr;
}

void ResetFonts() {
  g_cells_for_all = false;
  for (auto& [h, obj] : detail::GdiObjectSnapshot()) {
    if (auto f = std::dynamic_pointer_cast<Font>(obj)) f->instance.reset();
  }
  // Also empties the instance map. SetCellsForAll keeps the map, so switching back reuses earlier
  // instances.
  Instances().clear();
}

void SetCellsForAll(bool on) {
  g_cells_for_all = on;
  for (auto& [h, obj] : detail::GdiObjectSnapshot()) {
    if (auto f = std::dynamic_pointer_cast<Font>(obj)) f->instance.reset();
  }
}

std::string FaceOf(HFONT font) {
  auto f = Get<Font>(font);
  // Resolve always returns an instance, with the cell face as the last resort, so no null check is
  // needed.
  return f ? InstanceOf(*f)->FaceName() : std::string();
}

}  // namespace standin::gdi_impl

using namespace standin::gdi_impl;

namespace {

// Widths of the characters first..last: a value above 0xFF is a GBK pair
// (lead byte in the high byte).
template <class F>
BOOL ForEachChar(HDC hdc, UINT first, UINT last, F f) {
  // At most 0x10000 entries. For example, first 0x20 and last 0x7E gives 95 entries, which the
  // caller's array must hold.
  if (last < first || last - first > 0xFFFF) return FALSE;
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return FALSE;
  auto font = CurrentFont(*dc);
  if (!font) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    // Above 0xFF the high byte is the lead byte and the low byte the trail. For example, 0xB0A1
    // becomes bytes B0 A1, decoded as one double-byte character. Otherwise only the first byte is
    // decoded.
    char bytes[2] = {static_cast<char>(c > 0xFF ? (c >> 8) & 0xFF : c & 0xFF), static_cast<char>(c & 0xFF)};
    auto chars = DecodeText(bytes, c > 0xFF ? 2 : 1);
    const TextChar& tc = chars.front();
    f(c - first, font->GlyphFor(tc.cp, tc.double_byte));
  }
  return TRUE;
}

}  // namespace

extern "C" {

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Guard g(Lock());
  auto f = std::make_shared<Font>();
  f->logfont = *font;
  // Forces termination even when the caller's lfFaceName is full.
  f->logfont.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Insert(f));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strike_out, DWORD char_set, DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCSTR face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strike_out);
  lf.lfCharSet = static_cast<BYTE>(char_set);
  lf.lfOutPrecision = static_cast<BYTE>(out_precision);
  lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
  // The last byte stays 0 from the zeroed lf, so the name is always terminated.
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  if (!tm) return FALSE;
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return FALSE;
  auto font = CurrentFont(*dc);
  if (!font) return FALSE;
  const FontMetrics& m = font->Metrics();
  *tm = TEXTMETRICA{};
  tm->tmHeight = m.height;
  tm->tmAscent = m.ascent;
  tm->tmDescent = m.descent;
  tm->tmInternalLeading = m.internal_leading;
  tm->tmExternalLeading = m.external_leading;
  tm->tmAveCharWidth = m.ave_width;
  tm->tmMaxCharWidth = m.max_width;
  tm->tmWeight = m.weight;
  tm->tmOverhang = 0;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = m.italic ? 1 : 0;
  tm->tmUnderlined = m.underline ? 1 : 0;
  tm->tmStruckOut = m.strike_out ? 1 : 0;
  tm->tmPitchAndFamily = m.pitch_and_family;
  tm->tmCharSet = m.charset;
  return TRUE;
}

int GetTextFaceA(HDC hdc, int size, LPSTR face) {
  Guard g(Lock());
  auto dc = Get<Dc>(hdc);
  if (!dc) return 0;
  auto f = Get<Font>(dc->state.font);
  // Reports the face name requested in the LOGFONT, not the face actually resolved. An empty name
  // or a DC without a valid font reports the bytes of the literal below.
  std::string name = f ? std::string(f->logfont.lfFaceName) : std::string();
  if (name.empty()) name = "宋体";
  // A null buffer returns the size needed, including the terminator.
  if (!face) return static_cast<int>(name.size() + 1);
  if (size <= 0) return 0;
  // The name is truncated to size - 1 bytes and then terminated. For example, a 10-byte name with
  // size 4 copies 3 bytes and returns 4.
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(face, name.data(), n);
  face[n] = 0;
  return static_cast<int>(n + 1);
}

BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths) {
  if (!widths) return FALSE;
  // Index i counts from first, so widths[0] belongs to the character first.
  return ForEachChar(hdc, first, last, [&](UINT i, const Glyph& gl) { widths[i] = gl.advance; });
}

BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, LPINT widths) { return GetCharWidth32A(hdc, first, last, widths); }

BOOL GetCharABCWidthsA(HDC hdc, UINT first, UINT last, LPABC widths) {
  if (!widths) return FALSE;
  return ForEachChar(hdc, first, last, [&](UINT i, const Glyph& gl) {
    // A negative black-box width is clamped to 0 for the unsigned field. The float variant below
    // keeps it as is.
    widths[i] = ABC{gl.abc_a, static_cast<UINT>(std::max(0, gl.abc_b)), gl.abc_c};
  });
}

BOOL GetCharABCWidthsFloatA(HDC hdc, UINT first, UINT last, LPABCFLOAT widths) {
  if (!widths) return FALSE;
  return ForEachChar(hdc, first, last, [&](UINT i, const Glyph& gl) {
    widths[i] = ABCFLOAT{static_cast<FLOAT>(gl.abc_a), static_cast<FLOAT>(gl.abc_b), static_cast<FLOAT>(gl.abc_c)};
  });
}

}  // extern "C"
