#pragma once
// Test support of the engine core: a fixture that starts every test from
// reset stand-ins with a fresh core, and checks at its end that the core let
// go of every Direct3D object and broke no Direct3D rule.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sprocade/engine_core.h"
#include "sprocade/resource_cache.h"
#include "standin/d3d8.h"
#include "testing/temp_dir.h"

namespace coretest {

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Windowed 800 x 600 (or the given size), no sound; false with the
  // last-error text as a test failure.
  bool Initiate(int width = 800, int height = 600);
  // A visible top-level window to host the engine window.
  HWND MakeParent(int width = 1000, int height = 700);
  // Lines of the test's log file.
  std::vector<std::string> LogLines() const;
  // Invalid Direct3D calls a test makes on purpose: checked and forgotten.
  void ExpectInvalidCalls(int count);

  EngineCore* core_ = nullptr;
  std::string log_name_;
};

// A started core (800 x 600) with a resource cache whose root is a
// temporary folder, and texture filtering off so that drawn pixels are the
// texels themselves.
class CachedCoreTest : public CoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One frame cleared to opaque black with the given drawing, as presented.
  standin::d3d8::Image Frame(const std::function<void()>& draw);

  hall::testing::TempDir dir_;
  std::unique_ptr<ResourceCache> cache_;
};

// The pixels of the device's back buffer.
standin::d3d8::Image BackBuffer(EngineCore* core);

// A quad of four vertices at the pixel rectangle (x0, y0)-(x1, y1), with
// texture coordinates 0..1 unless given.
Quad MakeQuad(float x0, float y0, float x1, float y1, uint32_t color, uint32_t tex = 0, int blend = BlendDefault,
              float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);

// A visible top-level window of width x height at (20, 30), to host an
// engine window; a test failure when it cannot be made.
HWND MakeHostWindow(int width = 1000, int height = 700);

// Reads a whole host file ("" when missing).
std::string ReadFile(const std::string& host_path);
// The lines of a host file (none when missing).
std::vector<std::string> FileLines(const std::string& host_path);
// The host form of a path the system holds in Windows form.
std::string HostPath(const std::string& windows_path);

}  // namespace coretest
