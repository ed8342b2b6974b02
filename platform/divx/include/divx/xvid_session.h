#pragma once
// One xvidcore encoder or decoder instance, with the guards that xvidcore
// itself lacks: the encoder never writes past the caller's output, and the
// decoder writes a picture only while its stream has the output's size
// (xvidcore writes at the size the stream announces). Shared by "Divx.dll"
// and the codec adapters that call xvidcore directly.
//
// One thread at a time per instance. xvid_global(XVID_GBL_INIT) must have
// run before the first Create.

#include <xvid.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "divx/xvid_format.h"

namespace divx {

class XvidEncoder {
 public:
  struct Config {
    int profile = XVID_PROFILE_AS_L4;
    int fbase = 15;  // frames per fincr seconds; below 1 counts as 1
    int fincr = 1;
    int max_key_interval = 150;
    // Single-pass rate control at this many bits per second; 0: none (every
    // frame gives its own quantizer).
    int bitrate = 0;
    int reaction_delay_factor = 16;
    int averaging_period = 100;
    int buffer = 100;
  };

  XvidEncoder() = default;
  ~XvidEncoder() { Close(); }
  XvidEncoder(const XvidEncoder&) = delete;
  XvidEncoder& operator=(const XvidEncoder&) = delete;

  bool Create(const XvidPicture& picture, const Config& config) {
    Close();
    xvid_plugin_single_t single{};
    single.version = XVID_VERSION;
    single.bitrate = config.bitrate;
    single.reaction_delay_factor = config.reaction_delay_factor;
    single.averaging_period = config.averaging_period;
    single.buffer = config.buffer;
    xvid_enc_plugin_t plugin{xvid_plugin_single, &single};
    xvid_enc_create_t c{};
    c.version = XVID_VERSION;
    c.profile = config.profile;
    c.width = picture.width;
    c.height = picture.height;
    if (config.bitrate > 0) {
      c.num_plugins = 1;
      c.plugins = &plugin;
    }
    c.num_threads = 1;
    c.max_bframes = 0;
    c.global = XVID_GLOBAL_CLOSED_GOP;
    c.fincr = std::max(config.fincr, 1);
    c.fbase = std::max(config.fbase, 1);
    c.max_key_interval = std::max(config.max_key_interval, 1);
    for (int i = 0; i < 3; ++i) {
      c.min_quant[i] = 1;
      c.max_quant[i] = 31;
    }
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &c, nullptr) < 0 || !c.handle) return false;
    handle_ = c.handle;
    picture_ = picture;
    restart_ = false;
    // An intra frame of escape-coded coefficients stays well below 8 bytes
    // per pixel.
    scratch_.resize(static_cast<size_t>(picture.width) * picture.height * 8 + 65536);
    return true;
  }

  void Close() {
    if (handle_) xvid_encore(handle_, XVID_ENC_DESTROY, nullptr, nullptr);
    handle_ = nullptr;
  }
  bool IsOpen() const { return handle_ != nullptr; }

  struct Frame {
    int quant = 0;  // 0 or less: the rate control picks it
    int vop_flags = 0;
    int motion = 0;
  };
  struct Result {
    int length = 0;  // bytes written
    bool key = false;
    int quant = 0;
  };

  // Encodes one picture (the layout Create was given) into out. DIVX_OK,
  // DIVX_ERR_OVERFLOW (nothing written) when it needs more than capacity,
  // or another DIVX_ERR_*. A frame that fails never reaches a decoder, so
  // the next one is a key frame: nothing after it refers to the lost one.
  int Encode(const void* input, const Frame& frame, uint8_t* out, size_t capacity, Result* result) {
    *result = Result{};
    if (!handle_) return DIVX_ERR_HANDLE;
    if (!input || !out) return DIVX_ERR_PARAM;
    xvid_enc_frame_t f{};
    f.version = XVID_VERSION;
    f.vop_flags = frame.vop_flags;
    f.motion = frame.motion;
    f.input.csp = picture_.csp;
    f.input.plane[0] = const_cast<void*>(input);
    f.input.stride[0] = picture_.stride;
    f.type = restart_ ? XVID_TYPE_IVOP : XVID_TYPE_AUTO;
    f.quant = frame.quant;
    f.bitstream = scratch_.data();
    f.length = static_cast<int>(scratch_.size());
    xvid_enc_stats_t stats{};
    stats.version = XVID_VERSION;
    int n = xvid_encore(handle_, XVID_ENC_ENCODE, &f, &stats);
    restart_ = n <= 0 || static_cast<size_t>(n) > capacity;
    if (n <= 0) return n == 0 ? DIVX_ERR_NO_FRAME : DIVX_ERR_FORMAT;
    if (restart_) return DIVX_ERR_OVERFLOW;
    std::copy_n(scratch_.data(), n, out);
    result->length = n;
    result->key = (f.out_flags & XVID_KEYFRAME) != 0;
    result->quant = stats.quant;
    return DIVX_OK;
  }

 private:
  void* handle_ = nullptr;
  XvidPicture picture_;
  std::vector<uint8_t> scratch_;
  bool restart_ = false;  // the last frame was lost: the next one is a key frame
};

class XvidDecoder {
 public:
  XvidDecoder() = default;
  ~XvidDecoder() { Close(); }
  XvidDecoder(const XvidDecoder&) = delete;
  XvidDecoder& operator=(const XvidDecoder&) = delete;

  bool Create() {
    Close();
    xvid_dec_create_t c{};
    c.version = XVID_VERSION;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &c, nullptr) < 0 || !c.handle) return false;
    handle_ = c.handle;
    return true;
  }
  void Close() {
    if (handle_) xvid_decore(handle_, XVID_DEC_DESTROY, nullptr, nullptr);
    handle_ = nullptr;
    has_output_ = false;
  }
  bool IsOpen() const { return handle_ != nullptr; }

  // The pictures to write; pictures wait for the stream's next layer header
  // that announces this size.
  void SetOutput(const XvidPicture& picture) {
    output_ = picture;
    has_output_ = true;
    stream_fits_ = false;
  }
  bool HasOutput() const { return has_output_; }
  const XvidPicture& Output() const { return output_; }

  // Feeds data to xvidcore until a picture comes out or the data ends. The
  // picture goes to output (null: nowhere) with rows stride bytes apart.
  // DIVX_OK for a picture; DIVX_ERR_SIZE while the stream has another size;
  // DIVX_ERR_CORRUPT, DIVX_ERR_NO_FRAME.
  int Decode(const uint8_t* data, size_t length, void* output, int stride, int general) {
    if (!handle_) return DIVX_ERR_HANDLE;
    if (!has_output_) return DIVX_ERR_FORMAT;
    size_t used = 0;
    while (used < length) {
      xvid_dec_frame_t f{};
      f.version = XVID_VERSION;
      f.general = general;
      f.bitstream = const_cast<uint8_t*>(data + used);
      f.length = static_cast<int>(length - used);
      bool write = stream_fits_ && output;
      f.output.csp = write ? output_.csp : XVID_CSP_NULL;
      if (write) {
        f.output.plane[0] = output;
        f.output.stride[0] = stride;
      }
      xvid_dec_stats_t stats{};
      stats.version = XVID_VERSION;
      int n = xvid_decore(handle_, XVID_DEC_DECODE, &f, &stats);
      if (n < 0) return DIVX_ERR_CORRUPT;
      if (stats.type == XVID_TYPE_VOL) {
        stream_fits_ = stats.data.vol.width == output_.width && stats.data.vol.height == output_.height;
        if (!stream_fits_) return DIVX_ERR_SIZE;
      } else if (stats.type > 0) {
        return stream_fits_ ? DIVX_OK : DIVX_ERR_SIZE;
      }
      if (n == 0) break;
      used += static_cast<size_t>(n);
    }
    return DIVX_ERR_NO_FRAME;
  }

 private:
  void* handle_ = nullptr;
  XvidPicture output_;
  bool has_output_ = false;
  // The last layer header announced the output size.
  bool stream_fits_ = false;
};

}  // namespace divx
