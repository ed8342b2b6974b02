#pragma once
// The message proxy of "Tessmark.dll": a run-time component that writes
// formatted chat lines into a conversation view (Dressel's CSkinRichEdit).
// A program loads "Tessmark.dll", looks up "CreateMessageProxy" and calls it
// with the interface id and version below; a proxy is destroyed with
// Release, never with delete.
//
// What a proxy writes: each AppendText puts the text at the end of the view
// in the proxy's font (宋体, 9 points), in the colour and effects given;
// with emoticons on, every emoticon code of the hall's panel (CExpression,
// "/:)") becomes its name in brackets ("[微笑]"). After each append a proxy
// with auto-scroll shows the end of the view, and one that trims drops the
// oldest lines once the view holds more than kTrimBytes.
//
// Threads: a proxy is used on the thread that owns its view.

#include <guiddef.h>
#include <windows.h>

class CSkinRichEdit;

inline constexpr GUID IID_IMessageProxy = MakeGuid("E8BD2387-9C2A-4346-B32C-17B7B3519A2F");
inline constexpr DWORD kMessageProxyVersion = 0x01010100;
inline constexpr char kMessageProxyModule[] = "Tessmark.dll";
inline constexpr char kMessageProxyFactory[] = "CreateMessageProxy";

// The order of the operations is the component's binary interface: callers
// reach them by slot.
class IMessageProxy {
 public:
  virtual DWORD GetVersion() = 0;                        // 0
  virtual void Release() = 0;                            // 1: destroys the proxy
  virtual CSkinRichEdit* GetView() = 0;                  // 2
  virtual bool Attach(CSkinRichEdit* pView) = 0;         // 3: false for no view or a view without a window
  virtual void Detach() = 0;                             // 4
  virtual void ScrollToEnd() = 0;                        // 5
  virtual void SetTrimOldLines(int bTrim) = 0;           // 6
  virtual int GetTrimOldLines() = 0;                     // 7
  virtual void Clear() = 0;                              // 8: empties the view
  virtual void SetAutoScroll(int bAutoScroll) = 0;       // 9
  virtual int GetAutoScroll() = 0;                       // 10
  virtual void SetFont(const char* face, int points) = 0;  // 11
  virtual void AppendLineBreak() = 0;                    // 12
  virtual int GetLineCount() = 0;                        // 13: the view's display lines
  virtual void SetEmoticons(int bEmoticons) = 0;         // 14: the default for AppendEmoticon
  virtual int GetEmoticons() = 0;                        // 15
  virtual void AppendEmoticon(WORD number, COLORREF colour) = 0;  // 16: "[name]" of that emoticon
  // 17: the text in the colour; bEmoticons turns emoticon codes into their
  // names; the effects as given.
  virtual void AppendText(const char* text, COLORREF colour, int bEmoticons, int bBold, int bItalic,
                          int bUnderline) = 0;

  // A view that holds more than this many bytes loses its oldest lines
  // when trimming is on.
  static constexpr size_t kTrimBytes = 16000;

 protected:
  ~IMessageProxy() = default;
};

// The creation function: a new proxy for the interface id and version, or
// null for any other.
using CreateMessageProxyFn = IMessageProxy* (*)(const GUID* iid, DWORD version);
