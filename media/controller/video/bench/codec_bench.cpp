// Frames per second of the video codec as Mavrion uses it (the DivX
// adapters through "Divx.dll") against xvidcore called directly with the
// same settings, on the same 300 frames of the moving test pattern, at
// 320 x 240 and 640 x 480. Encoding: 24-bit bottom-up camera frames at
// quantizer 7 (quality 80), a key frame every 15, the slowest motion search;
// decoding: those frames into a 32-bit display picture. The last lines give
// each pair's rates and ratio (the medians when run with repetitions, e.g.
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true on a
// busy machine).

#include <benchmark/benchmark.h>
#include <xvid.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "divx_decoder.h"
#include "divx_encoder.h"
#include "divx_library.h"
#include "testing/video_frames.h"

namespace {

constexpr int kFrames = 300;
constexpr int kKeyInterval = 15;
constexpr int kQuant = 7;  // 32 - 80 x 0.31 = 7.2, as the library rounds it
// The library's slowest motion search (effort 5).
constexpr int kVopFlags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V | XVID_VOP_HQACPRED;
constexpr int kMotion = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_EXTSEARCH16 |
                        XVID_ME_HALFPELREFINE8 | XVID_ME_CHROMA_PVOP;
constexpr size_t kCheckBytes = 4;  // the library's check value after each frame

BITMAPINFOHEADER Header(int width, int height, int bits) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(hall::testing::DibRowBytes(width, bits) * height);
  return h;
}

// The camera frames and their encoded forms, made once per size.
struct Clip {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<uint8_t>> encoded;  // through the library, check value included
};

const Clip& ClipOf(int width, int height) {
  static std::map<int, Clip> clips;
  Clip& clip = clips[width];
  if (!clip.frames.empty()) return clip;
  for (int i = 0; i < kFrames; ++i) {
    clip.frames.push_back(hall::testing::ToDib(hall::testing::MovingPattern(i, width, height), 24));
  }
  BITMAPINFOHEADER in = Header(width, height, 24);
  EncoderParams params{0, 15, kKeyInterval, 80, 80, 100000};
  CDivxEncoder encoder;
  encoder.Open(&in, &params);
  std::vector<uint8_t> out(524280);
  for (auto& f : clip.frames) {
    VideoCodecFrame frame{f.data(), static_cast<DWORD>(f.size()), out.data(), static_cast<DWORD>(out.size()), 0};
    encoder.Process(&frame);
    clip.encoded.emplace_back(out.begin(), out.begin() + frame.dwOutputLength);
  }
  return clip;
}

void BM_DivxEncode(benchmark::State& state) {
  int width = static_cast<int>(state.range(0)), height = width * 3 / 4;
  const Clip& clip = ClipOf(width, height);
  BITMAPINFOHEADER in = Header(width, height, 24);
  EncoderParams params{0, 15, kKeyInterval, 80, 80, 100000};
  std::vector<uint8_t> out(524280);
  for (auto _ : state) {
    CDivxEncoder encoder;
    encoder.Open(&in, &params);
    for (const auto& f : clip.frames) {
      VideoCodecFrame frame{f.data(), static_cast<DWORD>(f.size()), out.data(), static_cast<DWORD>(out.size()), 0};
      if (!encoder.Process(&frame)) state.SkipWithError("encoding failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_XvidEncode(benchmark::State& state) {
  int width = static_cast<int>(state.range(0)), height = width * 3 / 4;
  const Clip& clip = ClipOf(width, height);
  int stride = static_cast<int>(hall::testing::DibRowBytes(width, 24));
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 8 + 65536);
  for (auto _ : state) {
    xvid_enc_create_t c{};
    c.version = XVID_VERSION;
    c.profile = XVID_PROFILE_AS_L4;
    c.width = width;
    c.height = height;
    c.num_threads = 1;
    c.global = XVID_GLOBAL_CLOSED_GOP;
    c.fincr = 1;
    c.fbase = 15;
    c.max_key_interval = kKeyInterval;
    for (int i = 0; i < 3; ++i) {
      c.min_quant[i] = 1;
      c.max_quant[i] = 31;
    }
    xvid_encore(nullptr, XVID_ENC_CREATE, &c, nullptr);
    for (const auto& f : clip.frames) {
      xvid_enc_frame_t frame{};
      frame.version = XVID_VERSION;
      frame.vop_flags = kVopFlags;
      frame.motion = kMotion;
      frame.input.csp = XVID_CSP_BGR | XVID_CSP_VFLIP;
      frame.input.plane[0] = const_cast<uint8_t*>(f.data());
      frame.input.stride[0] = stride;
      frame.type = XVID_TYPE_AUTO;
      frame.quant = kQuant;
      frame.bitstream = out.data();
      frame.length = static_cast<int>(out.size());
      xvid_enc_stats_t stats{};
      stats.version = XVID_VERSION;
      if (xvid_encore(c.handle, XVID_ENC_ENCODE, &frame, &stats) <= 0) state.SkipWithError("encoding failed");
    }
    xvid_encore(c.handle, XVID_ENC_DESTROY, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_DivxDecode(benchmark::State& state) {
  int width = static_cast<int>(state.range(0)), height = width * 3 / 4;
  const Clip& clip = ClipOf(width, height);
  BITMAPINFOHEADER display = Header(width, height, 32);
  std::vector<uint8_t> picture(display.biSizeImage);
  for (auto _ : state) {
    CDivxDecoder decoder;
    decoder.Open(&display, nullptr);
    for (const auto& e : clip.encoded) {
      VideoCodecFrame frame{e.data(), static_cast<DWORD>(e.size()), picture.data(), static_cast<DWORD>(picture.size()),
                            0};
      if (!decoder.Process(&frame)) state.SkipWithError("decoding failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_XvidDecode(benchmark::State& state) {
  int width = static_cast<int>(state.range(0)), height = width * 3 / 4;
  const Clip& clip = ClipOf(width, height);
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
  for (auto _ : state) {
    xvid_dec_create_t c{};
    c.version = XVID_VERSION;
    xvid_decore(nullptr, XVID_DEC_CREATE, &c, nullptr);
    for (const auto& e : clip.encoded) {
      const uint8_t* data = e.data();
      int left = static_cast<int>(e.size() - kCheckBytes);
      while (left > 0) {
        xvid_dec_frame_t frame{};
        frame.version = XVID_VERSION;
        frame.general = XVID_LOWDELAY;
        frame.bitstream = const_cast<uint8_t*>(data);
        frame.length = left;
        frame.output.csp = XVID_CSP_BGRA | XVID_CSP_VFLIP;
        frame.output.plane[0] = picture.data();
        frame.output.stride[0] = width * 4;
        xvid_dec_stats_t stats{};
        stats.version = XVID_VERSION;
        int used = xvid_decore(c.handle, XVID_DEC_DECODE, &frame, &stats);
        if (used <= 0) break;
        data += used;
        left -= used;
        if (stats.type > 0) break;
      }
    }
    xvid_decore(c.handle, XVID_DEC_DESTROY, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_DivxEncode)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_XvidEncode)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DivxDecode)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_XvidDecode)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the runs as usual and keeps each one's rate for the ratios.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The rate of the run named `name` (with or without options after it);
  // with repetitions, their median.
  double RateOf(const std::string& name) const {
    double single = 0;
    for (const auto& [run, rate] : rates) {
      if (run != name && run.rfind(name + "/", 0) != 0) continue;
      if (run.size() > 7 && run.compare(run.size() - 7, 7, "_median") == 0) return rate;
      if (run.find('_', name.size()) == std::string::npos) single = rate;
    }
    return single;
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  if (!LoadDivx(nullptr)) {
    std::fprintf(stderr, "Divx.dll is not beside the benchmark\n");
    return 1;
  }
  xvid_gbl_init_t init{};
  init.version = XVID_VERSION;
  xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* work : {"Encode", "Decode"}) {
    for (int width : {320, 640}) {
      std::string suffix = std::string(work) + "/" + std::to_string(width);
      double ours = reporter.RateOf("BM_Divx" + suffix), theirs = reporter.RateOf("BM_Xvid" + suffix);
      if (ours <= 0 || theirs <= 0) continue;
      std::printf("%s %dx%d: Divx.dll %.0f frames/s, xvidcore %.0f frames/s, ratio %.2f\n", work, width, width * 3 / 4,
                  ours, theirs, ours / theirs);
    }
  }
  benchmark::Shutdown();
  UnloadDivx();
  return 0;
}
