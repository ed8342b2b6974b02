/*
 * Wraps the codec library's create, set-up, encode, decode, concealment and free calls behind void
 * pointers, so that callers never see the library's types. Each New call returns either a ready
 * instance or null, and on a failed set-up it frees what it made first. The caller pairs each
 * instance with the matching Free call.
 */
#include "ilbc_library.h"

#include <ilbc.h>

namespace ilbc_library {

void* NewEncoder(int mode) {
  IlbcEncoderInstance* encoder = nullptr;
  // A failed create or a null instance returns null before set-up touches anything.
  if (WebRtcIlbcfix_EncoderCreate(&encoder) != 0 || !encoder) return nullptr;
  // A refused mode frees the new encoder so that nothing leaks.
  if (WebRtcIlbcfix_EncoderInit(encoder, static_cast<int16_t>(mode)) != 0) {
    WebRtcIlbcfix_EncoderFree(encoder);
    return nullptr;
  }
  return encoder;
}

void* NewDecoder(int mode, bool enhance) {
  IlbcDecoderInstance* decoder = nullptr;
  if (WebRtcIlbcfix_DecoderCreate(&decoder) != 0 || !decoder) return nullptr;
  // The public set-up always turns the enhancer on; the instance is the
  // library's decoder state, which its own set-up takes with the choice.
  WebRtcIlbcfix_InitDecode(reinterpret_cast<IlbcDecoder*>(decoder), static_cast<int16_t>(mode), enhance ? 1 : 0);
  return decoder;
}

void FreeEncoder(void* encoder) { WebRtcIlbcfix_EncoderFree(static_cast<IlbcEncoderInstance*>(encoder)); }

void FreeDecoder(void* decoder) { WebRtcIlbcfix_DecoderFree(static_cast<IlbcDecoderInstance*>(decoder)); }

bool Encode(void* encoder, const int16_t* speech, size_t samples, uint8_t* bytes) {
  return WebRtcIlbcfix_Encode(static_cast<IlbcEncoderInstance*>(encoder), speech, samples, bytes) > 0;
}

int Decode(void* decoder, const uint8_t* bytes, size_t length, int16_t* speech) {
  int16_t type = 0;
  // The speech type the library reports is dropped, so only its return value reaches the caller.
  return WebRtcIlbcfix_Decode(static_cast<IlbcDecoderInstance*>(decoder), bytes, length, speech, &type);
}

size_t Conceal(void* decoder, int16_t* speech) {
  // Asks for exactly one concealed frame.
  return WebRtcIlbcfix_DecodePlc(static_cast<IlbcDecoderInstance*>(decoder), speech, 1);
}

}  // namespace ilbc_library
