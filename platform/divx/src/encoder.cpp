// The encoder half: "encore" over xvidcore's encoder.

#include <xvid.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "codec_internal.h"
#include "divx/xvid_format.h"

namespace divx {

namespace {

// Motion search effort 1 (fastest) to 5 (best): the frame and motion flags
// of each step.
struct Effort {
  int vop_flags;
  int motion;
};
constexpr Effort kEfforts[] = {
    {0, 0},
    {XVID_VOP_HALFPEL, XVID_ME_HALFPELREFINE16},
    {XVID_VOP_HALFPEL | XVID_VOP_INTER4V, XVID_ME_HALFPELREFINE16 | XVID_ME_HALFPELREFINE8},
    {XVID_VOP_HALFPEL | XVID_VOP_INTER4V,
     XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_HALFPELREFINE8 | XVID_ME_CHROMA_PVOP},
    {XVID_VOP_HALFPEL | XVID_VOP_INTER4V | XVID_VOP_HQACPRED,
     XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_EXTSEARCH16 | XVID_ME_HALFPELREFINE8 |
         XVID_ME_CHROMA_PVOP},
};

// The largest frame xvidcore can write for a picture: an intra frame of
// escape-coded coefficients stays well below 8 bytes per pixel.
size_t WorstFrameBytes(const XvidPicture& p) {
  return static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 8 + 65536;
}

class Encoder {
 public:
  ~Encoder() {
    if (xvid_) xvid_encore(xvid_, XVID_ENC_DESTROY, nullptr, nullptr);
  }

  int Open(const BITMAPINFOHEADER* input, const DivxEncoderSettings& s) {
    if (!XvidPictureOf(input, &picture_)) return DIVX_ERR_FORMAT;
    if (s.rate_mode != DIVX_RC_BITRATE && s.rate_mode != DIVX_RC_QUANTIZER) return DIVX_ERR_PARAM;
    int effort = std::clamp(s.effort, 1, 5);
    vop_flags_ = kEfforts[effort - 1].vop_flags;
    motion_ = kEfforts[effort - 1].motion;
    quant_ = s.rate_mode == DIVX_RC_QUANTIZER ? std::clamp(static_cast<int>(std::lround(s.quantizer)), 1, 31) : 0;
    scratch_.resize(WorstFrameBytes(picture_));
    return Create(s);
  }

  int Encode(DivxEncodeFrame* frame, DivxEncodeResult* result) {
    int capacity = frame->length;
    frame->length = 0;
    if (!frame->input || !frame->output || capacity < 0) return DIVX_ERR_PARAM;
    xvid_enc_frame_t f{};
    f.version = XVID_VERSION;
    f.vop_flags = vop_flags_;
    f.motion = motion_;
    f.input.csp = picture_.csp;
    f.input.plane[0] = const_cast<void*>(frame->input);
    f.input.stride[0] = picture_.stride;
    f.type = XVID_TYPE_AUTO;
    f.quant = quant_;
    f.bitstream = scratch_.data();
    f.length = static_cast<int>(scratch_.size());
    xvid_enc_stats_t stats{};
    stats.version = XVID_VERSION;
    int n = xvid_encore(xvid_, XVID_ENC_ENCODE, &f, &stats);
    if (n <= 0) return n == 0 ? DIVX_ERR_NO_FRAME : DIVX_ERR_FORMAT;
    if (static_cast<int64_t>(n) + kCheckBytes > capacity) return DIVX_ERR_OVERFLOW;
    auto* out = static_cast<uint8_t*>(frame->output);
    std::copy_n(scratch_.data(), n, out);
    uint32_t check = CheckValue(out, static_cast<size_t>(n));
    for (int i = 0; i < kCheckBytes; ++i) out[n + i] = static_cast<uint8_t>(check >> (8 * i));
    frame->length = n + kCheckBytes;
    if (result) {
      *result = DivxEncodeResult{};
      result->quantizer = stats.quant;
      result->length = frame->length;
      result->frame_type = (f.out_flags & XVID_KEYFRAME) ? 'I' : 'P';
    }
    return DIVX_OK;
  }

 private:
  int Create(const DivxEncoderSettings& s) {
    xvid_plugin_single_t single{};
    single.version = XVID_VERSION;
    single.bitrate = std::max(s.bitrate, 1);
    xvid_enc_plugin_t plugin{xvid_plugin_single, &single};
    xvid_enc_create_t c{};
    c.version = XVID_VERSION;
    c.profile = XVID_PROFILE_AS_L4;
    c.width = picture_.width;
    c.height = picture_.height;
    if (quant_ == 0) {
      c.num_plugins = 1;
      c.plugins = &plugin;
    }
    c.num_threads = 1;
    c.max_bframes = 0;
    c.global = XVID_GLOBAL_CLOSED_GOP;
    c.fincr = std::max(s.frame_rate_base, 1);
    c.fbase = std::max(s.frame_rate, 1);
    c.max_key_interval = s.key_interval > 0 ? s.key_interval : c.fbase * 10 / c.fincr + 1;
    for (int i = 0; i < 3; ++i) {
      c.min_quant[i] = 1;
      c.max_quant[i] = 31;
    }
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &c, nullptr) < 0 || !c.handle) return DIVX_ERR_FORMAT;
    xvid_ = c.handle;
    return DIVX_OK;
  }

  void* xvid_ = nullptr;
  XvidPicture picture_;
  int vop_flags_ = 0;
  int motion_ = 0;
  int quant_ = 0;  // 0: the rate control picks it
  std::vector<uint8_t> scratch_;
};

LiveHandles<Encoder>& Encoders() {
  static LiveHandles<Encoder> table;  // unloading the library ends it
  return table;
}

int Open(void** handle, const BITMAPINFOHEADER* input, const DivxEncoderSettings* settings) {
  if (!handle || !input || !settings) return DIVX_ERR_PARAM;
  *handle = nullptr;
  if (!StartXvid()) return DIVX_ERR_MEMORY;
  auto encoder = std::make_unique<Encoder>();
  int r = encoder->Open(input, *settings);
  if (r == DIVX_OK) *handle = Encoders().Add(std::move(encoder));
  return r;
}

}  // namespace

int Encode(void* handle, int operation, void* param1, void* param2) {
  switch (operation) {
    case ENC_OPT_INIT:
      return Open(static_cast<void**>(handle), static_cast<const BITMAPINFOHEADER*>(param1),
                  static_cast<const DivxEncoderSettings*>(param2));
    case ENC_OPT_RELEASE:
      return Encoders().Remove(handle) ? DIVX_OK : DIVX_ERR_HANDLE;
    case ENC_OPT_ENCODE: {
      Encoder* e = Encoders().Find(handle);
      if (!e) return DIVX_ERR_HANDLE;
      if (!param1) return DIVX_ERR_PARAM;
      return e->Encode(static_cast<DivxEncodeFrame*>(param1), static_cast<DivxEncodeResult*>(param2));
    }
    default:
      return DIVX_ERR_OPERATION;
  }
}

}  // namespace divx
