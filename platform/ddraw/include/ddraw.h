#pragma once
// DirectDraw 7: the subset the remote-video renderer calls, in the order of
// the interfaces' tables. Surfaces live in memory; the primary surface is
// the screen of the GDI stand-in, so a blit to it lands in the window of the
// clipper attached to it (its backing store), or on the screen when no
// clipper is attached. See standin/ddraw.h for what tests control and read.
//
// The primary surface and every off-screen plain surface take the display's
// pixel format: 32 bits (X8R8G8B8), 24 bits (R8G8B8) or 16 bits (R5G6B5),
// as the GDI stand-in's display depth says when the surface is created.

#include <windows.h>

// IUnknown, GUIDs and interface identities come from the COM stand-in.
#include <unknwn.h>

// ---- Results ---------------------------------------------------------------------
#define MAKE_DDHRESULT(code) static_cast<HRESULT>(0x88760000u | (code))
#define DD_OK S_OK
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_INVALIDOBJECT MAKE_DDHRESULT(130)
#define DDERR_INVALIDRECT MAKE_DDHRESULT(150)
#define DDERR_NOCLIPLIST MAKE_DDHRESULT(205)
#define DDERR_NOCOOPERATIVELEVELSET MAKE_DDHRESULT(212)
#define DDERR_NODIRECTDRAWHW MAKE_DDHRESULT(255)
#define DDERR_NOSTRETCHHW MAKE_DDHRESULT(310)
#define DDERR_NOTLOCKED MAKE_DDHRESULT(584)
#define DDERR_OUTOFVIDEOMEMORY MAKE_DDHRESULT(380)
#define DDERR_SURFACEBUSY MAKE_DDHRESULT(430)
#define DDERR_SURFACELOST MAKE_DDHRESULT(450)
#define DDERR_CANTLOCKSURFACE MAKE_DDHRESULT(587)
#define DDERR_NOCLIPPERATTACHED MAKE_DDHRESULT(578)

// ---- Flags ------------------------------------------------------------------------
// SetCooperativeLevel
#define DDSCL_FULLSCREEN 0x00000001
#define DDSCL_NORMAL 0x00000008
#define DDSCL_EXCLUSIVE 0x00000010

// DDSURFACEDESC2::dwFlags: which fields are valid
#define DDSD_CAPS 0x00000001
#define DDSD_HEIGHT 0x00000002
#define DDSD_WIDTH 0x00000004
#define DDSD_PITCH 0x00000008
#define DDSD_PIXELFORMAT 0x00001000
#define DDSD_LPSURFACE 0x00000800

// DDSCAPS2::dwCaps
#define DDSCAPS_OFFSCREENPLAIN 0x00000040
#define DDSCAPS_OVERLAY 0x00000080
#define DDSCAPS_PRIMARYSURFACE 0x00000200
#define DDSCAPS_SYSTEMMEMORY 0x00000800
#define DDSCAPS_VIDEOMEMORY 0x00004000

// DDPIXELFORMAT::dwFlags
#define DDPF_FOURCC 0x00000004
#define DDPF_RGB 0x00000040

// Lock
#define DDLOCK_SURFACEMEMORYPTR 0x00000000
#define DDLOCK_WAIT 0x00000001
#define DDLOCK_READONLY 0x00000010
#define DDLOCK_WRITEONLY 0x00000020
#define DDLOCK_NOSYSLOCK 0x00000800

// Blt
#define DDBLT_ASYNC 0x00000200
#define DDBLT_WAIT 0x01000000

// DDCAPS::dwCaps
#define DDCAPS_BLT 0x00000040
#define DDCAPS_BLTSTRETCH 0x00000200
#define DDCAPS_OVERLAY 0x00000800
#define DDCAPS_NOHARDWARE 0x02000000

// ---- Records ----------------------------------------------------------------------
typedef struct _DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
} DDCOLORKEY;

typedef struct _DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  DWORD dwRGBBitCount;
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
} DDPIXELFORMAT;

typedef struct _DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
} DDSCAPS2;

typedef struct _DDSURFACEDESC2 {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;
  DWORD dwBackBufferCount;
  DWORD dwMipMapCount;
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  LPVOID lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
  DWORD dwTextureStage;
} DDSURFACEDESC2, *LPDDSURFACEDESC2;

// The capabilities GetCaps reports (the leading fields of the driver record).
typedef struct _DDCAPS {
  DWORD dwSize;
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCKeyCaps;
  DWORD dwFXCaps;
  DWORD dwFXAlphaCaps;
  DWORD dwPalCaps;
  DWORD dwSVCaps;
  DWORD dwVidMemTotal;
  DWORD dwVidMemFree;
  DWORD dwMaxVisibleOverlays;
  DWORD dwCurrVisibleOverlays;
} DDCAPS, *LPDDCAPS;

// Blt effects; the stand-in reads none of them.
typedef struct _DDBLTFX {
  DWORD dwSize;
  DWORD dwDDFX;
  DWORD dwROP;
  DWORD dwFillColor;
} DDBLTFX, *LPDDBLTFX;

// ---- Interfaces ---------------------------------------------------------------------
struct IDirectDraw7;
struct IDirectDrawSurface7;
struct IDirectDrawClipper;
typedef IDirectDraw7* LPDIRECTDRAW7;
typedef IDirectDrawSurface7* LPDIRECTDRAWSURFACE7;
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;

struct IDirectDrawClipper : IUnknown {
  virtual HRESULT GetHWnd(HWND* hwnd) = 0;
  // Clips to the client area of the window (flags must be 0).
  virtual HRESULT SetHWnd(DWORD flags, HWND hwnd) = 0;
};
DECLARE_INTERFACE_ID(IDirectDrawClipper, "6C14DB85-A733-11CE-A521-0020AF0BE560");

struct IDirectDrawSurface7 : IUnknown {
  // A primary destination takes screen coordinates; a null rectangle means
  // the whole surface. Stretching needs DDCAPS_BLTSTRETCH.
  virtual HRESULT Blt(LPRECT dest, LPDIRECTDRAWSURFACE7 source, LPRECT source_rect, DWORD flags, LPDDBLTFX fx) = 0;
  virtual HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) = 0;
  virtual HRESULT IsLost() = 0;
  // Off-screen surfaces only; the whole surface (rect must be null).
  virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) = 0;
  virtual HRESULT Restore() = 0;
  virtual HRESULT SetClipper(LPDIRECTDRAWCLIPPER clipper) = 0;
  virtual HRESULT Unlock(LPRECT rect) = 0;
};
DECLARE_INTERFACE_ID(IDirectDrawSurface7, "06675A80-3B9B-11D2-B92F-00609797EA5B");

struct IDirectDraw7 : IUnknown {
  virtual HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) = 0;
  virtual HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface, IUnknown* outer) = 0;
  virtual HRESULT GetCaps(LPDDCAPS driver, LPDDCAPS emulation) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) = 0;
  virtual HRESULT RestoreAllSurfaces() = 0;
};
DECLARE_INTERFACE_ID(IDirectDraw7, "15E65EC0-3B9C-11D2-B92F-00609797EA5B");

extern "C" {

// A DirectDraw 7 object for the display (guid null) and IID_IDirectDraw7.
HRESULT DirectDrawCreateEx(GUID* guid, LPVOID* dd, REFIID iid, IUnknown* outer);

}  // extern "C"
