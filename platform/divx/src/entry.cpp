// The library's two entry points, and what both halves share.

#include <xvid.h>
#include <zlib.h>

#include "codec_internal.h"

namespace divx {

// Initialises xvid once per process. The lambda runs on the first call only, because C++
// initialises a function-local static once, even across threads. Later calls return the stored
// result, which is false if xvid_global failed.
bool StartXvid() {
  static const bool started = [] {
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    return xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) >= 0;
  }();
  return started;
}

// zlib CRC-32 of the bytes, starting from crc32's own initial value. The length is narrowed to
// uInt.
uint32_t CheckValue(const uint8_t* data, size_t length) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(length)));
}

}  // namespace divx

// ENC_OPT_VERSION is answered here without reading the handle. Every other operation goes to
// divx::Encode.
extern "C" __attribute__((visibility("default"))) int encore(void* handle, int operation, void* param1, void* param2) {
  if (operation == ENC_OPT_VERSION) return divx::kVersionDate;
  return divx::Encode(handle, operation, param1, param2);
}

extern "C" __attribute__((visibility("default"))) int decore(void* handle, int operation, void* param1, void* param2) {
  return divx::Decode(handle, operation, param1, param2);
}
