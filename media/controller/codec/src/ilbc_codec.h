#pragma once
// iLBC (RFC 3951) in the shape of the reference codec: an encoder and a
// decoder instance, each set up for a frame mode by initEncode / initDecode,
// then iLBC_encode / iLBC_decode one frame at a time on floating-point
// samples. Mavrion uses the 30 ms mode only: 240 samples (8000 Hz) to a
// 50-byte frame and back.
//
// Underneath is the codec library (fixed point). Samples go in rounded and
// clamped to 16 bits and come out as the library's 16-bit values.
//
// Threads: an instance belongs to one thread at a time (its owner's lock
// guards it); different instances run in parallel.

#include <cstdint>
#include <memory>

// Frame sizes of the two modes.
constexpr int BLOCKL_20MS = 160;
constexpr int BLOCKL_30MS = 240;
constexpr int NO_OF_BYTES_20MS = 38;
constexpr int NO_OF_BYTES_30MS = 50;
constexpr int BLOCKL_MAX = 240;
constexpr int NO_OF_BYTES_MAX = 50;

namespace ilbc_detail {
// Releases a library instance.
struct EncoderFree {
  void operator()(void* codec) const;
};
struct DecoderFree {
  void operator()(void* codec) const;
};
}  // namespace ilbc_detail

// An encoder. A default-constructed (or Clear-ed) instance is "zeroed": it
// holds no library state and encodes nothing until initEncode.
struct iLBC_Enc_Inst_t {
  int mode = 0;         // 20 or 30 ms; 0 while not set up
  int blockl = 0;       // samples per frame
  int no_of_bytes = 0;  // bytes per encoded frame
  std::unique_ptr<void, ilbc_detail::EncoderFree> codec;

  void Clear() { *this = iLBC_Enc_Inst_t{}; }
};

// A decoder, zeroed in the same way.
struct iLBC_Dec_Inst_t {
  int mode = 0;
  int blockl = 0;
  int no_of_bytes = 0;
  int use_enhancer = 0;
  std::unique_ptr<void, ilbc_detail::DecoderFree> codec;

  void Clear() { *this = iLBC_Dec_Inst_t{}; }
};

// Sets up (or restarts) an encoder for mode 20 or 30. Returns the bytes per
// encoded frame, or -1 (instance left zeroed) for another mode or when the
// library cannot allocate its state.
short initEncode(iLBC_Enc_Inst_t* iLBCenc_inst, int mode);

// Encodes one frame of blockl samples into no_of_bytes bytes. A zeroed
// instance writes nothing.
void iLBC_encode(unsigned char* bytes, const float* block, iLBC_Enc_Inst_t* iLBCenc_inst);

// Sets up (or restarts) a decoder for mode 20 or 30, with the enhancer on
// (1) or off (0). Returns the samples per frame, or -1 (instance zeroed).
short initDecode(iLBC_Dec_Inst_t* iLBCdec_inst, int mode, int use_enhancer);

// Decodes one frame of no_of_bytes bytes into blockl samples (mode 1), or,
// for a frame that was lost (mode 0, bytes unused), conceals it from what
// came before. A frame the library refuses is concealed as lost. decblock
// holds blockl samples; a zeroed instance gives BLOCKL_MAX of silence.
void iLBC_decode(float* decblock, const unsigned char* bytes, iLBC_Dec_Inst_t* iLBCdec_inst, int mode);
