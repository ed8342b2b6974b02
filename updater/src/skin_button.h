#pragma once
// An owner-drawn push button shaped and coloured by PNG resources: images
// for normal, pressed, hover and disabled, and a mask whose white pixels are
// outside the button (its window region).

#include <afxcmn.h>
#include <afxwin.h>
#include <atlimage.h>

class SkinButton : public CButton {
 public:
  SkinButton();
  ~SkinButton() override;

  // Loads the images (0: none). The disabled image is the normal one when
  // its id is 0. drawMode: 0 images at their own size, 1 stretched to the
  // button, 2 tiled (above 1 counts as 2, below 0 as 0). With a mask the
  // button's window region becomes the mask's non-white pixels, and in draw
  // mode 0 the button takes the mask's size. focusInset 0 (or below) draws
  // no focus rectangle.
  void SetImages(UINT normal, UINT pressed, UINT hover, UINT disabled, UINT mask, short drawMode, BOOL border,
                 int focusInset);
  // Returns the previous colour.
  COLORREF SetTextColor(COLORREF color);
  // The first call makes the tooltip; later calls change its text.
  void SetToolTipText(LPCTSTR text);

  bool hovering() const { return hover_ != 0; }
  bool pressing() const { return pressed_ != 0; }
  const CToolTipCtrl& toolTip() const { return tooltip_; }

  // The region of a mask: one-pixel-high rectangles over every run of
  // pixels that are not pure white, row by row. The caller owns it.
  static HRGN RegionFromMask(const CImage& mask);

 protected:
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  DECLARE_MESSAGE_MAP()

 private:
  void RelayToToolTip();
  // While pressed and holding the capture: the pushed look follows the
  // cursor. True when it had to change.
  bool FollowCursor();
  void DrawImage(CDC& dc, const CImage& image, const CRect& rect) const;

  BYTE hover_ = 0;
  BYTE pressed_ = 0;
  CToolTipCtrl tooltip_;
  CImage normal_;
  CImage pushed_;
  CImage disabled_;
  CImage mask_;
  CImage hot_;
  int focus_inset_ = 0;
  COLORREF text_color_;
  CRgn region_;
  BOOL border_ = FALSE;
  short draw_mode_ = 1;
};
