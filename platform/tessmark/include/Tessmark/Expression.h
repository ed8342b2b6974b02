#pragma once
// The hall's emoticon panel: a small popup grid of emoticons. A click on
// one sends the panel's parent WM_USER + 100 with the emoticon's number in
// wParam and hides the panel; Escape hides it too.
// GetExpressItem gives an emoticon's code, the text that stands for it in a
// message ("/:)"), and its name ("微笑").
//
// User-interface thread only. The panel is a child of nobody: a popup owned
// by its parent, destroyed with the object.

#include <afxwin.h>

struct ExpressItem {
  WORD number;
  const char* code;
  const char* name;
};

class CExpression : public CWnd {
 public:
  static constexpr UINT kMessage = WM_USER + 100;
  static constexpr int kColumns = 8;
  static constexpr int kRows = 3;
  static constexpr int kCell = 26;  // pixels, a cell's side, its grid line included

  CExpression() = default;
  ~CExpression() override;

  // Makes the (hidden) panel owned by pParent, whom it tells of choices.
  BOOL CreateExpression(CWnd* pParent);
  // The panel's size, which never changes.
  void GetFixSize(CSize& size) const;

  // The emoticon with this number, or null.
  static const ExpressItem* GetExpressItem(WORD number);
  // Every emoticon, in panel order (number order).
  static const ExpressItem* Items(size_t* count);

 protected:
  afx_msg void OnPaint();
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  DECLARE_MESSAGE_MAP()

 private:
  // The emoticon under a point of the client area, or -1.
  int ItemAt(CPoint point) const;
  CWnd* m_pNotify = nullptr;
};
