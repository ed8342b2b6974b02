#pragma once
// CVideoRender: draws decoded frames, already in the display's pixel format,
// into a RemoteVideo control's window: through a DirectDraw 7 off-screen
// surface blitted to the primary surface when the driver can stretch, else
// through DrawDib.
//
// Threads: Create, Draw and Release run on the receive channel's worker (and
// Release on the user-interface thread once that worker has ended);
// SetDestRect comes from the user-interface thread at any time, so the
// destination rectangle is guarded by its own lock, which is innermost.
// Owns its DirectDraw objects, its window DC and its DrawDib handle, and
// gives them back on Release and in the destructor.

#include <ddraw.h>
#include <vfw.h>
#include <windows.h>

#include "amvideo.h"
#include "base/worker_thread.h"

class CVideoRender {
 public:
  enum class DrawPath { None, DrawDib, Offscreen };

  // Reads the display's format (QueryDisplayFormat) for 320 x 240 frames.
  CVideoRender();
  virtual ~CVideoRender();

  // Sets up drawing of width x height frames into the window: 1 when a draw
  // path was set up. Sizes outside 1 to 2048, and a window that does not
  // exist, set up nothing.
  int Create(HWND hwnd, int width, int height);
  void Release();
  // Draws one frame (bottom-up rows of the output format, each padded to 4
  // bytes): the draw path's result, 0 without one or without a window.
  int Draw(const BYTE* frame);
  // Where frames go, in the window's client coordinates.
  void SetDestRect(const RECT* rect);
  // The output format: the display's bit count and compression (with its
  // masks for 16-bit bit fields) at the stream's size.
  void GetOutputFormat(VIDEOINFO* format) const;
  // Fills the output format from the display; E_FAIL without a display DC.
  HRESULT QueryDisplayFormat();

  const BYTE* GetFrame() const { return m_pFrame; }
  // Bytes of one frame row, padded to 4.
  DWORD GetRowLength() const { return m_dwRowLength; }
  const RECT& GetSourceRect() const { return m_rcSource; }
  DrawPath GetDrawPath() const { return m_drawPath; }

 private:
  bool CreateDirectDraw();
  bool CreateOffscreen();
  bool CreateDrawDib();
  void ReleaseDirectDraw();
  void ReleaseObjects();
  int DrawOffscreen();
  int DrawWithDrawDib();
  RECT DestRect();
  // Locks the off-screen surface and keeps its memory address and pitch.
  HRESULT LockOffscreen();

  IDirectDraw7* m_pDirectDraw = nullptr;
  IDirectDrawSurface7* m_pPrimary = nullptr;
  IDirectDrawClipper* m_pClipper = nullptr;
  IDirectDrawSurface7* m_pOffscreen = nullptr;
  BYTE* m_pSurface = nullptr;  // off-screen memory as the last lock gave it
  LONG m_lPitch = 0;
  const BYTE* m_pFrame = nullptr;
  DWORD m_dwRowLength = 0;
  RECT m_rcSource{};
  CCritSection m_destLock;
  RECT m_rcDest{};  // guarded by m_destLock
  HDC m_hDC = nullptr;
  HDRAWDIB m_hDrawDib = nullptr;
  DrawPath m_drawPath = DrawPath::None;
  BOOL m_bTopDown = FALSE;  // frames are always bottom-up
  HWND m_hWnd = nullptr;
  VIDEOINFO m_outputFormat{};
  int m_nSourceWidth = 320;
  int m_nSourceHeight = 240;

  CVideoRender(const CVideoRender&) = delete;
  CVideoRender& operator=(const CVideoRender&) = delete;
};
