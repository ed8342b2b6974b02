#pragma once
// Process-wide services over the engine core: the ResourceCache, which
// loads textures and sound effects once per name (the plain name first,
// then the name under the resource root) and frees them at its end, and the
// SoundPlayer, which plays effects by name and remembers each name's last
// channel. The game-facing engine object creates both at its start.

#include <windows.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "sprocade/export.h"

// The folder names are also tried under: joined by plain concatenation, so
// it is expected to end in a separator. Empty until set.
SPROCADE_API void SetResourceRoot(const std::string& root);
SPROCADE_API const std::string& GetResourceRoot();

// The hash of the caches' names: 0xDEADBEEF plus every step-th byte (signed)
// of the name, step being length / 16 + 1, so that at most 16 bytes are read.
SPROCADE_API uint32_t HashResourceName(const std::string& name);

struct ResourceNameHash {
  size_t operator()(const std::string& name) const { return HashResourceName(name); }
};

// Names are exact: names that differ in letter case are different entries.
using ResourceNameMap = std::unordered_map<std::string, uint32_t, ResourceNameHash>;

class SPROCADE_API ResourceCache {
 public:
  // Registers itself as the process-wide cache and takes a core reference.
  ResourceCache();
  // With a core: frees every cached texture, effect and music and gives the
  // reference back. Clears the process-wide pointer.
  virtual ~ResourceCache();
  ResourceCache(const ResourceCache&) = delete;
  ResourceCache& operator=(const ResourceCache&) = delete;

  // The process-wide cache, or null.
  static ResourceCache* Get();

  // The cached handle, or one loaded now (plain name, then under the root)
  // and cached under the plain name; 0 without a core, for an empty name,
  // or when neither loads (a failure is not cached).
  uint32_t getTexture(const std::string& name, bool mipmaps = false);
  uint32_t getEffect(const std::string& name);
  // The cached handle only, or 0.
  uint32_t findTexture(const std::string& name);
  uint32_t findEffect(const std::string& name);

  // The whole resource (plain name, then under the root), freed with
  // freeResource; null without a core or when neither loads.
  void* loadResource(const std::string& name, DWORD* size);
  void freeResource(void* res);

  // Attaches a pack by its plain name when a file of that name opens for
  // reading, else under the root; false without a core.
  bool attachPack(const std::string& name, const std::string& password);
  // Removes the pack of that name (without the root); true.
  bool removePack(const std::string& name);

 private:
  ResourceNameMap textures_;
  ResourceNameMap effects_;
  ResourceNameMap music_;  // freed at the end; nothing fills it
};

class SPROCADE_API SoundPlayer {
 public:
  // Registers itself as the process-wide sound player.
  SoundPlayer();
  virtual ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // The process-wide sound player, or null.
  static SoundPlayer* Get();

  // Plays the effect of that name (from the cache, loaded when needed) at
  // volume 100 and remembers its channel. With stopFirst the name's last
  // channel is stopped first; while that channel still plays nothing new
  // starts. Does nothing without a cache, a core or an effect. True.
  bool play(const std::string& name, bool loop, bool stopFirst);
  // Stops the name's last channel, if any; the name stays known. True.
  bool stop(const std::string& name);

 private:
  ResourceNameMap channels_;
};
