// Label: text items, their layout and drawing.

#include "sprocade/label.h"

#include "font_cache.h"
#include "label_layout.h"
#include "sprocade/engine_core.h"
#include "sprocade/font.h"

namespace KVSprocade {

Label::Label(const std::string& type, const std::string& name) : Window(type, name) {}

// The copy shares the same cache-owned Font pointer and copies every text item.
Label::Label(const Label& other) : Window(other), font_(other.font_), items_(other.items_) {}

Label::~Label() = default;

// ---- Font ---------------------------------------------------------------------------------------

bool Label::SetFont(HFONT font) {
  // With no cache, the label keeps its old font and the call returns false.
  FontCache* cache = FontCache::getSingletonPtr();
  if (!cache) return false;
  // GetFont already calls SetFont on a new entry, so a fresh font is set up twice; only the second
  // call's result decides the return value.
  font_ = cache->GetFont(font);
  return font_->SetFont(font) != 0;
}

int Label::GetFontWidth() const {
  const Font* font = UsableFont();
  return font ? font->GetFontHeight() : 0;
}

// The cache owns the Font, so the pointer is handed out only while the cache exists; once the
// cache is gone, nothing draws.
Font* Label::UsableFont() const { return FontCache::getSingletonPtr() ? font_ : nullptr; }

// ---- Items ----------------------------------------------------------------------------------------

void Label::AddText(const char* text, const int& x, const int& y, uint32_t colour) {
  // Null or empty text adds no item and causes no invalidation.
  if (!text || !*text) return;
  items_.push_back({static_cast<float>(x), static_cast<float>(y), colour, text});
  Invalidate();
}

void Label::AddText(const char* text, const Vector2& position, uint32_t colour) {
  AddText(text, static_cast<int>(position.x), static_cast<int>(position.y), colour);
}

void Label::AddText(const char* text, int count, RECT* rect, UINT format, uint32_t colour) {
  const Font* font = UsableFont();
  if (!text || !*text || !rect || !font) return;
  const std::vector<LaidLine> lines = LayOutText(font->GetDC(), text, count, *rect, format);
  // With FormatCalcRect the layout only resizes *rect; no items are added.
  if (format & FormatCalcRect) return;
  for (const LaidLine& line : lines) {
    // Lines marked by a prefix '&' and empty lines are dropped; every other line becomes its own
    // item at its laid-out position.
    if (line.prefixed || line.length == 0) continue;
    items_.push_back({static_cast<float>(line.x), static_cast<float>(line.y), colour,
                      std::string(text + line.start, line.length)});
  }
  Invalidate();
}

void Label::SetText(const char* text, const int& x, const int& y, uint32_t colour) {
  Clear();
  AddText(text, x, y, colour);
}

void Label::SetText(const char* text, const Vector2& position, uint32_t colour) {
  Clear();
  AddText(text, position, colour);
}

void Label::Clear() {
  // Clearing a label that is already empty skips Invalidate.
  if (items_.empty()) return;
  items_.clear();
  Invalidate();
}

// ---- Drawing -------------------------------------------------------------------------------------

void Label::Render() {
  if (!IsVisible()) return;
  Window::Render();
  // The items are drawn after the base window has rendered.
  RenderClipped(items_.data(), items_.size());
}

void Label::Render(const char* text, const int& x, const int& y, uint32_t colour) {
  if (!text) return;
  const LabelItem item{static_cast<float>(x), static_cast<float>(y), colour, text};
  // The one-off item is drawn without being stored, so the next Render does not repeat it.
  RenderClipped(&item, 1);
}

void Label::RenderClipped(const LabelItem* items, size_t count) const {
  Font* font = UsableFont();
  EngineCore* core = GetEngineCore();
  if (!font || !core) return;
  Rect r;
  getWindowRect(r);
  // An empty window rectangle turns clipping off, and the text is drawn unclipped.
  const bool clip = !r.IsEmpty();
  if (clip) {
    core->Gfx_SetClipping(static_cast<int>(r.x1), static_cast<int>(r.y1), static_cast<int>(r.x2 - r.x1),
                          static_cast<int>(r.y2 - r.y1));
  }
  for (size_t i = 0; i < count; ++i) {
    // A count of -1 draws each item to its terminating zero, at scale 1.
    font->Render(items[i].text.c_str(), static_cast<int>(items[i].x), static_cast<int>(items[i].y), items[i].colour,
                 -1, 1.0f);
  }
  // Clipping is reset afterwards so that later drawing is not confined to this label.
  if (clip) core->Gfx_SetClipping(0, 0, 0, 0);
}

}  // namespace KVSprocade
