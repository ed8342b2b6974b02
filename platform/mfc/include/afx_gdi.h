/*
 * Wraps GDI handles in CObject-derived classes, and CObject deletes copying, so each handle has at
 * most one owning wrapper and is passed around by pointer. A wrapper gets its handle from a Create
 * call or Attach, and its typed conversion operator reads it back. CDC's SelectObject overloads
 * take these wrappers and hand back the ones they replace. The region class, the handle members
 * and FromHandle are always declared. Object creation, every drawing call and the three window DCs
 * exist only when win32/gdi.h can be included.
 */
#pragma once
// The GDI wrappers (included by afxwin.h): CGdiObject with CPen, CBrush,
// CFont, CBitmap and CRgn, and CDC with CPaintDC, CClientDC and CWindowDC.
// A wrapper owns the handle it created or attached: the destructor deletes
// it. FromHandle gives a temporary wrapper (the thread's, until idle time)
// for a handle that no wrapper holds; SelectObject returns such wrappers
// for the objects it replaces.

#if __has_include("win32/gdi.h")
#define AFX_HAVE_GDI 1
#else
// Without the header the flag is 0 and every block guarded by it drops out, so code that calls
// CreatePen, any CDC drawing function or CPaintDC compiles only where the header exists.
#define AFX_HAVE_GDI 0
#endif

// DECLARE_DYNCREATE gives CGdiObject a static CreateObject, so its runtime class can build an
// empty instance. The subclasses below use only DECLARE_DYNAMIC and declare no CreateObject of
// their own.
class CGdiObject : public CObject {
  DECLARE_DYNCREATE(CGdiObject)

 public:
  CGdiObject() = default;
  ~CGdiObject() override;

  // The one handle every subclass stores, null while the wrapper is empty. The conversion
  // operators and GetSafeHandle return it as is, so they also give null then.
  HGDIOBJ m_hObject = nullptr;

  operator HGDIOBJ() const { return m_hObject; }  // NOLINT
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  static CGdiObject* PASCAL FromHandle(HGDIOBJ hObject);
  BOOL Attach(HGDIOBJ hObject);
  HGDIOBJ Detach();
  BOOL DeleteObject();
#if AFX_HAVE_GDI
  int GetObject(int nCount, LPVOID lpObject) const;
  UINT GetObjectType() const;
  BOOL CreateStockObject(int nIndex);
#endif
  // Does no GDI work. It reports TRUE exactly when a handle is held, so it gives FALSE on a
  // freshly constructed wrapper whose handle is still nullptr.
  BOOL UnrealizeObject() { return m_hObject != nullptr; }
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)

 public:
  CPen() = default;
#if AFX_HAVE_GDI
  CPen(int nPenStyle, int nWidth, COLORREF crColor);
  BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
  BOOL CreatePenIndirect(LPLOGPEN lpLogPen);
  int GetLogPen(LOGPEN* pLogPen);
#endif
  // The cast does not check the handle's kind, so a CPen must hold a pen handle for the result to
  // mean anything. The same holds for the brush, font, bitmap and region operators.
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }  // NOLINT
  // Takes the typed handle and hides CGdiObject::FromHandle, so CPen::FromHandle(hPen) yields a
  // CPen* without a downcast.
  static CPen* PASCAL FromHandle(HPEN hPen);
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)

 public:
  CBrush() = default;
#if AFX_HAVE_GDI
  explicit CBrush(COLORREF crColor);
  BOOL CreateSolidBrush(COLORREF crColor);
  BOOL CreateBrushIndirect(const LOGBRUSH* lpLogBrush);
  BOOL CreateSysColorBrush(int nIndex);
  int GetLogBrush(LOGBRUSH* pLogBrush);
#endif
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }  // NOLINT
  static CBrush* PASCAL FromHandle(HBRUSH hBrush);
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)

 public:
  CFont() = default;
#if AFX_HAVE_GDI
  BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                  BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                  BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename);
  BOOL CreateFontIndirect(const LOGFONTA* lpLogFont);
  // nPointSize in tenths of a point, at the screen's 96 pixels per inch.
  BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC = nullptr);
  // For CreatePointFont above, an nPointSize of 120 is 12 points. At 96 pixels per inch and 72
  // points to the inch, that is 12 * 96 / 72 = 16 pixels.
  BOOL CreatePointFontIndirect(const LOGFONTA* lpLogFont, CDC* pDC = nullptr);
  int GetLogFont(LOGFONTA* pLogFont);
#endif
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  static CFont* PASCAL FromHandle(HFONT hFont);
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)

 public:
  CBitmap() = default;
#if AFX_HAVE_GDI
  BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
  BOOL CreateBitmapIndirect(LPBITMAP lpBitmap);
  BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
  int GetBitmap(BITMAP* pBitMap);
#endif
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
  static CBitmap* PASCAL FromHandle(HBITMAP hBitmap);
};

// Unlike the other wrappers, its members sit outside the AFX_HAVE_GDI guard, so regions can be
// built, combined, offset and hit-tested even where the GDI header is missing.
class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)

 public:
  CRgn() = default;
  BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
  BOOL CreateRectRgnIndirect(LPCRECT lpRect);
  void SetRectRgn(int x1, int y1, int x2, int y2);
  void SetRectRgn(LPCRECT lpRect);
  int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode);
  int CopyRgn(const CRgn* pRgnSrc);
  BOOL EqualRgn(const CRgn* pRgn) const;
  int OffsetRgn(int x, int y);
  int OffsetRgn(POINT point);
  int GetRgnBox(LPRECT lpRect) const;
  BOOL PtInRegion(int x, int y) const;
  BOOL PtInRegion(POINT point) const;
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }  // NOLINT
  static CRgn* PASCAL FromHandle(HRGN hRgn);
};

// Also DECLARE_DYNCREATE, so a plain DC can be created through its runtime class. CPaintDC,
// CClientDC and CWindowDC are only dynamic, since each constructor needs a window and there is no
// default one for CreateObject to call.
class CDC : public CObject {
  DECLARE_DYNCREATE(CDC)

 public:
  CDC() = default;
  // Deletes the DC it holds (Detach first to keep it).
  ~CDC() override;

  // Two DC handles, both null at first. The conversion operator and GetSafeHdc expose only m_hDC,
  // so m_hAttribDC is never reached through them.
  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;

  operator HDC() const { return m_hDC; }  // NOLINT
  HDC GetSafeHdc() const { return m_hDC; }
  static CDC* PASCAL FromHandle(HDC hDC);
  BOOL Attach(HDC hDC);
  HDC Detach();

#if AFX_HAVE_GDI
  BOOL CreateCompatibleDC(CDC* pDC);
  BOOL CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData);
  BOOL DeleteDC();
  int SaveDC();
  BOOL RestoreDC(int nSavedDC);
  int GetDeviceCaps(int nIndex) const;
  CWnd* GetWindow() const;

  // ---- Objects ----------------------------------------------------------------------
  CPen* SelectObject(CPen* pPen);
  // The overload is chosen by the pointer's static type. A CPen* gets a CPen* back, but the same
  // object passed as a CGdiObject* goes to the generic overload and returns a CGdiObject*.
  CBrush* SelectObject(CBrush* pBrush);
  CFont* SelectObject(CFont* pFont);
  CBitmap* SelectObject(CBitmap* pBitmap);
  CGdiObject* SelectObject(CGdiObject* pObject);
  // Selects a copy of the region as the clip region; returns its complexity.
  int SelectObject(CRgn* pRgn);
  // The raw-handle form returns the replaced handle itself rather than a wrapper.
  HGDIOBJ SelectObject(HGDIOBJ hObject);
  CGdiObject* SelectStockObject(int nIndex);
  CFont* GetCurrentFont() const;
  CBitmap* GetCurrentBitmap() const;
  CPen* GetCurrentPen() const;
  CBrush* GetCurrentBrush() const;

  // ---- Attributes ----------------------------------------------------------------------
  COLORREF SetTextColor(COLORREF crColor);
  COLORREF GetTextColor() const;
  COLORREF SetBkColor(COLORREF crColor);
  COLORREF GetBkColor() const;
  int SetBkMode(int nBkMode);
  int GetBkMode() const;
  int SetStretchBltMode(int nStretchMode);
  int GetStretchBltMode() const;
  int SetROP2(int nDrawMode);
  UINT SetTextAlign(UINT nFlags);
  int SetMapMode(int nMapMode);
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT point);
  CPoint GetViewportOrg() const;
  CPoint OffsetViewportOrg(int nWidth, int nHeight);
  CPoint SetBrushOrg(int x, int y);

  // ---- Clipping ---------------------------------------------------------------------------
  int SelectClipRgn(CRgn* pRgn);
  int SelectClipRgn(CRgn* pRgn, int nMode);
  int IntersectClipRect(int x1, int y1, int x2, int y2);
  int IntersectClipRect(LPCRECT lpRect);
  int ExcludeClipRect(int x1, int y1, int x2, int y2);
  int ExcludeClipRect(LPCRECT lpRect);
  int GetClipBox(LPRECT lpRect) const;
  BOOL PtVisible(int x, int y) const;
  BOOL RectVisible(LPCRECT lpRect) const;

  // ---- Drawing -------------------------------------------------------------------------------
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT point);
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT point);
  BOOL Rectangle(int x1, int y1, int x2, int y2);
  BOOL Rectangle(LPCRECT lpRect);
  void FillRect(LPCRECT lpRect, CBrush* pBrush);
  void FrameRect(LPCRECT lpRect, CBrush* pBrush);
  void InvertRect(LPCRECT lpRect);
  // Fills with the colour through the background colour, which stays set
  // to it afterwards.
  void FillSolidRect(LPCRECT lpRect, COLORREF clr);
  // The integer form also leaves the background colour set to clr. Code that relies on an earlier
  // SetBkColor, such as opaque text output, must set it again after either FillSolidRect.
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
  void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
  BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags);
  void DrawFocusRect(LPCRECT lpRect);
  BOOL FillRgn(CRgn* pRgn, CBrush* pBrush);
  COLORREF GetPixel(int x, int y) const;
  COLORREF GetPixel(POINT point) const;
  COLORREF SetPixel(int x, int y, COLORREF crColor);
  COLORREF SetPixel(POINT point, COLORREF crColor);
  BOOL SetPixelV(int x, int y, COLORREF crColor);
  // Icons have no pixels here: nothing is drawn.
  BOOL DrawIcon(int x, int y, HICON hIcon);
  BOOL DrawIcon(POINT point, HICON hIcon);

  // ---- Blits -----------------------------------------------------------------------------------
  BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
  BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                  int nSrcHeight, DWORD dwRop);
  BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
  BOOL TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                      int nSrcWidth, int nSrcHeight, UINT clrTransparent);
  BOOL AlphaBlend(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                  int nSrcWidth, int nSrcHeight, BLENDFUNCTION blend);

  // ---- Text ---------------------------------------------------------------------------------------
  BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
  BOOL TextOut(int x, int y, const CString& str);
  BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount, LPINT lpDxWidths);
  BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths);
  int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
  int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);
  CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
  CSize GetTextExtent(const CString& str) const;
  CSize GetOutputTextExtent(const CString& str) const;
  BOOL GetTextMetrics(LPTEXTMETRICA lpMetrics) const;
  int GetTextFace(int nCount, LPTSTR lpszFacename) const;
#endif
};

#if AFX_HAVE_GDI
// BeginPaint and EndPaint around the object's life.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)

 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;
  // EndPaint takes both the window and the PAINTSTRUCT that BeginPaint filled, so both are kept as
  // members for the end of the object's life.
  PAINTSTRUCT m_ps;

 protected:
  HWND m_hWnd;
};

// The client area's DC (the screen's with a null window).
class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)

 public:
  // No default constructor exists, so every client DC is made from a window pointer, which may be
  // null.
  explicit CClientDC(CWnd* pWnd);
  ~CClientDC() override;

 protected:
  // The window the DC was obtained for. A DC from GetDC or GetWindowDC is given back with
  // ReleaseDC, which takes the window as well as the DC.
  HWND m_hWnd;
};

// The whole window's DC, frame included.
class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)

 public:
  explicit CWindowDC(CWnd* pWnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd;
};
#endif
