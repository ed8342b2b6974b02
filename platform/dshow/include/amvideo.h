#pragma once
// Video formats of DirectShow media types.

#include <windows.h>

typedef LONGLONG REFERENCE_TIME;  // 100-nanosecond units

typedef struct tagVIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;

typedef struct tagTRUECOLORINFO {
  DWORD dwBitMasks[3];
  RGBQUAD bmiColors[256];
} TRUECOLORINFO;

// A video format with room for a palette of 256 colours or three masks
// after the bitmap header.
typedef struct tagVIDEOINFO {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
  union {
    RGBQUAD bmiColors[256];
    DWORD dwBitMasks[3];
    TRUECOLORINFO TrueColorInfo;
  };
} VIDEOINFO;

static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(sizeof(VIDEOINFO) == 1128);
