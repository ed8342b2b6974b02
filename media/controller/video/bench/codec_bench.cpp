// Frames per second of the video codec as Mavrion uses it (the DivX
// adapters through "Divx.dll") against xvidcore called directly with the
// same settings, on the same 300 frames of the moving test pattern, at
// 320 x 240 and 640 x 480. Encoding: 24-bit bottom-up camera frames at
// quantizer 7 (quality 80), a key frame every 15, the slowest motion search;
// decoding: those frames into a 32-bit display picture.
//
// Each side works through the clip frame by frame, a fresh encoder or
// decoder at the clip's start; the two take turns, 15 frames of each
// (SideBySide), so both figures come from the same stretch of time. Before
// timing, both go through the whole clip once and must give the same
// bitstream (Divx.dll's without the check value it adds) and the same
// pictures (only when a benchmark is about to run). The last lines give,
// per size, each side's frames per second and the ratio of times (Divx.dll
// / xvidcore; above 1 is slower): medians of the repetitions in each of the
// two orders of setting up (see Interleaved), then their geometric mean (or
// the one order a filter picked). By default each benchmark runs for at
// least 2 s, three times; --benchmark_min_time and --benchmark_repetitions
// say otherwise. Run it pinned to one core (taskset -c N).

#include <benchmark/benchmark.h>
#include <xvid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "divx_decoder.h"
#include "divx_encoder.h"
#include "divx_library.h"
#include "testing/bench_times.h"
#include "testing/video_frames.h"

namespace {

constexpr int kFrames = 300;
constexpr int kKeyInterval = 15;
constexpr int kWidths[] = {320, 640};
constexpr int kQuant = 7;  // 32 - 80 x 0.31 = 7.2, as the library rounds it
// The library's slowest motion search (effort 5).
constexpr int kVopFlags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V | XVID_VOP_HQACPRED;
constexpr int kMotion = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_EXTSEARCH16 |
                        XVID_ME_HALFPELREFINE8 | XVID_ME_CHROMA_PVOP;
constexpr DWORD kCheckBytes = 4;  // the library's check value after each frame
constexpr EncoderParams kParams{0, 15, kKeyInterval, 80, 80, 100000};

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
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<uint8_t>> encoded;  // through the library, check value included
};

// ---- The four sides ------------------------------------------------------------------------
// Each Next() handles the clip's next frame (starting afresh at frame 0) and
// gives what came out, empty when that failed.

// Mavrion's adapter through "Divx.dll": the encoder over the camera frames,
// or the decoder over the encoded ones; `trailer` bytes at the end of each
// result (the check value) are left out of what Next gives.
template <class Codec>
class DivxSide {
 public:
  DivxSide(BITMAPINFOHEADER format, const EncoderParams* params, const std::vector<std::vector<uint8_t>>& input,
           size_t output_bytes, DWORD trailer)
      : format_(format), params_(params), input_(input), out_(output_bytes), trailer_(trailer) {}
  std::span<const uint8_t> Next() {
    if (at_ == 0) codec_.Open(&format_, params_);
    const auto& in = input_[at_];
    at_ = (at_ + 1) % kFrames;
    VideoCodecFrame frame{in.data(), static_cast<DWORD>(in.size()), out_.data(), static_cast<DWORD>(out_.size()), 0};
    if (!codec_.Process(&frame) || frame.dwOutputLength < trailer_) return {};
    return {out_.data(), frame.dwOutputLength - trailer_};
  }

 private:
  BITMAPINFOHEADER format_;
  const EncoderParams* params_;
  const std::vector<std::vector<uint8_t>>& input_;
  std::vector<uint8_t> out_;
  DWORD trailer_;
  Codec codec_;
  int at_ = 0;
};

struct DivxEncodeSide : DivxSide<CDivxEncoder> {
  explicit DivxEncodeSide(const Clip& clip)
      : DivxSide(Header(clip.width, clip.height, 24), &kParams, clip.frames, 524280, kCheckBytes) {}
};

struct DivxDecodeSide : DivxSide<CDivxDecoder> {
  explicit DivxDecodeSide(const Clip& clip)
      : DivxSide(Header(clip.width, clip.height, 32), nullptr, clip.encoded,
                 static_cast<size_t>(clip.width) * clip.height * 4, 0) {}
};

class XvidEncodeSide {
 public:
  explicit XvidEncodeSide(const Clip& clip)
      : clip_(clip),
        stride_(static_cast<int>(hall::testing::DibRowBytes(clip.width, 24))),
        out_(static_cast<size_t>(clip.width) * clip.height * 8 + 65536) {}
  ~XvidEncodeSide() { Close(); }
  std::span<const uint8_t> Next() {
    if (at_ == 0) Create();
    const auto& f = clip_.frames[at_];
    at_ = (at_ + 1) % kFrames;
    xvid_enc_frame_t frame{};
    frame.version = XVID_VERSION;
    frame.vop_flags = kVopFlags;
    frame.motion = kMotion;
    frame.input.csp = XVID_CSP_BGR | XVID_CSP_VFLIP;
    frame.input.plane[0] = const_cast<uint8_t*>(f.data());
    frame.input.stride[0] = stride_;
    frame.type = XVID_TYPE_AUTO;
    frame.quant = kQuant;
    frame.bitstream = out_.data();
    frame.length = static_cast<int>(out_.size());
    xvid_enc_stats_t stats{};
    stats.version = XVID_VERSION;
    int n = handle_ ? xvid_encore(handle_, XVID_ENC_ENCODE, &frame, &stats) : 0;
    return n > 0 ? std::span<const uint8_t>(out_.data(), static_cast<size_t>(n)) : std::span<const uint8_t>();
  }

 private:
  void Create() {
    Close();
    xvid_enc_create_t c{};
    c.version = XVID_VERSION;
    c.profile = XVID_PROFILE_AS_L4;
    c.width = clip_.width;
    c.height = clip_.height;
    c.num_threads = 1;
    c.global = XVID_GLOBAL_CLOSED_GOP;
    c.fincr = 1;
    c.fbase = 15;
    c.max_key_interval = kKeyInterval;
    for (int i = 0; i < 3; ++i) {
      c.min_quant[i] = 1;
      c.max_quant[i] = 31;
    }
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &c, nullptr) >= 0) handle_ = c.handle;
  }
  void Close() {
    if (handle_) xvid_encore(handle_, XVID_ENC_DESTROY, nullptr, nullptr);
    handle_ = nullptr;
  }

  const Clip& clip_;
  int stride_;
  std::vector<uint8_t> out_;
  void* handle_ = nullptr;
  int at_ = 0;
};

class XvidDecodeSide {
 public:
  explicit XvidDecodeSide(const Clip& clip)
      : clip_(clip), picture_(static_cast<size_t>(clip.width) * clip.height * 4) {}
  ~XvidDecodeSide() { Close(); }
  std::span<const uint8_t> Next() {
    if (at_ == 0) Create();
    const auto& e = clip_.encoded[at_];
    at_ = (at_ + 1) % kFrames;
    const uint8_t* data = e.data();
    int left = static_cast<int>(e.size() - kCheckBytes);
    while (handle_ && left > 0) {
      xvid_dec_frame_t frame{};
      frame.version = XVID_VERSION;
      frame.general = XVID_LOWDELAY;
      frame.bitstream = const_cast<uint8_t*>(data);
      frame.length = left;
      frame.output.csp = XVID_CSP_BGRA | XVID_CSP_VFLIP;
      frame.output.plane[0] = picture_.data();
      frame.output.stride[0] = clip_.width * 4;
      xvid_dec_stats_t stats{};
      stats.version = XVID_VERSION;
      int used = xvid_decore(handle_, XVID_DEC_DECODE, &frame, &stats);
      if (used <= 0) break;
      if (stats.type > 0) return picture_;
      data += used;
      left -= used;
    }
    return {};
  }

 private:
  void Create() {
    Close();
    xvid_dec_create_t c{};
    c.version = XVID_VERSION;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &c, nullptr) >= 0) handle_ = c.handle;
  }
  void Close() {
    if (handle_) xvid_decore(handle_, XVID_DEC_DESTROY, nullptr, nullptr);
    handle_ = nullptr;
  }

  const Clip& clip_;
  std::vector<uint8_t> picture_;
  void* handle_ = nullptr;
  int at_ = 0;
};

// --------------------------------------------------------------------------------------------

const Clip& ClipOf(int width) {
  static std::map<int, Clip> clips;
  Clip& clip = clips[width];
  if (!clip.frames.empty()) return clip;
  clip.width = width;
  clip.height = width * 3 / 4;
  for (int i = 0; i < kFrames; ++i) {
    clip.frames.push_back(hall::testing::ToDib(hall::testing::MovingPattern(i, clip.width, clip.height), 24));
  }
  DivxSide<CDivxEncoder> encoder(Header(clip.width, clip.height, 24), &kParams, clip.frames, 524280, 0);
  for (int i = 0; i < kFrames; ++i) {
    const std::span<const uint8_t> bytes = encoder.Next();
    clip.encoded.emplace_back(bytes.begin(), bytes.end());
  }
  return clip;
}

// Both sides through the whole clip: every frame must come out, the same on
// both.
template <class Ours, class Reference>
bool SameOutput(const char* work, const Clip& clip) {
  Ours ours(clip);
  Reference reference(clip);
  for (int i = 0; i < kFrames; ++i) {
    std::span<const uint8_t> a = ours.Next(), b = reference.Next();
    if (a.empty() || b.empty() || !std::equal(a.begin(), a.end(), b.begin(), b.end())) {
      std::fprintf(stderr, "%s %dx%d, frame %d: Divx.dll gives %zu bytes, xvidcore %zu, %s\n", work, clip.width,
                   clip.height, i, a.size(), b.size(), a.empty() || b.empty() ? "one failed" : "not the same");
      return false;
    }
  }
  return true;
}

// Whichever side sets up its codec first runs several per cent faster
// (xvidcore against itself: 0.93 one way, 1.06 the other, at 640 x 480), so
// each pair runs both ways: the second argument 0 sets ours up first, 1 the
// reference. The first frame, outside the timing, sets both up.
template <class Ours, class Reference>
void Interleaved(benchmark::State& state) {
  const Clip& clip = ClipOf(static_cast<int>(state.range(0)));
  Ours ours(clip);
  Reference reference(clip);
  bool failed = false;
  if (state.range(1) == 0) {
    failed |= ours.Next().empty();
    failed |= reference.Next().empty();
  } else {
    failed |= reference.Next().empty();
    failed |= ours.Next().empty();
  }
  hall::testing::SideBySide(
      state, kKeyInterval, [&] { failed |= ours.Next().empty(); }, [&] { failed |= reference.Next().empty(); });
  if (failed) state.SkipWithError("a frame failed");
}

void BM_Encode(benchmark::State& state) { Interleaved<DivxEncodeSide, XvidEncodeSide>(state); }
void BM_Decode(benchmark::State& state) { Interleaved<DivxDecodeSide, XvidDecodeSide>(state); }
BENCHMARK(BM_Encode)->ArgsProduct({{320, 640}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->ArgsProduct({{320, 640}, {0, 1}})->Unit(benchmark::kMillisecond);

double FramesPerSecond(double micros) { return micros > 0 ? 1e6 / micros : 0; }

// A figure over the set-up orders of a pair that ran: the geometric mean of
// each order's median (0 when neither ran).
template <class Median>
double OverOrders(const hall::testing::TimesReporter& times, const std::string& name, Median median) {
  double product = 1;
  int orders = 0;
  for (const char* order : {"/0", "/1"}) {
    if (!times.Has(name + order)) continue;
    product *= median(name + order);
    ++orders;
  }
  return orders ? std::pow(product, 1.0 / orders) : 0;
}

// Which orders a figure of the summary comes from.
const char* Orders(const hall::testing::TimesReporter& times, const std::string& name) {
  const bool ours_first = times.Has(name + "/0"), reference_first = times.Has(name + "/1");
  return ours_first && reference_first ? "both" : ours_first ? "ours first" : "xvidcore first";
}

}  // namespace

int main(int argc, char** argv) {
  if (!hall::testing::ParseOptions(&argc, argv, {"--benchmark_min_time=2", "--benchmark_repetitions=3"})) return 2;
  if (!LoadDivx(nullptr)) {
    std::fprintf(stderr, "Divx.dll is not beside the benchmark\n");
    return 1;
  }
  xvid_gbl_init_t init{};
  init.version = XVID_VERSION;
  xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
  hall::testing::TimesReporter times([] {
    for (int width : kWidths) {
      if (!SameOutput<DivxEncodeSide, XvidEncodeSide>("Encode", ClipOf(width)) ||
          !SameOutput<DivxDecodeSide, XvidDecodeSide>("Decode", ClipOf(width))) {
        return false;
      }
    }
    std::printf("Divx.dll and xvidcore give the same bitstreams and pictures for the %d frames at each size.\n",
                kFrames);
    return true;
  });
  if (!hall::testing::RunPicked(&times)) return 2;
  hall::testing::SummaryTable table(
      "\nFrames per second, %d frames of each in turn, medians of the repetitions, geometric mean of"
      " the set-up orders that ran (ratio = Divx.dll's time / xvidcore's):\n  %-8s %8s %10s %10s %7s  %s\n",
      kKeyInterval, "", "size", "Divx.dll", "xvidcore", "ratio", "orders");
  for (const char* work : {"Encode", "Decode"}) {
    for (int width : kWidths) {
      std::string name = std::string("BM_") + work + "/" + std::to_string(width);
      auto side = [&](const char* counter) {
        return OverOrders(times, name, [&](const std::string& n) { return times.MedianCounter(n, counter); });
      };
      double ratio = OverOrders(
          times, name, [&](const std::string& n) { return times.MedianRatio(n, "ours_us", "reference_us"); });
      if (ratio <= 0) continue;
      table.Row("  %-8s %4dx%-3d %10.0f %10.0f %7.2f  %s\n", work, width, width * 3 / 4,
                FramesPerSecond(side("ours_us")), FramesPerSecond(side("reference_us")), ratio,
                Orders(times, name));
    }
  }
  benchmark::Shutdown();
  UnloadDivx();
  return 0;
}
