// Fuzz target: an image file (BMP, DIB, PPM, TGA, DDS, PNG, JPEG) read by
// D3DX for its description and loaded by the engine as a texture from
// memory, whose every texel is then read.

#include <cstdint>

#include "d3dx8.h"
#include "engine_support.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EngineCore* core = fuzz_engine::Core();
  if (size == 0) return 0;  // an empty size means a file name to the engine
  D3DXIMAGE_INFO info{};
  const bool described = SUCCEEDED(D3DXGetImageInfoFromFileInMemory(data, static_cast<UINT>(size), &info));
  const bool mipmap = (data[size - 1] & 1) != 0;
  const uint32_t tex = core->Texture_Load(reinterpret_cast<const char*>(data), static_cast<DWORD>(size), mipmap);
  if (!tex) return 0;
  // What loads as a texture is an image D3DX can describe, at that size.
  FUZZ_CHECK(described);
  FUZZ_CHECK(core->Texture_GetWidth(tex, true) == static_cast<int>(info.Width));
  FUZZ_CHECK(core->Texture_GetHeight(tex, true) == static_cast<int>(info.Height));
  const int width = core->Texture_GetWidth(tex);
  const int height = core->Texture_GetHeight(tex);
  if (const uint32_t* texels = core->Texture_Lock(tex)) {
    uint32_t sum = 0;
    for (int i = 0; i < width * height; ++i) sum += texels[i];
    core->Texture_Unlock(tex);
    (void)sum;
  }
  core->Texture_Free(tex);
  return 0;
}
