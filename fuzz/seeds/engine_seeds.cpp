// Seeds of the engine's file formats: resource packs (plain, deflated,
// encrypted), texture images of every format D3DX reads, and particle files;
// beside them the shapes of hostile files that once cost far more than their
// size (headers that claim far more than the file holds).

#include <png.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "seeds/seeds.h"
#include "sprocade/particle_system.h"
#include "support/d3d_test.h"
#include "testing/temp_dir.h"
#include "wire.h"
#include "zip_files.h"

namespace {

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Zip(const std::vector<coretest::ZipEntry>& entries, const char* password) {
  const hall::testing::TempDir dir;
  coretest::MakeZip(dir.File("seed.zip"), entries, password);
  return ReadHostFile(dir.File("seed.zip"));
}

struct Emitter {
  int32_t emission;
  float lifetime, lifeMin, lifeMax, direction, spread;
  bool relative;
  float speed, gravity, radial, tangential, sizeStart, sizeEnd, spin;
};

// The 128-byte record, field by field as the file lays it out.
std::string ParticleRecord(const Emitter& e) {
  std::string bytes(KVSprocade::ParticleSystemInfo::kFileSize, '\0');
  wire::Writer w(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  auto f = [&](float v) { w.U32(std::bit_cast<uint32_t>(v)); };
  w.U32(0).U32(static_cast<uint32_t>(e.emission));
  f(e.lifetime), f(e.lifeMin), f(e.lifeMax), f(e.direction), f(e.spread);
  w.U8(e.relative ? 1 : 0).U8(0).U16(0);
  f(e.speed), f(e.speed * 2), f(e.gravity), f(e.gravity * 2), f(e.radial), f(e.radial * 2);
  f(e.tangential), f(e.tangential * 2), f(e.sizeStart), f(e.sizeEnd), f(0.5f), f(e.spin), f(-e.spin), f(0.25f);
  for (float c : {1.0f, 0.5f, 0.25f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f}) f(c);
  f(0.1f), f(0.2f);
  return bytes;
}

}  // namespace

FUZZ_SEEDS(resource_pack) {
  const std::vector<coretest::ZipEntry> entries = {
      {"readme.txt", "a resource pack", false},
      {"data\\sprites\\hero.png", std::string(300, 'x') + "deflated", true},
      {"Sounds/Click.wav", "RIFF....WAVE", true},
      {"empty.bin", "", false},
  };
  sink.Write("plain", Zip(entries, nullptr));
  sink.Write("encrypted", Zip(entries, "fuzz"));
  sink.Write("wrong_password", Zip(entries, "other"));
  // A central header whose extra field runs far past the end of the file.
  std::string long_extra = Zip(entries, nullptr);
  coretest::SetCentralExtraLength(long_extra, "readme.txt", 0xFFFF);
  sink.Write("extra_past_end", long_extra);
}

FUZZ_SEEDS(texture_file) {
  using namespace d3dtest;
  const Picture small = Pattern(5, 3, false);
  const Picture alpha = Pattern(4, 4, true);
  sink.Write("bmp24.bmp", EncodeBmp(small, 24));
  sink.Write("bmp32_alpha_topdown.bmp", EncodeBmp(alpha, 32, true, true));
  sink.Write("bmp8.bmp", EncodeBmp(small, 8));
  sink.Write("bmp16.bmp", EncodeBmp(small, 16));
  sink.Write("dib24.dib", EncodeDib(small, 24));
  sink.Write("binary.ppm", EncodePpm(small, false));
  sink.Write("ascii.ppm", EncodePpm(small, true));
  sink.Write("tga24_rle.tga", EncodeTga(small, 24, true, false));
  sink.Write("tga32_topdown.tga", EncodeTga(alpha, 32, false, true));
  sink.Write("argb.dds", EncodeDds(alpha, D3DFMT_A8R8G8B8, 3));
  sink.Write("rgb565.dds", EncodeDds(small, D3DFMT_R5G6B5));
  sink.Write("alpha.png", EncodePng(alpha, true));
  sink.Write("palette.png", EncodePalettePng(small));
  sink.Write("grey_alpha_interlaced.png", EncodePngAs(alpha, PNG_COLOR_TYPE_GRAY_ALPHA, 16, true));
  sink.Write("photo.jpg", EncodeJpeg(Pattern(17, 9, false), 80));
  sink.Write("progressive.jpg", EncodeJpeg(Pattern(17, 9, false), 80, JpegCoding::kProgressive));
  // Headers that claim far more pixels than the data that follows.
  const std::string packet = std::string("\x85") + "\x10\x20\x30";  // 6 pixels of one colour
  sink.Write("tga_rle_claims_more.tga", TgaHeader(4096, 4096, 24, true, false) + packet + packet);
  sink.Write("tga_raw_claims_more.tga", TgaHeader(4096, 16, 32, false, true) + std::string(64, '\x7F'));
  sink.Write("png_claims_more.png", PngWithRows(4096, 4096, false, 1));
  sink.Write("jpeg_claims_more.jpg", JpegClaiming(EncodeJpeg(small, 50), 13841, 237));
}

FUZZ_SEEDS(particle_file) {
  const float pi = 3.14159265f;
  sink.Write("still.psi", ParticleRecord({30, 1, 1, 1, 0, 0, false, 0, 0, 0, 0, 1, 1, 0}));
  sink.Write("spray.psi", ParticleRecord({500, -1, 0.2f, 2, pi / 2, pi, true, 120, 40, -10, 15, 0.5f, 2, 3}));
  sink.Write("fountain.psi", ParticleRecord({80, 3, 0.5f, 1.5f, 0, pi / 4, false, 200, 300, 5, -5, 1, 0.1f, 1}));
}
