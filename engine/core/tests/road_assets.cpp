#include "road_assets.h"

#include <array>
#include <bit>
#include <cstdint>
#include <fstream>
#include <vector>

#include "standin/d3d8.h"
#include "wire.h"

namespace road {
namespace {

// An image of h x h cells side by side, one colour each.
bool WriteCells(const std::string& path, int w, int h, const std::vector<uint32_t>& cells) {
  standin::d3d8::Image image;
  image.width = w;
  image.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.pixels.push_back(cells[static_cast<size_t>(x / h) % cells.size()]);
  return standin::d3d8::SavePng(image, path);
}

// A hundred particles a second, endlessly, that stay where they are born
// for ten seconds, twice the sprite's size, yellow.
bool WriteSpark(const std::string& path) {
  std::array<uint8_t, 128> bytes{};
  wire::Writer out(bytes);
  auto f = [&](float v) { out.U32(std::bit_cast<uint32_t>(v)); };
  out.U32(0).U32(100);
  f(-1);                    // lifetime
  f(10), f(10);             // particle life
  f(0), f(0);               // direction, spread
  out.U32(0);               // relative and padding
  for (int i = 0; i < 8; ++i) f(0);  // speed and accelerations
  f(2), f(2), f(0);         // size
  f(0), f(0), f(0);         // spin
  for (float v : {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f}) f(v);
  f(0), f(0);
  if (out.size() != bytes.size()) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

bool WriteAssets(const std::string& host_folder) {
  constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
  const std::string at = host_folder + "/";
  return WriteCells(at + kSprite, 16, 16, {kRed}) && WriteCells(at + kStrip, 32, 16, {kRed, kBlue}) &&
         WriteCells(at + kMesh, 32, 32, {kGreen}) && WriteCells(at + kDot, 4, 4, {kWhite}) &&
         WriteSpark(at + kSpark);
}

}  // namespace road
