/*
 * Draws decoded frames into a window by one of two paths that Create chooses: a DirectDraw
 * off-screen surface in video memory, filled row by row and stretch-blitted to the clipped primary
 * surface, or DrawDib on the window's DC when DirectDraw, hardware stretching or the surface is
 * not available. QueryDisplayFormat, run by the constructor, fixes the output bit count and
 * compression that decoders must produce. Create then sizes that format and the row length to the
 * stream. Draw dispatches on the chosen path, and ReleaseObjects undoes whichever path was set up
 * and leaves it None. The destination rectangle is the only state shared across threads, and it is
 * read and written under its own lock.
 */
#include "video_render.h"

#include <algorithm>
#include <cstring>

#include "base/log_file.h"
#include "divx.h"
#include "divx/xvid_format.h"

namespace {

constexpr DWORD kFormatHeaderSize = 1076;   // header, 256 colours and 3 masks
constexpr DWORD kBitfieldsHeaderSize = 52;  // header and 3 masks

// Releases the interface if one is held and nulls the pointer, so a second call, as from both
// Release and the destructor, does nothing.
template <class T>
void ReleaseInterface(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

CVideoRender::CVideoRender() { QueryDisplayFormat(); }

// The destructor gives back what Release would, without its log line.
CVideoRender::~CVideoRender() { ReleaseObjects(); }

HRESULT CVideoRender::QueryDisplayFormat() {
  // Cleared first so nothing from an earlier query survives. A bit count of 0 makes GetDIBits fill
  // in the header instead of copying bits.
  std::memset(&m_outputFormat, 0, sizeof m_outputFormat);
  BITMAPINFOHEADER& h = m_outputFormat.bmiHeader;
  // Set to the full size so GetDIBits has room to write the colour table and masks after the
  // header; it is cut to 52 below for 16-bit bit fields.
  h.biSize = kFormatHeaderSize;
  h.biBitCount = 0;
  HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (!display) return E_FAIL;
  HBITMAP bitmap = CreateCompatibleBitmap(display, 1, 1);
  // The first call reports the bit count and compression, the second also
  // the masks.
  GetDIBits(display, bitmap, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS);
  GetDIBits(display, bitmap, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(display);
  // Only 16-bit bit fields keep their masks. Every other display, 32-bit bit fields included, is
  // described as plain BI_RGB and keeps biSize at 1076.
  if (h.biCompression == BI_BITFIELDS && h.biBitCount == 16) {
    h.biSize = kBitfieldsHeaderSize;
  } else {
    h.biCompression = BI_RGB;
  }
  // Sized to the current source, 320 x 240 until Create changes it.
  h.biWidth = m_nSourceWidth;
  h.biHeight = m_nSourceHeight;
  h.biSizeImage = static_cast<DWORD>(divx::RowBytes(m_nSourceWidth, h.biBitCount) * m_nSourceHeight);
  return S_OK;
}

int CVideoRender::Create(HWND hwnd, int width, int height) {
  // Release comes first, so a second Create never holds the earlier path's objects and any early
  // return leaves the path None.
  Release();
  if (width < 1 || width > DIVX_MAX_EDGE || height < 1 || height > DIVX_MAX_EDGE || !IsWindow(hwnd)) return 0;
  m_hWnd = hwnd;
  m_nSourceWidth = width;
  m_nSourceHeight = height;
  BITMAPINFOHEADER& h = m_outputFormat.bmiHeader;
  // Taken from the display bit count found at construction. It is the stride Draw reads frames
  // with, so frames must have exactly this layout.
  m_dwRowLength = static_cast<DWORD>(divx::RowBytes(width, h.biBitCount));
  h.biWidth = width;
  h.biHeight = height;
  h.biSizeImage = m_dwRowLength * static_cast<DWORD>(height);

  // The off-screen path needs both the primary surface with its clipper and an off-screen surface.
  // If either step fails, the partial DirectDraw objects are dropped before DrawDib is tried.
  if (CreateDirectDraw() && CreateOffscreen()) {
    m_drawPath = DrawPath::Offscreen;
    MAV_LOG("Create RGB surface success,surface width = %d, heigth = %d, patch = %d.\n", width, height,
            static_cast<int>(m_lPitch));
  } else {
    ReleaseDirectDraw();
    if (CreateDrawDib()) {
      m_drawPath = DrawPath::DrawDib;
      MAV_LOG("Create DIB Surface successed,widht = %d,height = %d.\n", width, height);
    }
  }
  m_rcSource = RECT{0, 0, width, height};
  MAV_LOG("Create video render success,widht = %d,height = %d,bitcount = %d,compression = %u.\n", width, height,
          h.biBitCount, static_cast<unsigned>(h.biCompression));
  // Returns 1 only when one of the two paths was set up; the log line above is written either way.
  return m_drawPath != DrawPath::None ? 1 : 0;
}

bool CVideoRender::CreateDirectDraw() {
  if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&m_pDirectDraw), IID_IDirectDraw7, nullptr))) {
    // Cleared so the release steps see no object after a failed create.
    m_pDirectDraw = nullptr;
    return false;
  }
  // Any failure from here on returns false with some objects still held, and Create's fallback
  // gives them back.
  if (FAILED(m_pDirectDraw->SetCooperativeLevel(m_hWnd, DDSCL_NORMAL))) return false;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
  if (FAILED(m_pDirectDraw->CreateSurface(&desc, &m_pPrimary, nullptr))) return false;
  if (FAILED(m_pDirectDraw->CreateClipper(0, &m_pClipper, nullptr))) return false;
  // The clipper, bound to the window, limits blits onto the whole-screen primary surface to the
  // window's visible area.
  return SUCCEEDED(m_pClipper->SetHWnd(0, m_hWnd)) && SUCCEEDED(m_pPrimary->SetClipper(m_pClipper));
}

bool CVideoRender::CreateOffscreen() {
  DDCAPS caps{};
  caps.dwSize = sizeof caps;
  // Without hardware stretch blits this path is refused, because Blt must scale the source
  // rectangle to the destination.
  if (FAILED(m_pDirectDraw->GetCaps(&caps, nullptr)) || !(caps.dwCaps & DDCAPS_BLTSTRETCH)) return false;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
  desc.dwWidth = static_cast<DWORD>(m_nSourceWidth);
  desc.dwHeight = static_cast<DWORD>(m_nSourceHeight);
  if (FAILED(m_pDirectDraw->CreateSurface(&desc, &m_pOffscreen, nullptr))) return false;
  // A trial lock proves the surface can be written and records the pitch that Create logs; the
  // surface is unlocked at once.
  if (FAILED(LockOffscreen())) return false;
  m_pOffscreen->Unlock(nullptr);
  return true;
}

HRESULT CVideoRender::LockOffscreen() {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  // DDLOCK_WAIT waits while the surface is busy. The pitch it reports can be larger than the
  // frame's row length.
  HRESULT hr = m_pOffscreen->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK, nullptr);
  if (FAILED(hr)) return hr;
  m_pSurface = static_cast<BYTE*>(desc.lpSurface);
  m_lPitch = desc.lPitch;
  return hr;
}

bool CVideoRender::CreateDrawDib() {
  m_hDC = GetDC(m_hWnd);
  m_hDrawDib = DrawDibOpen();
  // On failure, whatever handle was obtained stays held for ReleaseObjects to give back.
  if (!m_hDC || !m_hDrawDib) return false;
  return DrawDibBegin(m_hDrawDib, m_hDC, -1, -1, &m_outputFormat.bmiHeader, m_nSourceWidth, m_nSourceHeight, 0) !=
         FALSE;
}

void CVideoRender::Release() {
  ReleaseObjects();
  MAV_LOG("Release video render,widht = %d,height = %d,bitcount = %d,compression = %u.\n", m_nSourceWidth,
          m_nSourceHeight, m_outputFormat.bmiHeader.biBitCount,
          static_cast<unsigned>(m_outputFormat.bmiHeader.biCompression));
}

void CVideoRender::ReleaseObjects() {
  // ReleaseDC needs the window the DC came from, so m_hWnd is never cleared here.
  if (m_hDC && m_hWnd) ReleaseDC(m_hWnd, m_hDC);
  m_hDC = nullptr;
  if (m_hDrawDib) {
    // DrawDibEnd ends what DrawDibBegin set up before the handle is closed.
    DrawDibEnd(m_hDrawDib);
    DrawDibClose(m_hDrawDib);
  }
  m_hDrawDib = nullptr;
  ReleaseDirectDraw();
  m_drawPath = DrawPath::None;
}

void CVideoRender::ReleaseDirectDraw() {
  if (m_pDirectDraw) {
    // Surfaces are restored and normal cooperation set back before release. Surfaces go first and
    // the DirectDraw object that made them goes last.
    m_pDirectDraw->RestoreAllSurfaces();
    m_pDirectDraw->RestoreDisplayMode();
    m_pDirectDraw->SetCooperativeLevel(m_hWnd, DDSCL_NORMAL);
  }
  if (m_pOffscreen) m_pOffscreen->Restore();
  ReleaseInterface(m_pOffscreen);
  if (m_pPrimary) m_pPrimary->Restore();
  ReleaseInterface(m_pPrimary);
  ReleaseInterface(m_pClipper);
  ReleaseInterface(m_pDirectDraw);
  // The surface pointer and pitch are valid only while the surface exists, so they are cleared
  // with it.
  m_pSurface = nullptr;
  m_lPitch = 0;
}

void CVideoRender::SetDestRect(const RECT* rect) {
  // A null rectangle is ignored and the last one is kept.
  if (!rect) return;
  CLockGuard guard(&m_destLock);
  m_rcDest = *rect;
}

RECT CVideoRender::DestRect() {
  // Copied out under the lock, so a draw uses one whole rectangle even while the user-interface
  // thread sets a new one.
  CLockGuard guard(&m_destLock);
  return m_rcDest;
}

void CVideoRender::GetOutputFormat(VIDEOINFO* format) const {
  if (format) std::memcpy(format, &m_outputFormat, sizeof m_outputFormat);
}

int CVideoRender::Draw(const BYTE* frame) {
  if (!frame || !IsWindow(m_hWnd)) return 0;
  // Kept for the draw path and GetFrame. The frame must hold height rows of GetRowLength bytes.
  m_pFrame = frame;
  switch (m_drawPath) {
    case DrawPath::Offscreen:
      return DrawOffscreen();
    case DrawPath::DrawDib:
      return DrawWithDrawDib();
    case DrawPath::None:
      return 0;
  }
  return 0;
}

int CVideoRender::DrawOffscreen() {
  HRESULT hr = LockOffscreen();
  // A lost surface is restored for the next Draw, but this frame is dropped because the lock
  // failed.
  if (hr == DDERR_SURFACELOST) m_pDirectDraw->RestoreAllSurfaces();
  if (FAILED(hr)) return 0;
  // Frames are bottom-up, surfaces top-down.
  DWORD row = std::min<DWORD>(m_dwRowLength, static_cast<DWORD>(std::max<LONG>(m_lPitch, 0)));
  for (int i = 0; i < m_nSourceHeight; ++i) {
    std::memcpy(m_pSurface + static_cast<size_t>(i) * m_lPitch,
                m_pFrame + static_cast<size_t>(m_nSourceHeight - 1 - i) * m_dwRowLength, row);
  }
  m_pOffscreen->Unlock(nullptr);
  RECT dest = DestRect();
  POINT origin{0, 0};
  ClientToScreen(m_hWnd, &origin);
  // The destination is in client coordinates and the primary surface covers the screen, so the
  // destination is shifted by the client origin. For example, an origin at (100,50) moves
  // (0,0,160,120) to (100,50,260,170).
  OffsetRect(&dest, origin.x, origin.y);
  hr = m_pPrimary->Blt(&dest, m_pOffscreen, &m_rcSource, DDBLT_ASYNC, nullptr);
  if (hr == DDERR_SURFACELOST) {
    m_pDirectDraw->RestoreAllSurfaces();
    // After a surface is lost during the blit, a lock and unlock refresh the pointer and pitch for
    // the next frame. This frame still reports 0.
    if (SUCCEEDED(LockOffscreen())) m_pOffscreen->Unlock(nullptr);
  }
  return SUCCEEDED(hr) ? 1 : 0;
}

int CVideoRender::DrawWithDrawDib() {
  RECT dest = DestRect();
  // DrawDib stretches the whole source to the destination size itself.
  return DrawDibDraw(m_hDrawDib, m_hDC, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top,
                     &m_outputFormat.bmiHeader, m_pFrame, 0, 0, m_nSourceWidth, m_nSourceHeight, DDF_BACKGROUNDPAL)
             ? 1
             : 0;
}
