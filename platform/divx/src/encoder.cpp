// The encoder half: "encore" over xvidcore's encoder.

#include <xvid.h>

#include <algorithm>
#include <cmath>

#include "codec_internal.h"
#include "divx/xvid_session.h"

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
    {XVID_VOP_HALFPEL | XVID_VOP_INTER4V | XVID_VOP_HQACPRED, XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 |
                                                                  XVID_ME_EXTSEARCH16 | XVID_ME_HALFPELREFINE8 |
                                                                  XVID_ME_CHROMA_PVOP},
};

class Encoder {
 public:
  int Open(const BITMAPINFOHEADER* input, const DivxEncoderSettings& s) {
    XvidPicture picture;
    if (!XvidPictureOf(input, &picture)) return DIVX_ERR_FORMAT;
    if (s.rate_mode != DIVX_RC_BITRATE && s.rate_mode != DIVX_RC_QUANTIZER) return DIVX_ERR_PARAM;
    // Out-of-range efforts take the nearest step: 0 uses the fastest and 7 uses the best, at index
    // 4.
    const Effort& effort = kEfforts[std::clamp(s.effort, 1, 5) - 1];
    frame_.vop_flags = effort.vop_flags;
    frame_.motion = effort.motion;
    XvidEncoder::Config config;
    // Raw values are passed on here, and XvidEncoder::Create raises values below 1 to 1.
    config.fbase = s.frame_rate;
    config.fincr = s.frame_rate_base;
    // Integer frames per second: 30000 / 1001 gives 29, so the default key interval is 290. A rate
    // of 1 / 2 gives 0, which max lifts to 1, so the interval is 10.
    int fps = std::max(s.frame_rate, 1) / std::max(s.frame_rate_base, 1);
    config.max_key_interval = s.key_interval > 0 ? s.key_interval : std::max(fps, 1) * 10;
    if (s.rate_mode == DIVX_RC_QUANTIZER) {
      // The fixed quantizer is rounded, then clamped: 0.4 becomes 1. In bitrate mode frame_.quant
      // stays 0, so the rate control picks each frame's quantizer.
      frame_.quant = std::clamp(static_cast<int>(std::lround(s.quantizer)), 1, 31);
    } else {
      // At least 1, because Create installs the rate control plugin only for a bitrate above 0.
      config.bitrate = std::max(s.bitrate, 1);
    }
    return xvid_.Create(picture, config) ? DIVX_OK : DIVX_ERR_FORMAT;
  }

  // The MPEG-4 data, then its check value.
  int Encode(DivxEncodeFrame* frame, DivxEncodeResult* result) {
    int capacity = frame->length;
    // The length is cleared first, so every failure below reports 0 encoded bytes.
    frame->length = 0;
    if (!frame->input || !frame->output || capacity < 0) return DIVX_ERR_PARAM;
    if (capacity < kCheckBytes) return DIVX_ERR_OVERFLOW;
    auto* out = static_cast<uint8_t*>(frame->output);
    XvidEncoder::Result r;
    // Four bytes of the capacity are held back for the check value. With a capacity of 1000, the
    // MPEG-4 data may take at most 996 bytes.
    int status = xvid_.Encode(frame->input, frame_, out, static_cast<size_t>(capacity - kCheckBytes), &r);
    if (status != DIVX_OK) return status;
    uint32_t check = CheckValue(out, static_cast<size_t>(r.length));
    // The check value is written least significant byte first, straight after the data, as the
    // decoder reads it.
    for (int i = 0; i < kCheckBytes; ++i) out[r.length + i] = static_cast<uint8_t>(check >> (8 * i));
    frame->length = r.length + kCheckBytes;
    // The result record is optional; a null pointer skips it.
    if (result) {
      *result = DivxEncodeResult{};
      result->quantizer = r.quant;
      result->length = frame->length;
      result->frame_type = r.key ? 'I' : 'P';
    }
    return DIVX_OK;
  }

 private:
  XvidEncoder xvid_;
  // These are the per-frame flags and fixed quantizer chosen at Open, reused for every frame.
  XvidEncoder::Frame frame_;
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
  // The handle is set only on success; otherwise the encoder is freed here.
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
      // The handle is checked before the record, so an unknown handle gives DIVX_ERR_HANDLE even
      // when the record is null.
      if (!param1) return DIVX_ERR_PARAM;
      return e->Encode(static_cast<DivxEncodeFrame*>(param1), static_cast<DivxEncodeResult*>(param2));
    }
    default:
      return DIVX_ERR_OPERATION;
  }
}

}  // namespace divx
