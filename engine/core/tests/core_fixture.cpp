#include "core_fixture.h"

#include <errno.h>

#include <fstream>
#include <sstream>

#include "standin/user32.h"
#include "standin/win32.h"

namespace coretest {

void CoreTest::SetUp() {
  standin::win32::ResetKernel();
  standin::win32::ResetKernelFiles();
  standin::win32::ResetUser();
  standin::d3d8::Reset();
  // A core still registered here means an earlier test kept a reference, and creating now would
  // hand back that old core instead of a fresh one.
  ASSERT_EQ(GetEngineCore(), nullptr) << "a core is left over from another test";
  core_ = CreateEngineCore(kEngineCoreVersion);
  ASSERT_NE(core_, nullptr);
  core_->System_SetState(State_UseSound, false);
  // One log per test binary: binaries run side by side in the same folder.
  log_name_ = std::string(program_invocation_short_name) + ".log";
  // The name is relative, so the core resolves it against the program folder.
  core_->System_SetState(State_LogFile, log_name_.c_str());
}

void CoreTest::TearDown() {
  while (GetEngineCore()) ReleaseEngineCore();
  // The release loop above gives back references a test left behind, such as a cache's, so these
  // checks see the core fully shut down.
  EXPECT_EQ(standin::d3d8::Live().Total(), 0) << "Direct3D objects left alive";
  EXPECT_EQ(standin::d3d8::InvalidCalls(), 0) << [] {
    std::string all;
    for (const std::string& s : standin::d3d8::InvalidCallLog()) all += s + "\n";
    return all;
  }();
  EXPECT_EQ(standin::win32::TimerPeriodBalance(), 0) << "timer periods left requested";
  standin::win32::ResetUser();
}

bool CoreTest::Initiate(int width, int height) {
  core_->System_SetState(State_Windowed, true);
  core_->System_SetState(State_ScreenWidth, width);
  core_->System_SetState(State_ScreenHeight, height);
  bool ok = core_->System_Initiate();
  // The failure carries the core's last error text, so the cause shows in the test output.
  EXPECT_TRUE(ok) << core_->System_GetLastError();
  return ok;
}

HWND CoreTest::MakeParent(int width, int height) { return MakeHostWindow(width, height); }

std::vector<std::string> CoreTest::LogLines() const { return FileLines(log_name_); }

HWND MakeHostWindow(int width, int height) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "CoreTestHost";
  // The result is not checked: the class may already exist from an earlier call, and
  // CreateWindowExA reports any real failure.
  RegisterClassA(&wc);
  HWND parent = CreateWindowExA(0, "CoreTestHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 30, width, height,
                                nullptr, nullptr, wc.hInstance, nullptr);
  EXPECT_NE(parent, nullptr);
  return parent;
}

void CoreTest::ExpectInvalidCalls(int count) {
  EXPECT_EQ(standin::d3d8::InvalidCalls(), count);
  // Cleared so that TearDown's check for zero invalid calls does not count these again.
  standin::d3d8::ClearInvalidCalls();
}

void CachedCoreTest::SetUp() {
  CoreTest::SetUp();
  ASSERT_TRUE(Initiate());
  core_->System_SetState(State_TextureFilter, false);
  SetResourceRoot(dir_.WinPath());
  cache_ = std::make_unique<ResourceCache>();
}

void CachedCoreTest::TearDown() {
  // The cache goes first, while the core is still alive, since ending the cache frees its textures
  // and effects through the core and gives back the core reference it holds.
  cache_.reset();
  SetResourceRoot("");
  CoreTest::TearDown();
}

standin::d3d8::Image CachedCoreTest::Frame(const std::function<void()>& draw) {
  EXPECT_TRUE(core_->Gfx_BeginScene());
  core_->Gfx_Clear(0xFF000000);
  draw();
  core_->Gfx_EndScene();
  // EndScene has to present for this to be the image of this frame.
  return standin::d3d8::LastPresented().image;
}

standin::d3d8::Image BackBuffer(EngineCore* core) {
  IDirect3DSurface8* surface = nullptr;
  // An uninitiated core has no device; the empty image then stands for no back buffer.
  if (!core->Gfx_GetDevice() ||
      FAILED(core->Gfx_GetDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface)))
    return {};
  standin::d3d8::Image image = standin::d3d8::ReadSurface(surface);
  // GetBackBuffer added a reference to the surface, which is given back here.
  surface->Release();
  return image;
}

Quad MakeQuad(float x0, float y0, float x1, float y1, uint32_t color, uint32_t tex, int blend, float u0, float v0,
              float u1, float v1) {
  Quad q{};
  // Corners run top-left, top-right, bottom-right, bottom-left at depth 0.5, with u following x
  // and v following y.
  q.v[0] = {x0, y0, 0.5f, color, u0, v0};
  q.v[1] = {x1, y0, 0.5f, color, u1, v0};
  q.v[2] = {x1, y1, 0.5f, color, u1, v1};
  q.v[3] = {x0, y1, 0.5f, color, u0, v1};
  q.tex = tex;
  q.blend = blend;
  return q;
}

std::string ReadFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::ostringstream out;
  // A missing file leaves the stream unreadable, so the result is the empty string.
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> FileLines(const std::string& host_path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(host_path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string HostPath(const std::string& windows_path) {
  // Only separators change; a drive letter and every other character stay as they are.
  std::string p = windows_path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

}  // namespace coretest
