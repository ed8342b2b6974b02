/*
 * Keeps the resource root and the one registered ResourceCache and SoundPlayer, each found through
 * Get. The cache loads textures and effects through the engine core, trying the plain name and
 * then the name under the root. It keeps each handle under the plain name until its destructor
 * frees them all. SoundPlayer plays effects through the registered cache and remembers the last
 * channel per name, so a sound still playing is not started again.
 */
#include "sprocade/resource_cache.h"

#include "sprocade/engine_core.h"

namespace {

std::string g_root;
ResourceCache* g_cache = nullptr;
SoundPlayer* g_player = nullptr;

// The cached handle of name, or the first that load gives for the plain
// name and then for the name under the root, cached under the plain name.
template <class Load>
uint32_t Cached(ResourceNameMap& map, const std::string& name, Load load) {
  // Failed loads are not cached, so a missing name is tried again on every call.
  if (!GetEngineCore() || name.empty()) return 0;
  auto it = map.find(name);
  if (it != map.end()) return it->second;
  uint32_t handle = load(name);
  // With root "data/" and name "a.png", this tries "data/a.png" and caches the result under
  // "a.png".
  if (!handle) handle = load(g_root + name);
  if (handle) map.emplace(name, handle);
  return handle;
}

uint32_t Lookup(const ResourceNameMap& map, const std::string& name) {
  auto it = map.find(name);
  return it == map.end() ? 0 : it->second;
}

}  // namespace

void SetResourceRoot(const std::string& root) { g_root = root; }

const std::string& GetResourceRoot() { return g_root; }

uint32_t HashResourceName(const std::string& name) {
  uint32_t h = 0xDEADBEEFu;
  size_t n = name.size();
  if (n == 0) return h;
  size_t step = n / 16 + 1;
  // Sums every step-th character, sign-extended: with 40 characters step is 3 and indices 0, 3,
  // ..., 36 count, 13 in all; the empty name returns the seed.
  for (size_t i = 0; i + step <= n; i += step) h += static_cast<uint32_t>(static_cast<int8_t>(name[i]));
  return h;
}

// ---- ResourceCache ---------------------------------------------------------------------

ResourceCache::ResourceCache() {
  // The last cache made is the registered one; the destructor clears the registration only if it
  // is still this cache.
  g_cache = this;
  CreateEngineCore(kEngineCoreVersion);
}

ResourceCache::~ResourceCache() {
  // The game-facing object forgets the core before it deletes the cache:
  // the core has freed everything itself then.
  if (EngineCore* core = GetEngineCore()) {
    for (const auto& [name, texture] : textures_) core->Texture_Free(texture);
    for (const auto& [name, effect] : effects_) core->Effect_Free(effect);
    for (const auto& [name, music] : music_) core->Music_Free(music);
    ReleaseEngineCore();
  }
  if (g_cache == this) g_cache = nullptr;
}

ResourceCache* ResourceCache::Get() { return g_cache; }

uint32_t ResourceCache::getTexture(const std::string& name, bool mipmaps) {
  return Cached(textures_, name,
                [mipmaps](const std::string& n) { return GetEngineCore()->Texture_Load(n.c_str(), 0, mipmaps); });
}

uint32_t ResourceCache::getEffect(const std::string& name) {
  return Cached(effects_, name, [](const std::string& n) { return GetEngineCore()->Effect_Load(n.c_str(), 0); });
}

uint32_t ResourceCache::findTexture(const std::string& name) { return Lookup(textures_, name); }

uint32_t ResourceCache::findEffect(const std::string& name) { return Lookup(effects_, name); }

// Not cached; the caller frees the data with freeResource.
void* ResourceCache::loadResource(const std::string& name, DWORD* size) {
  EngineCore* core = GetEngineCore();
  if (!core) return nullptr;
  void* data = core->Resource_Load(name.c_str(), size);
  if (!data) data = core->Resource_Load((g_root + name).c_str(), size);
  return data;
}

void ResourceCache::freeResource(void* res) {
  if (EngineCore* core = GetEngineCore()) core->Resource_Free(res);
}

bool ResourceCache::attachPack(const std::string& name, const std::string& password) {
  EngineCore* core = GetEngineCore();
  if (!core) return false;
  std::string path = name;
  // The file is opened only to see whether the plain name exists; when it cannot be opened, the
  // name under the root is attached without a check.
  HANDLE f = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    path = g_root + name;
  } else {
    CloseHandle(f);
  }
  return core->Resource_AttachPack(path.c_str(), password.c_str());
}

bool ResourceCache::removePack(const std::string& name) {
  if (EngineCore* core = GetEngineCore()) core->Resource_RemovePack(name.c_str());
  // Returns true whatever the core does.
  return true;
}

// ---- SoundPlayer ---------------------------------------------------------------------------

SoundPlayer::SoundPlayer() { g_player = this; }

SoundPlayer::~SoundPlayer() {
  if (g_player == this) g_player = nullptr;
}

SoundPlayer* SoundPlayer::Get() { return g_player; }

bool SoundPlayer::play(const std::string& name, bool loop, bool stopFirst) {
  ResourceCache* cache = ResourceCache::Get();
  EngineCore* core = GetEngineCore();
  // Every path returns true, also when nothing can be played.
  if (!cache || !core) return true;
  uint32_t effect = cache->findEffect(name);
  if (!effect) effect = cache->getEffect(name);
  uint32_t last = name.empty() ? 0 : Lookup(channels_, name);
  if (stopFirst) core->Channel_Stop(last);
  // A sound still playing on its channel is left to play on, unless stopFirst stopped it.
  if (core->Channel_IsPlaying(last)) return true;
  if (!effect) return true;
  // The new channel replaces the one remembered for the name.
  channels_[name] = core->Effect_PlayEx(effect, 100, 0, 1.0f, loop);
  return true;
}

bool SoundPlayer::stop(const std::string& name) {
  EngineCore* core = GetEngineCore();
  if (!core || name.empty()) return true;
  uint32_t last = Lookup(channels_, name);
  if (last) core->Channel_Stop(last);
  return true;
}
