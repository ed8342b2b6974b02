#pragma once
// The video codec interface and its records: one adapter encodes the camera's
// frames for sending (the engine's), one decodes a remote user's frames for
// drawing (each receive channel's).
//
// An adapter is used by one thread at a time: the encoder by the camera's
// streaming thread (opened and closed under the engine's video encoder lock),
// a decoder by its channel's worker.

#include <windows.h>

// One frame through a codec.
struct VideoCodecFrame {
  const BYTE* pInput;    // the frame to encode or decode
  DWORD dwInputLength;   // its bytes
  BYTE* pOutput;         // where the result goes
  DWORD dwOutputLength;  // on entry the output's capacity, on return the bytes produced
  BYTE bKeyFrame;        // set by an encoder: the result is a key frame
};

// The encoder's settings, as the engine keeps them.
struct EncoderParams {
  LONG lEncoderMode;  // 0: fixed quality, 1: bit rate
  LONG lFrameRate;    // frames per second
  LONG lFrameRate2;   // the second frame rate: at most this many frames between key frames
  LONG lQuality;      // 0 to 100
  LONG lReserved;     // read by nothing
  LONG lBitrate;      // bits per second
};

class CVideoCodec {
 public:
  virtual ~CVideoCodec() = default;
  // Encodes or decodes one frame: 1 when a result was produced, else 0.
  virtual int Process(VideoCodecFrame* frame) = 0;
  virtual void Close() = 0;
  // Opens for frames of this bitmap format (the input for an encoder, the
  // output for a decoder); params is the encoder's settings, null for a
  // decoder. 1 when open.
  virtual int Open(const BITMAPINFOHEADER* header, const EncoderParams* params) = 0;
};
