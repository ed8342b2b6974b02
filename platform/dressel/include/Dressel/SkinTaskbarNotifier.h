#pragma once
// A popup notice over the taskbar: a skinned window that rises from the
// bottom edge of the work area at its right end, stays, and sinks back.
// Its text is drawn in a rectangle of the skin; the cursor over the text
// underlines it (in the selected style and colour) and a click there sends
// the parent WM_USER + 123.
//
// Show(text, timeToShow, timeToStay, timeToHide, increment): the window
// grows by `increment` pixels per step until the whole skin shows, taking
// about timeToShow milliseconds, stays timeToStay milliseconds (longer
// while the cursor is over it), then shrinks the same way over timeToHide.
// Show while a notice is up takes the new text and rises again from where it
// stands; Hide removes the notice at once. The steps run on the window's
// timers, so the notice moves only while the thread takes its messages.
//
// User-interface thread only; the skin image belongs to CSkinImageManager.

#include <afxwin.h>

#include <string>

class CxImage;

class CSkinTaskbarNotifier : public CWnd {
 public:
  static constexpr UINT kClickedMessage = WM_USER + 123;
  enum TextStyle { StyleNormal = 0, StyleBold = 1, StyleItalic = 2, StyleUnderline = 4 };
  enum State { Hidden, Appearing, Waiting, Disappearing };

  CSkinTaskbarNotifier();
  ~CSkinTaskbarNotifier() override;

  // Creates the (hidden) popup window owned by the parent.
  BOOL Create(CWnd* pWndParent);
  // The skin (path relative to the working directory) and its transparent
  // colour (red -1: none). False when the image cannot be loaded.
  BOOL SetSkin(LPCTSTR path, short red = -1, short green = -1, short blue = -1);
  int GetSkinWidth() const;
  int GetSkinHeight() const;
  // Size in tenths of a point; styles are TextStyle bits.
  void SetTextFont(LPCTSTR face, int nSize, int nNormalStyle, int nSelectedStyle);
  void SetTextColor(COLORREF crNormal, COLORREF crSelected);
  void SetTextRect(RECT rcText);

  void Show(LPCTSTR text, DWORD dwTimeToShow = 500, DWORD dwTimeToStay = 3000, DWORD dwTimeToHide = 500,
            int nIncrement = 1);
  void Hide();

  State GetState() const { return m_state; }
  const std::string& GetText() const { return m_text; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  DECLARE_MESSAGE_MAP()

 private:
  enum Timer : UINT_PTR { AppearTimer = 1, WaitTimer = 2, DisappearTimer = 3 };

  void Start(State state);
  void StepAppear();
  void StepDisappear();
  // Puts the window at the bottom right of the work area, m_height high.
  void Place();
  bool CursorOverText() const;
  static void MakeFont(CFont& font, const std::string& face, int size, int style);

  CWnd* m_pParent = nullptr;
  CxImage* m_pSkin = nullptr;
  HRGN m_skinRegion = nullptr;  // the skin's shape, owned
  CFont m_normalFont;
  CFont m_selectedFont;
  COLORREF m_crNormal = RGB(0, 0, 0);
  COLORREF m_crSelected = RGB(0, 0, 255);
  RECT m_rcText{0, 0, 0, 0};
  std::string m_text;
  State m_state = Hidden;
  int m_height = 0;
  int m_increment = 1;
  DWORD m_showStep = 1, m_stay = 3000, m_hideStep = 1;
  bool m_hovered = false;
};
