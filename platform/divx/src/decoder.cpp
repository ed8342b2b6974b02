// The decoder half: "decore" over xvidcore's decoder. A picture reaches the
// caller's memory only while the stream has the output's size (see
// divx/xvid_session.h); frames with a wrong check value never reach
// xvidcore.

#include <xvid.h>

#include "codec_internal.h"
#include "divx/xvid_session.h"

namespace divx {

namespace {

// The decoder's post-processing switches, in option order.
constexpr int kOptionFlags[] = {XVID_DEBLOCKY, XVID_DEBLOCKUV, XVID_DEBLOCKY | XVID_DERINGY | XVID_DERINGUV,
                                XVID_FILMEFFECT};
// Four options exist, numbered 0 to 3. A new option needs both a flag in kOptionFlags and a
// DIVX_OPTION_* number, or Option refuses it.
constexpr int kOptionCount = static_cast<int>(sizeof(kOptionFlags) / sizeof(kOptionFlags[0]));

class Decoder {
 public:
  int Create() { return xvid_.Create() ? DIVX_OK : DIVX_ERR_MEMORY; }

  int SetOutput(const BITMAPINFOHEADER* format) {
    XvidPicture p;
    // Only RGB outputs pass, because bytes_per_pixel is 0 for the YUV forms that XvidPictureOf
    // accepts. Setting an output holds pictures back until the stream's next layer header
    // announces this size.
    if (!XvidPictureOf(format, &p) || p.bytes_per_pixel == 0) return DIVX_ERR_FORMAT;
    xvid_.SetOutput(p);
    return DIVX_OK;
  }

  int Option(const int32_t* option, int32_t* value) {
    if (!option || !value) return DIVX_ERR_PARAM;
    // The query bit is the sign bit. Masking it off leaves the index, so DIVX_OPTION_QUERY + 2
    // reads the dering switch.
    bool query = (*option & DIVX_OPTION_QUERY) != 0;
    int32_t index = *option & ~DIVX_OPTION_QUERY;
    if (index < 0 || index >= kOptionCount) return DIVX_ERR_OPERATION;
    if (query) {
      *value = options_[index];
    } else {
      // Any nonzero value is stored as 1, so a query only ever answers 0 or 1.
      options_[index] = *value != 0 ? 1 : 0;
    }
    return DIVX_OK;
  }

  int Decode(const DivxDecodeFrame& frame) {
    if (!xvid_.HasOutput()) return DIVX_ERR_FORMAT;
    const XvidPicture& out = xvid_.Output();
    // The length must exceed the check bytes, so at least one byte of MPEG-4 data is left after
    // the check value is taken off.
    if (!frame.input || frame.length <= kCheckBytes || (frame.render && !frame.output)) return DIVX_ERR_PARAM;
    if (frame.render && frame.stride < out.width) return DIVX_ERR_PARAM;
    const auto* data = static_cast<const uint8_t*>(frame.input);
    size_t length = static_cast<size_t>(frame.length) - kCheckBytes;
    if (!CheckMatches(data, length)) return DIVX_ERR_CORRUPT;
    // The caller's stride is in pixels and becomes padded bytes. For example, 641 pixels at 24
    // bits gives (15384 + 31) / 32 * 4 = 1924 bytes.
    int stride = static_cast<int>(RowBytes(frame.stride, out.bytes_per_pixel * 8));
    // With render 0 the output is null, so xvidcore still decodes and keeps its reference picture
    // up to date, but writes nothing.
    return xvid_.Decode(data, length, frame.render ? frame.output : nullptr, stride, XVID_LOWDELAY | PostFlags());
  }

 private:
  static bool CheckMatches(const uint8_t* data, size_t length) {
    uint32_t stored = 0;
    // The stored value is read least significant byte first from the four bytes after the data.
    for (int i = 0; i < kCheckBytes; ++i) stored |= static_cast<uint32_t>(data[length + i]) << (8 * i);
    return stored == CheckValue(data, length);
  }

  // The flags of all enabled options are ORed together, so a flag shared by two options is set
  // once.
  int PostFlags() const {
    int flags = 0;
    for (int i = 0; i < kOptionCount; ++i) {
      if (options_[i]) flags |= kOptionFlags[i];
    }
    return flags;
  }

  XvidDecoder xvid_;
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
  // The handle is set only on success. On failure it stays null and the decoder is freed when the
  // unique_ptr goes out of scope.
  if (r == DIVX_OK) *handle = Decoders().Add(std::move(decoder));
  return r;
}

}  // namespace

int Decode(void* handle, int operation, void* param1, void* param2) {
  // For create, the handle argument is the caller's out pointer, not a handle.
  if (operation == DEC_OPT_CREATE) return Create(static_cast<void**>(handle));
  // Remove hands back ownership, so the decoder is destroyed here. A second release finds nothing
  // and returns DIVX_ERR_HANDLE.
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
