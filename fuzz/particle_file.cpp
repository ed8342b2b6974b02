// Fuzz target: a particle system file (the 128-byte emitter record) loaded
// by a particle system from disk, which is then fired, moved, updated over
// short and long steps and drawn.

#include <cstdint>

#include "engine_support.h"
#include "sprocade/particle_system.h"
#include "sprocade/sprite.h"

using namespace KVSprocade;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EngineCore* core = fuzz_engine::Core();
  const std::string file = fuzz_input::WriteInput("fuzz.psi", data, size);
  Sprite sprite;
  ParticleSystem system(file.c_str(), &sprite);
  system.FireAt(160, 120);
  const float steps[] = {1.0f / 60, 1.0f / 30, 0.5f, 1.0f / 60, 2.0f, 0.0f, 1.0f / 30};
  float x = 160;
  for (float dt : steps) {
    system.Update(dt);
    system.MoveTo(x += 7, 120);
  }
  system.TrackBoundingBox(true);
  system.Update(0.1f);
  if (core->Gfx_BeginScene()) {
    system.Render();
    core->Gfx_EndScene();
  }
  system.Stop(true);
  return 0;
}
