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

// The conversation view. Lines are added at the end; the message proxy
// writes each message as its header, BeginMessage, the body, EndMessage.
class CSkinRichEdit : public CRichEditCtrl {
 public:
  // Ends the header's line, so that the body starts a line of its own.
  virtual void BeginMessage();
  // Ends the body's line.
  virtual void EndMessage();
  // Ends the text with a line break.
  virtual void AddLine();
  // Empties the view.
  virtual void Clear();
  // Asks where to save (the save-as dialog, "聊天记录.txt" in text files) and
  // writes the view's text there, lines ending in CR LF. FALSE when the
  // dialog is cancelled or the file cannot be written.
  virtual BOOL Save();

  // A view that only displays: it never keeps the keyboard focus, which
  // goes back where it came from.
  BOOL m_bDisplayOnly = FALSE;

  static constexpr const char* kSaveName = "聊天记录";
  static constexpr const char* kSaveFilter = "文本文件 (*.txt)|*.txt||";

 protected:
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  DECLARE_MESSAGE_MAP()

 private:
  void AppendAtEnd(LPCTSTR text);
};
