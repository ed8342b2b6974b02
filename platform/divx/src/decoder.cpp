// The decoder half: "decore" over xvidcore's decoder.
//
// xvidcore writes a picture at the size its stream announces, so a picture
// reaches the caller's memory only while the last video object layer header
// announced exactly the output size; until then, and after a header of
// another size, pictures are decoded without output and the frame is
// refused.

#include <xvid.h>

#include <cstring>
#include <vector>

#include "codec_internal.h"
#include "divx/xvid_format.h"

namespace divx {

namespace {

// The decoder's post-processing switches, in option order.
constexpr int kOptionFlags[] = {XVID_DEBLOCKY, XVID_DEBLOCKUV, XVID_DEBLOCKY | XVID_DERINGY | XVID_DERINGUV,
                                XVID_FILMEFFECT};
constexpr int kOptionCount = static_cast<int>(sizeof(kOptionFlags) / sizeof(kOptionFlags[0]));

class Decoder {
 public:
  ~Decoder() {
    if (xvid_) xvid_decore(xvid_, XVID_DEC_DESTROY, nullptr, nullptr);
  }

  int Create() {
    xvid_dec_create_t c{};
    c.version = XVID_VERSION;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &c, nullptr) < 0 || !c.handle) return DIVX_ERR_MEMORY;
    xvid_ = c.handle;
    return DIVX_OK;
  }

  int SetOutput(const BITMAPINFOHEADER* format) {
    XvidPicture p;
    if (!XvidPictureOf(format, &p) || p.bytes_per_pixel == 0) return DIVX_ERR_FORMAT;
    output_ = p;
    has_output_ = true;
    stream_fits_ = false;  // pictures wait for the next layer header
    return DIVX_OK;
  }

  int Option(const int32_t* option, int32_t* value) {
    if (!option || !value) return DIVX_ERR_PARAM;
    bool query = (*option & DIVX_OPTION_QUERY) != 0;
    int32_t index = *option & ~DIVX_OPTION_QUERY;
    if (index < 0 || index >= kOptionCount) return DIVX_ERR_OPERATION;
    if (query) {
      *value = options_[index];
    } else {
      options_[index] = *value != 0 ? 1 : 0;
    }
    return DIVX_OK;
  }

  int Decode(const DivxDecodeFrame& frame) {
    if (!has_output_) return DIVX_ERR_FORMAT;
    if (!frame.input || frame.length <= kCheckBytes || (frame.render && !frame.output)) return DIVX_ERR_PARAM;
    if (frame.render && frame.stride < output_.width) return DIVX_ERR_PARAM;
    const auto* data = static_cast<const uint8_t*>(frame.input);
    size_t length = static_cast<size_t>(frame.length) - kCheckBytes;
    if (!CheckMatches(data, length)) return DIVX_ERR_CORRUPT;
    return Run(frame, data, length);
  }

 private:
  static bool CheckMatches(const uint8_t* data, size_t length) {
    uint32_t stored = 0;
    for (int i = 0; i < kCheckBytes; ++i) stored |= static_cast<uint32_t>(data[length + i]) << (8 * i);
    return stored == CheckValue(data, length);
  }

  int PostFlags() const {
    int flags = 0;
    for (int i = 0; i < kOptionCount; ++i) {
      if (options_[i]) flags |= kOptionFlags[i];
    }
    return flags;
  }

  // Feeds the frame to xvidcore until a picture comes out or the data ends.
  int Run(const DivxDecodeFrame& frame, const uint8_t* data, size_t length) {
    size_t used = 0;
    while (used < length) {
      xvid_dec_frame_t f{};
      f.version = XVID_VERSION;
      f.general = XVID_LOWDELAY | PostFlags();
      f.bitstream = const_cast<uint8_t*>(data + used);
      f.length = static_cast<int>(length - used);
      bool write = stream_fits_ && frame.render;
      f.output.csp = write ? output_.csp : XVID_CSP_NULL;
      if (write) {
        f.output.plane[0] = frame.output;
        f.output.stride[0] = static_cast<int>(RowBytes(frame.stride, output_.bytes_per_pixel * 8));
      }
      xvid_dec_stats_t stats{};
      stats.version = XVID_VERSION;
      int n = xvid_decore(xvid_, XVID_DEC_DECODE, &f, &stats);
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

  void* xvid_ = nullptr;
  XvidPicture output_;
  bool has_output_ = false;
  // The last layer header announced the output size.
  bool stream_fits_ = false;
  int32_t options_[kOptionCount] = {};
};

LiveHandles<Decoder>& Decoders() {
  static LiveHandles<Decoder> table;  // unloading the library ends it
  return table;
}

int Create(void** handle) {
  if (!handle) return DIVX_ERR_PARAM;
  *handle = nullptr;
  if (!StartXvid()) return DIVX_ERR_MEMORY;
  auto decoder = std::make_unique<Decoder>();
  int r = decoder->Create();
  if (r == DIVX_OK) *handle = Decoders().Add(std::move(decoder));
  return r;
}

}  // namespace

int Decode(void* handle, int operation, void* param1, void* param2) {
  if (operation == DEC_OPT_CREATE) return Create(static_cast<void**>(handle));
  if (operation == DEC_OPT_RELEASE) return Decoders().Remove(handle) ? DIVX_OK : DIVX_ERR_HANDLE;
  Decoder* d = Decoders().Find(handle);
  if (!d) return DIVX_ERR_HANDLE;
  switch (operation) {
    case DEC_OPT_SETOUTPUT:
      return d->SetOutput(static_cast<const BITMAPINFOHEADER*>(param1));
    case DEC_OPT_OPTION:
      return d->Option(static_cast<const int32_t*>(param1), static_cast<int32_t*>(param2));
    case DEC_OPT_DECODE:
      return param1 ? d->Decode(*static_cast<const DivxDecodeFrame*>(param1)) : DIVX_ERR_PARAM;
    default:
      return DIVX_ERR_OPERATION;
  }
}

}  // namespace divx
