#pragma once
// The engine as the fuzz targets of its file formats use it: one core per
// process, started once (windowed, small, no sound) and kept, and a
// temporary folder where a target writes its input as a file.

#include <cstdlib>
#include <fstream>
#include <string>

#include "sprocade/engine_core.h"
#include "testing/temp_dir.h"

namespace fuzz_engine {

inline EngineCore* Core() {
  static EngineCore* core = [] {
    EngineCore* c = CreateEngineCore(kEngineCoreVersion);
    c->System_SetState(State_UseSound, false);
    c->System_SetState(State_Windowed, true);
    c->System_SetState(State_ScreenWidth, 320);
    c->System_SetState(State_ScreenHeight, 240);
    if (!c->System_Initiate()) std::abort();
    return c;
  }();
  return core;
}

inline const hall::testing::TempDir& Folder() {
  static const hall::testing::TempDir folder;
  return folder;
}

// Writes the input as a file of the folder; returns its Windows path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream(Folder().File(name), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return Folder().WinPath() + name;
}

}  // namespace fuzz_engine
