#pragma once
// A push button drawn from one skin image that holds its looks side by
// side, in this order: normal, hot (cursor over it), pressed, focused,
// disabled. An image with fewer looks shows its normal look for the rest. The
// button's text is drawn centred over the look, grey while disabled.
//
// Input behaviour, for the left button:
//   cursor enters          -> hot (until it leaves)
//   press                  -> pressed, mouse captured
//   cursor leaves, pressed -> hot look dropped, still captured
//   release over it        -> BN_CLICKED to the parent (the standard button)
// User-interface thread only; the image belongs to CSkinImageManager.

#include <afxwin.h>

class CxImage;

class CSkinButton : public CButton {
 public:
  CSkinButton();
  ~CSkinButton() override;

  // path is relative to the working directory; nStates looks side by side.
  // bStretch: each look is stretched to the button, else drawn at its own
  // size at the top left. False when the image cannot be loaded (the
  // button then draws its text on a plain face).
  BOOL SetButtonImage(const char* path, BOOL bStretch, int nStates);

  // Which look DrawItem uses now (0 normal .. 4 disabled).
  int CurrentLook() const;

 protected:
  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  // The transparent colour of the image, CLR_INVALID for none.
  COLORREF m_crTransparent = CLR_INVALID;
  CxImage* m_pImage = nullptr;
  int m_nStates = 1;
  BOOL m_bStretch = TRUE;

  // One look of the image.
  RECT LookRect(int look) const;

  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

 private:
  int LookFor(UINT itemState) const;
  bool m_bHot = false;
  UINT m_lastState = 0;
};

// A skin button shaped by its image: pixels of the transparent colour in its
// normal look are outside the button (its window region), and the button
// takes the size of one look.
class CRgnButton : public CSkinButton {
 public:
  BOOL LoadRgnImage(const char* path, COLORREF transparent, int nStates);

 protected:
  afx_msg void OnSize(UINT nType, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateRegion();
};
