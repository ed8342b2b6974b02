#pragma once
// Test control of the framework (namespace standin::mfc). Production code
// never calls this.

#include <functional>
#include <string>
#include <vector>

#include "afxwin.h"
#include "standin/menu.h"

#if AFX_HAVE_GDI
#include <commdlg.h>
#endif

namespace standin::mfc {

// Deletes the calling thread's temporary objects, forgets the handles of
// windows, menus and GDI objects that no longer exist, and clears the font
// and file dialogs' responders and records and every menu
// (standin::win32::ResetMenus).
// Application objects and the objects tests still hold are not touched.
void Reset();

// Temporary objects (FromHandle for handles no object holds) of the
// calling thread.
size_t TemporaryObjectCount();

// The text of an edit or rich edit control as lines (split at "\r\n", "\r"
// or "\n"; a text ending in a line break ends with an empty line).
std::vector<std::string> TextLines(HWND control);

#if AFX_HAVE_GDI
// ---- The font dialog ------------------------------------------------------------
struct FontDialogCall {
  HWND owner = nullptr;
  DWORD flags = 0;
  LOGFONTA initial{};  // the font the dialog starts with (zeros without CF_INITTOLOGFONTSTRUCT)
};
struct FontChoice {
  bool ok = false;  // false: the dialog is cancelled
  LOGFONTA font{};
  COLORREF color = 0;
  int point_size = 0;  // tenths of a point; 0: computed from font.lfHeight
};
// Answers every ChooseFontA after the queued answers are used up.
void SetFontDialogResponder(std::function<FontChoice(const FontDialogCall&)> responder);
void QueueFontDialogAnswers(std::vector<FontChoice> answers);
std::vector<FontDialogCall> FontDialogCalls();

// ---- The open and save-as file dialogs --------------------------------------------
struct FileDialogCall {
  HWND owner = nullptr;
  bool open = false;           // GetOpenFileNameA; else the save-as dialog
  std::string initial_name;    // what lpstrFile held
  std::string default_ext;
  std::vector<std::string> filter;  // description, pattern, description, pattern...
  DWORD flags = 0;
};
struct FileChoice {
  bool ok = false;  // false: the dialog is cancelled
  std::string path;  // Windows form
};
// Answers every file dialog after the queued answers are used up.
void SetFileDialogResponder(std::function<FileChoice(const FileDialogCall&)> responder);
void QueueFileDialogAnswers(std::vector<FileChoice> answers);
std::vector<FileDialogCall> FileDialogCalls();
#endif

}  // namespace standin::mfc
