// The process-wide font cache.

#include "font_cache.h"

#include "sprocade/engine_core.h"
#include "sprocade/font.h"

namespace KVSprocade {

FontCache::FontCache() { CreateEngineCore(kEngineCoreVersion); }

FontCache::~FontCache() {
  // The fonts give their textures back to the core, so they go first.
  fonts_.clear();
  ReleaseEngineCore();
  ms_Singleton = nullptr;
}

Font* FontCache::GetFont(HFONT font) {
  std::unique_ptr<Font>& entry = fonts_[font];
  if (!entry) {
    entry = std::make_unique<Font>();
    entry->SetFont(font);
  }
  return entry.get();
}

}  // namespace KVSprocade
