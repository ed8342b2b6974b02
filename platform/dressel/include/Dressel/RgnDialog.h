#pragma once
// A dialog painted from skin images: a frame of nine images (corners at
// their own size, edges and the client image stretched between them) over
// a background colour, shaped by a window region that leaves out the
// corners' pixels of the transparent colour. Derived windows draw their own
// content in DrawView and place their controls in RectifyControl, which runs
// at every size change. The band of the top images drags the window.
//
// Painting order: background colour, frame images, DrawView, all off screen,
// then shown at once. WM_PRINTCLIENT paints the same into the DC it gives,
// which is how the transparent skinned controls show what lies under them. User-interface thread only; the images belong to
// CSkinImageManager.

#include <afxwin.h>

class CxImage;

class CRgnDialog : public CDialog {
 public:
  CRgnDialog(UINT nIDTemplate, CWnd* pParent = nullptr);
  ~CRgnDialog() override;

  // Background of the client area and of the controls' colour answers.
  COLORREF m_crBackground = RGB(255, 255, 255);

  // The nine frame images as paths relative to the working directory, null
  // (or a missing file) for none. Reshapes and repaints the window.
  void SetBorderImage(const char* topLeft, const char* topMid, const char* topRight, const char* midLeft,
                      const char* client, const char* midRight, const char* bottomLeft, const char* bottomMid,
                      const char* bottomRight, COLORREF transparent);

  BOOL OnInitDialog() override;

 protected:
  // The derived window's own drawing, on the off-screen picture of the client
  // area, after the skin.
  virtual void DrawView(CDC* pDC);
  // Places the controls for a client area of cx x cy pixels.
  virtual void RectifyControl(int cx, int cy);

  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  enum Part { TopLeft, TopMid, TopRight, MidLeft, Client, MidRight, BottomLeft, BottomMid, BottomRight, kParts };

  // Where each part goes in a client area of cx x cy.
  void Layout(int cx, int cy, RECT (&places)[kParts]) const;
  void DrawFrame(CDC& dc, int cx, int cy) const;
  // Background, frame and view of a client area of cx x cy.
  void DrawClient(CDC& dc, int cx, int cy);
  void UpdateRegion();
  int TopBand() const;

  CxImage* m_parts[kParts] = {};
  COLORREF m_crTransparent = RGB(255, 0, 255);
  CBrush m_brush;
  COLORREF m_brushColor = CLR_INVALID;
};
