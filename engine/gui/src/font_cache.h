#pragma once
// FontCache: the process-wide map from GDI font handles to the Fonts that
// Labels draw with. The UI system creates it with its other singletons and
// deletes it last.
//
// Ownership: every mapped Font; one engine core reference. Labels hold
// plain pointers to the fonts, which live as long as the cache.
//
// User-interface thread only; nothing is locked.

#include <windows.h>

#include <map>
#include <memory>

#include "sprocade/singleton.h"

namespace KVSprocade {

class Font;

class FontCache : public Singleton<FontCache> {
 public:
  // Registers itself and takes a core reference.
  FontCache();
  // Deletes every font, gives the core reference back and clears the
  // registration.
  ~FontCache() override;
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // The font made for that handle; made now when there is none, given the
  // handle with SetFont whatever its result.
  Font* GetFont(HFONT font);

 private:
  std::map<HFONT, std::unique_ptr<Font>> fonts_;
};

}  // namespace KVSprocade
