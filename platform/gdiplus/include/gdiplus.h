#pragma once
// GDI+ as the system uses it: start-up, images from files and streams (GIF,
// PNG, JPEG) with their frames and frame delays, bitmaps, and drawing an
// image into a device context.
//
// Decoding is done at load: every frame of a GIF is composited on the
// logical screen (transparency and disposal applied) and kept as 32-bit ARGB
// pixels, so selecting a frame is cheap and never fails on bad data later.

#include <cstdint>

#include "objidl.h"
#include "win32/types.h"
#include "wtypes.h"

namespace Gdiplus {

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

typedef float REAL;
typedef DWORD ARGB;
typedef ULONG PROPID;
typedef INT PixelFormat;

#define PixelFormat32bppARGB 0x0026200A
#define PixelFormat32bppRGB 0x00022009
#define PixelFormat24bppRGB 0x00021808

// Property tags and types.
#define PropertyTagTypeByte 1
#define PropertyTagTypeASCII 2
#define PropertyTagTypeShort 3
#define PropertyTagTypeLong 4
#define PropertyTagFrameDelay 0x5100  // one 32-bit delay per frame, hundredths of a second
#define PropertyTagLoopCount 0x5101   // a 16-bit count; 0 repeats for ever

struct PropertyItem {
  PROPID id;
  ULONG length;  // bytes at value
  WORD type;
  VOID* value;   // inside the same buffer, after the item
};

// Frame dimensions and image formats.
inline constexpr GUID FrameDimensionTime = MakeGuid("6AEDBD6D-3FB5-418A-83A6-7F45229DC872");
inline constexpr GUID FrameDimensionResolution = MakeGuid("84236F7B-3BD3-428F-8DAB-4EA1439CA315");
inline constexpr GUID FrameDimensionPage = MakeGuid("7462DC86-6180-4C7E-8E3F-EE7333A7A483");
inline constexpr GUID ImageFormatGIF = MakeGuid("B96B3CB0-0728-11D3-9D7B-0000F81EF32E");
inline constexpr GUID ImageFormatPNG = MakeGuid("B96B3CAF-0728-11D3-9D7B-0000F81EF32E");
inline constexpr GUID ImageFormatJPEG = MakeGuid("B96B3CAE-0728-11D3-9D7B-0000F81EF32E");
inline constexpr GUID ImageFormatBMP = MakeGuid("B96B3CAB-0728-11D3-9D7B-0000F81EF32E");

typedef void (*DebugEventProc)(INT level, CHAR* message);

struct GdiplusStartupInput {
  UINT32 GdiplusVersion;
  DebugEventProc DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
  GdiplusStartupInput(DebugEventProc callback = nullptr, BOOL suppress_thread = FALSE,
                      BOOL suppress_codecs = FALSE)
      : GdiplusVersion(1),
        DebugEventCallback(callback),
        SuppressBackgroundThread(suppress_thread),
        SuppressExternalCodecs(suppress_codecs) {}
};

struct GdiplusStartupOutput {
  void* NotificationHook;
  void* NotificationUnhook;
};

// Start-ups are counted; images need at least one.
COM_EXPORT Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
COM_EXPORT void GdiplusShutdown(ULONG_PTR token);

class COM_EXPORT Color {
 public:
  Color() : argb_(0xFF000000u) {}
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  explicit Color(ARGB argb) : argb_(argb) {}
  BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(argb_); }
  ARGB GetValue() const { return argb_; }
  void SetValue(ARGB argb) { argb_ = argb; }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
  }

 private:
  ARGB argb_;
};

struct Rect {
  INT X = 0, Y = 0, Width = 0, Height = 0;
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
};

struct ImageData;  // decoded frames (internal)

class COM_EXPORT Image {
 public:
  // file_name: a path in Windows form.
  explicit Image(const WCHAR* file_name, BOOL use_embedded_color_management = FALSE);
  explicit Image(IStream* stream, BOOL use_embedded_color_management = FALSE);
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  static Image* FromFile(const WCHAR* file_name, BOOL use_embedded_color_management = FALSE);
  static Image* FromStream(IStream* stream, BOOL use_embedded_color_management = FALSE);

  Status GetLastStatus() const;
  UINT GetWidth();
  UINT GetHeight();
  PixelFormat GetPixelFormat();
  Status GetRawFormat(GUID* format);

  UINT GetFrameDimensionsCount();
  Status GetFrameDimensionsList(GUID* ids, UINT count);
  UINT GetFrameCount(const GUID* dimension);
  Status SelectActiveFrame(const GUID* dimension, UINT index);

  UINT GetPropertyCount();
  UINT GetPropertyItemSize(PROPID id);
  Status GetPropertyItem(PROPID id, UINT size, PropertyItem* buffer);

  // The decoded pixels of the active frame (null when nothing is loaded).
  const ImageData* Data() const { return data_; }
  UINT ActiveFrame() const { return active_; }

 protected:
  Image() = default;
  Status SetStatus(Status s) const {
    if (s != Ok) last_status_ = s;
    return s;
  }
  ImageData* data_ = nullptr;
  UINT active_ = 0;
  mutable Status last_status_ = Ok;
};

class COM_EXPORT Bitmap : public Image {
 public:
  explicit Bitmap(const WCHAR* file_name, BOOL use_embedded_color_management = FALSE);
  explicit Bitmap(IStream* stream, BOOL use_embedded_color_management = FALSE);
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  static Bitmap* FromFile(const WCHAR* file_name, BOOL use_embedded_color_management = FALSE);
  static Bitmap* FromStream(IStream* stream, BOOL use_embedded_color_management = FALSE);

  Status GetPixel(INT x, INT y, Color* color);
  Status SetPixel(INT x, INT y, const Color& color);
};

// Drawing on a device context. Scaling is by nearest pixel; source alpha is
// blended over what the context holds.
class COM_EXPORT Graphics {
 public:
  explicit Graphics(HDC hdc);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  static Graphics* FromHDC(HDC hdc);

  Status GetLastStatus() const { return last_status_; }
  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status DrawImage(Image* image, const Rect& rect);

 private:
  HDC hdc_;
  Status last_status_ = Ok;
};

}  // namespace Gdiplus
