#pragma once
// "Divx.dll": the MPEG-4 video codec library Mavrion loads at run time from
// its own folder. Two entry points, looked up by name, share one shape:
//
//   int encore(void* handle, int operation, void* param1, void* param2);
//   int decore(void* handle, int operation, void* param1, void* param2);
//
// A result of 0 (DIVX_OK) means success for every operation except the
// version query, which returns a date number (yyyymmdd). The operations and
// the records they take are listed below. Every record lives in the caller's
// memory for the length of the call; the library keeps no pointer into it.
//
// An encoded frame is one MPEG-4 (Part 2) video object plane, preceded by the
// video object layer header on every key frame (so a decoder can start at any
// key frame), and followed by a 4-byte check value (CRC-32 of the plane,
// least significant byte first). The decoder refuses a frame whose check
// value does not match, which catches truncated and damaged frames before
// they reach the MPEG-4 decoder.
//
// Threads: any thread may call; each handle must be used by one thread at a
// time. Handles are checked: a handle that this library did not hand out, or
// that was closed, is refused with DIVX_ERR_HANDLE.

#include <windows.h>

#include <cstddef>
#include <cstdint>

typedef int (*DIVX_ENTRY)(void* handle, int operation, void* param1, void* param2);

// ---- Results ----------------------------------------------------------------
#define DIVX_OK 0
#define DIVX_ERR_HANDLE (-1)     // unknown or closed handle
#define DIVX_ERR_PARAM (-2)      // a null or malformed record
#define DIVX_ERR_FORMAT (-3)     // a bitmap format the library cannot take
#define DIVX_ERR_MEMORY (-4)
#define DIVX_ERR_OVERFLOW (-5)   // the encoded frame does not fit the output
#define DIVX_ERR_CORRUPT (-6)    // check value wrong, or the MPEG-4 decoder refused the data
#define DIVX_ERR_SIZE (-7)       // the stream's picture size differs from the output size
#define DIVX_ERR_NO_FRAME (-8)   // the data held no picture
#define DIVX_ERR_OPERATION (-9)  // unknown operation or option

// ---- encore -------------------------------------------------------------------
#define ENC_OPT_INIT 0     // (DIVX_HANDLE* out, const BITMAPINFOHEADER* input, DivxEncoderSettings*)
#define ENC_OPT_RELEASE 1  // (handle)
#define ENC_OPT_ENCODE 2   // (handle, DivxEncodeFrame*, DivxEncodeResult*)
#define ENC_OPT_VERSION 4  // (null, null, null): the version date

// The version date this library answers; loaders refuse libraries dated
// 20031006 or earlier.
#define DIVX_VERSION_OLDEST_USABLE 20031007

// Rate modes of the settings.
#define DIVX_RC_BITRATE 0    // single-pass rate control at `bitrate` bits per second
#define DIVX_RC_QUANTIZER 1  // every frame at the fixed `quantizer`

// The settings of a new encoder (208 bytes; fields not named here are 0).
struct DivxEncoderSettings {
  int32_t rate_mode;        //  0: DIVX_RC_BITRATE or DIVX_RC_QUANTIZER
  int32_t bitrate;          //  4: bits per second (bitrate mode)
  float quantizer;          //  8: 1 to 31, rounded (quantizer mode)
  int32_t reserved12;       // 12
  int32_t frame_rate;       // 16: frames per `frame_rate_base` seconds; 0 or less counts as 1
  int32_t frame_rate_base;  // 20: 0 or less counts as 1
  int32_t reserved24;       // 24
  int32_t key_interval;     // 28: at most this many frames between key frames; 0 or less: one per 10 s
  int32_t reserved32[10];   // 32
  int32_t effort;           // 72: motion search effort, 1 (fastest) to 5 (best)
  int32_t reserved76[33];   // 76
};
static_assert(sizeof(DivxEncoderSettings) == 208);
static_assert(offsetof(DivxEncoderSettings, frame_rate) == 16);
static_assert(offsetof(DivxEncoderSettings, key_interval) == 28);
static_assert(offsetof(DivxEncoderSettings, effort) == 72);

// One frame to encode. The input holds one picture in the format given at
// ENC_OPT_INIT (see divx/xvid_format.h for its layout and size). On entry `length` is the
// output's capacity in bytes; on return it is the encoded length (0 on
// failure). A frame that does not fit fails with DIVX_ERR_OVERFLOW and
// writes nothing.
struct DivxEncodeFrame {
  const void* input;
  void* output;
  int32_t length;
  int32_t reserved;
};

// What the encoder made of a frame (40 bytes).
struct DivxEncodeResult {
  int32_t quantizer;      //  0: quantizer of the frame
  int32_t length;         //  4: encoded bytes, check value included
  int32_t reserved8[6];   //  8
  char frame_type;        // 32: 'I' key frame, 'P' predicted frame
  char reserved33[7];     // 33
};
static_assert(sizeof(DivxEncodeResult) == 40);
static_assert(offsetof(DivxEncodeResult, frame_type) == 32);

// ---- decore -------------------------------------------------------------------
#define DEC_OPT_CREATE 1      // (DIVX_HANDLE* out, DivxDecoderCreate*)
#define DEC_OPT_RELEASE 2     // (handle)
#define DEC_OPT_SETOUTPUT 3   // (handle, const BITMAPINFOHEADER* output format, masks after it for bit fields)
#define DEC_OPT_OPTION 4      // (handle, int32_t* option, int32_t* value)
#define DEC_OPT_DECODE 5      // (handle, DivxDecodeFrame*)

// Zeroed by the caller; nothing in it is read yet.
struct DivxDecoderCreate {
  int32_t reserved[4];
};
static_assert(sizeof(DivxDecoderCreate) == 16);

// Options: post-processing switches, each 0 (off) or 1 (on). The option
// number with DIVX_OPTION_QUERY added reads the value into *value.
#define DIVX_OPTION_DEBLOCK_LUMA 0
#define DIVX_OPTION_DEBLOCK_CHROMA 1
#define DIVX_OPTION_DERING 2
#define DIVX_OPTION_FILM_GRAIN 3
#define DIVX_OPTION_QUERY static_cast<int32_t>(0x80000000u)

// One frame to decode into a picture of the output format. Rows are
// `stride` pixels apart (at least the output width), each row padded to a
// multiple of 4 bytes as in a device-independent bitmap; the output must
// hold that many rows of the output height.
struct DivxDecodeFrame {
  void* output;
  const void* input;
  int32_t length;
  int32_t render;  // 0: decode without writing the picture
  int32_t stride;  // pixels
};

// ---- Picture sizes --------------------------------------------------------------
// Largest picture edge either side accepts.
#define DIVX_MAX_EDGE 2048
