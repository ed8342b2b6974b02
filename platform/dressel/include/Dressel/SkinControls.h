#pragma once
// The small skinned controls: an edit with a flat skin border, a label
// drawn in its own colour, a check box drawn over the dialog's background
// and the rich-edit view of the chat windows. Each is bound to a control of
// a dialog template (DDX_Control) or created in code. User-interface thread
// only.

#include <afxcmn.h>
#include <afxwin.h>

class CSkinEdit : public CEdit {
 public:
  // The one-pixel frame drawn around the edit.
  static constexpr COLORREF kBorder = RGB(127, 157, 185);

 protected:
  afx_msg void OnNcPaint();
  DECLARE_MESSAGE_MAP()
};

class CSkinLabel : public CStatic {
 public:
  virtual void SetTextColor(COLORREF color);
  // With bTransparent the label draws its text straight over what its parent
  // painted; else over the parent's control colour.
  virtual void SetTransparent(BOOL bTransparent);
  virtual void SetText(LPCTSTR text);

  COLORREF GetTextColor() const { return m_crText; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

 private:
  COLORREF m_crText = RGB(0, 0, 0);
  BOOL m_bTransparent = FALSE;
};

// An automatic check box: the box (13 x 13, a check mark when ticked) at the
// left, the text after it. Clicks and the check state are the standard
// button's.
class CSkinCheckBox : public CButton {
 public:
  static constexpr int kBox = 13;
  static constexpr COLORREF kBoxBorder = RGB(28, 81, 128);
  static constexpr COLORREF kMark = RGB(33, 161, 33);

  void SetTransparent(BOOL bTransparent);

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

 private:
  BOOL m_bTransparent = FALSE;
};

// The conversation view. Lines are added at the end.
class CSkinRichEdit : public CRichEditCtrl {
 public:
  // Ends the text with a line break.
  virtual void AddLine();
  // Empties the view.
  virtual void Clear();
};
