#pragma once
// The assets of the engine's road program (road_program.cpp): the images
// and the particle file its game loads. The program writes them when it is
// given no folder of its own; its test writes them for the folder it names.

#include <string>

namespace road {

constexpr const char* kSprite = "red.png";     // 16x16 red
constexpr const char* kStrip = "strip.png";    // two 16x16 cells, red then blue
constexpr const char* kMesh = "green.png";     // 32x32 green
constexpr const char* kDot = "dot.png";        // 4x4 white: one particle
constexpr const char* kSpark = "spark.psi";    // the particle system

// Writes every asset into a folder (host path, which exists); false when a
// file could not be written.
bool WriteAssets(const std::string& host_folder);

}  // namespace road
