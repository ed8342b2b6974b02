#pragma once
// The codec library's calls that the adapter makes, behind neutral names:
// the library's public header defines the reference codec's names itself
// (as its own older types), so only ilbc_library.cpp includes it.

#include <cstddef>
#include <cstdint>

namespace ilbc_library {

// A new encoder or decoder for 20 or 30 ms frames (the decoder with or
// without its enhancer); null when the library refuses.
void* NewEncoder(int mode);
void* NewDecoder(int mode, bool enhance);
void FreeEncoder(void* encoder);
void FreeDecoder(void* decoder);

// One frame of `samples` samples into `bytes`; false on failure.
bool Encode(void* encoder, const int16_t* speech, size_t samples, uint8_t* bytes);
// One frame of `length` bytes; the samples written, or -1.
int Decode(void* decoder, const uint8_t* bytes, size_t length, int16_t* speech);
// Conceals one lost frame; the samples written.
size_t Conceal(void* decoder, int16_t* speech);

}  // namespace ilbc_library
