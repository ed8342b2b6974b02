/*
 * Declares CWnd-derived wrappers for the progress bar, the tooltip and the rich edit 2.0 control,
 * each set up for run-time class checks by DECLARE_DYNAMIC. Construction is defaulted, and each
 * class makes its control window through its own Create. The protected FillInToolInfo takes the
 * same window and id pair as the public tool methods and fills a TOOLINFOA from them.
 */
#pragma once
// Common controls: the progress bar, the tooltip control and the rich edit
// control 2.0, over the window manager's control classes.

#include <commctrl.h>
#include <richedit.h>

#include "afxwin.h"

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)

 public:
  CProgressCtrl() = default;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // SetRange takes 16-bit bounds while SetRange32 takes full int bounds. GetRange reports the
  // bounds through its two references.
  void SetRange(short nLower, short nUpper);
  void SetRange32(int nLower, int nUpper);
  void GetRange(int& nLower, int& nUpper) const;
  int SetPos(int nPos);
  int GetPos() const;
  int OffsetPos(int nPos);
  int SetStep(int nStep);
  int StepIt();
  COLORREF SetBarColor(COLORREF clrBar);
  COLORREF SetBkColor(COLORREF clrNew);
};

// Tools are windows: AddTool(pWnd, text) adds pWnd as a tool identified by
// its handle (nIDTool 0), or a rectangle of pWnd identified by nIDTool.
class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)

 public:
  CToolTipCtrl() = default;
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
  // The default text LPSTR_TEXTCALLBACKA makes the tooltip ask the tool's owner for its text
  // through a notification each time the tip is shown, instead of storing a string.
  BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText = LPSTR_TEXTCALLBACKA, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
  void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
  void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
  void GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
  int GetToolCount() const;
  void Activate(BOOL bActivate);
  void RelayEvent(LPMSG lpMsg);
  void SetDelayTime(UINT nDelay);
  void SetDelayTime(DWORD dwDuration, int iTime);
  int SetMaxTipWidth(int iWidth);
  void Pop();

 protected:
  void FillInToolInfo(TOOLINFOA& ti, CWnd* pWnd, UINT_PTR nIDTool) const;
};

class CRichEditCtrl : public CWnd {
  DECLARE_DYNAMIC(CRichEditCtrl)

 public:
  CRichEditCtrl() = default;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  DWORD GetEventMask() const;
  DWORD SetEventMask(DWORD dwEventMask);
  // Returns the previous background colour.
  COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr);
  void LimitText(LONG nChars = 0);
  LONG GetLimitText() const;
  BOOL SetReadOnly(BOOL bReadOnly = TRUE);
  DWORD SetOptions(WORD wOp, DWORD dwFlags);

  void SetSel(LONG nStartChar, LONG nEndChar);
  void SetSel(CHARRANGE& cr);
  void GetSel(LONG& nStartChar, LONG& nEndChar) const;
  void GetSel(CHARRANGE& cr) const;
  CString GetSelText() const;
  void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
  void Clear();
  LONG GetTextLength() const;
  LONG GetTextLengthEx(DWORD dwFlags, UINT uCodePage = CP_ACP) const;
  int GetTextRange(int nFirst, int nLast, CString& refString) const;
  int GetLineCount() const;
  int GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const;
  int LineIndex(int nLine = -1) const;
  int LineLength(int nLine = -1) const;
  LONG LineFromChar(LONG nIndex) const;
  int GetFirstVisibleLine() const;
  void LineScroll(int nLines, int nChars = 0);
  void HideSelection(BOOL bHide, BOOL bPerm);

  BOOL SetDefaultCharFormat(CHARFORMATA& cf);
  BOOL SetSelectionCharFormat(CHARFORMATA& cf);
  BOOL SetWordCharFormat(CHARFORMATA& cf);
  DWORD GetDefaultCharFormat(CHARFORMATA& cf) const;
  DWORD GetSelectionCharFormat(CHARFORMATA& cf) const;

  // es holds the callback and cookie through which the text is read in or written out. nFormat
  // picks the stream format, such as SF_TEXT or SF_RTF.
  LONG StreamIn(int nFormat, EDITSTREAM& es);
  LONG StreamOut(int nFormat, EDITSTREAM& es);
};
