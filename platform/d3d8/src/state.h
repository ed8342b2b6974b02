#pragma once
// Process-wide state of the stand-in: configuration set by tests, failure
// injection, the journal, counters and the last presented frame.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "present.h"
#include "standin/d3d8.h"
#include "standin/detail/d3d8_present.h"

namespace standin::d3d8::impl {

class Device;

struct Config {
  AdapterIdentity identity;
  D3DDISPLAYMODE desktop{};
  std::vector<D3DDISPLAYMODE> modes;
  bool pow2_only = false;
  bool square_only = false;
  UINT max_texture = 2048;
  std::vector<D3DFORMAT> texture_formats;
  std::vector<D3DFORMAT> target_formats;
  UINT pitch_alignment = 4;

  bool TextureFormat(D3DFORMAT f) const;
  bool TargetFormat(D3DFORMAT f) const;
};

enum class LiveKind { Direct3D, Device, Texture, Surface, VertexBuffer, IndexBuffer, Count };

struct Global {
  std::mutex mu;
  Config cfg;
  struct Failure {
    HRESULT result;
    unsigned skip;
  };
  std::map<Op, Failure> failures;
  std::set<Device*> devices;

  std::vector<DrawCall> journal;
  std::vector<std::string> invalid_log;
  int invalid = 0;

  // Presented frames (present.h): the last one of each window that has not
  // fetched it, and the last one of all.
  std::map<HWND, Presented> frames;
  HWND last_window = nullptr;
  bool any_presented = false;
  int presents = 0;
  // Where Present delivers: windows, or else a test's sink (if any).
  bool to_windows = false;
  standin::detail::PresentSink sink;

  std::atomic<int> live[static_cast<int>(LiveKind::Count)] = {};
  std::atomic<bool> raster{true};
  std::atomic<bool> fast_paths{true};
  std::atomic<bool> journal_on{true};
};

Global& G();
Config CurrentConfig();
// True when the call must fail; *result is the failure to report.
bool ShouldFail(Op op, HRESULT* result);
void ReportInvalid(const std::string& what);
void CountLive(LiveKind kind, int delta);
void RecordDraw(const DrawCall& call);

}  // namespace standin::d3d8::impl
