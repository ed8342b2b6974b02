/*
 * Adapts the fixed-point codec library to the float-sample interface. The init functions map a
 * mode to frame sizes and own a library instance. Encoding rounds floats to 16-bit samples, and
 * decoding converts back or conceals a lost or refused frame.
 */
#include "ilbc_codec.h"

#include <algorithm>
#include <cmath>

#include "ilbc_library.h"

namespace ilbc_detail {

void EncoderFree::operator()(void* codec) const { ilbc_library::FreeEncoder(codec); }

void DecoderFree::operator()(void* codec) const { ilbc_library::FreeDecoder(codec); }

}  // namespace ilbc_detail

namespace {

struct Mode {
  int blockl;
  int bytes;
};

// Only 20 and 30 are modes, and any other value makes the init functions fail.
bool ModeOf(int mode, Mode* out) {
  if (mode == 20) {
    *out = {BLOCKL_20MS, NO_OF_BYTES_20MS};
  } else if (mode == 30) {
    *out = {BLOCKL_30MS, NO_OF_BYTES_30MS};
  } else {
    return false;
  }
  return true;
}

int16_t ToSample(float v) {
  // v == v is false only for NaN, which becomes a zero sample.
  if (!(v == v)) return 0;  // NaN
  // Clamps and then rounds half away from zero, so 40000.0 gives 32767 and -2.5 gives -3.
  return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
}

void Conceal(float* decblock, iLBC_Dec_Inst_t* inst) {
  int16_t out[BLOCKL_MAX];
  size_t n = ilbc_library::Conceal(inst->codec.get(), out);
  // Positions the library did not fill are set to zero up to blockl.
  for (int i = 0; i < inst->blockl; ++i) decblock[i] = static_cast<size_t>(i) < n ? out[i] : 0.0f;
}

}  // namespace

short initEncode(iLBC_Enc_Inst_t* inst, int mode) {
  // Cleared first, so a failure leaves the instance zeroed and any earlier library state freed.
  inst->Clear();
  Mode m;
  if (!ModeOf(mode, &m)) return -1;
  inst->codec.reset(ilbc_library::NewEncoder(mode));
  if (!inst->codec) return -1;
  inst->mode = mode;
  inst->blockl = m.blockl;
  inst->no_of_bytes = m.bytes;
  return static_cast<short>(m.bytes);
}

void iLBC_encode(unsigned char* bytes, const float* block, iLBC_Enc_Inst_t* inst) {
  if (!inst->codec) return;
  int16_t speech[BLOCKL_MAX];
  for (int i = 0; i < inst->blockl; ++i) speech[i] = ToSample(block[i]);
  ilbc_library::Encode(inst->codec.get(), speech, static_cast<size_t>(inst->blockl), bytes);
}

short initDecode(iLBC_Dec_Inst_t* inst, int mode, int use_enhancer) {
  inst->Clear();
  Mode m;
  if (!ModeOf(mode, &m)) return -1;
  inst->codec.reset(ilbc_library::NewDecoder(mode, use_enhancer != 0));
  if (!inst->codec) return -1;
  inst->mode = mode;
  inst->blockl = m.blockl;
  inst->no_of_bytes = m.bytes;
  inst->use_enhancer = use_enhancer ? 1 : 0;
  return static_cast<short>(m.blockl);
}

void iLBC_decode(float* decblock, const unsigned char* bytes, iLBC_Dec_Inst_t* inst, int mode) {
  if (!inst->codec) {
    std::fill(decblock, decblock + BLOCKL_MAX, 0.0f);
    return;
  }
  if (mode == 0 || !bytes) {
    Conceal(decblock, inst);
    return;
  }
  int16_t out[BLOCKL_MAX];
  int n = ilbc_library::Decode(inst->codec.get(), bytes, static_cast<size_t>(inst->no_of_bytes), out);
  // A count other than blockl, including a library error, is handled as a lost frame.
  if (n != inst->blockl) {
    Conceal(decblock, inst);
    return;
  }
  for (int i = 0; i < n; ++i) decblock[i] = out[i];
}
