#pragma once
// Kestrup's application object: one copy at a time, then the update window,
// run modally; the program ends when that window ends.

#include <afxwin.h>

class UpdaterApp : public CWinApp {
 public:
  UpdaterApp() = default;
  // Returns FALSE in every case, so that the program ends after the window
  // instead of entering a message loop; a second copy ends at once.
  BOOL InitInstance() override;
  int ExitInstance() override;

 protected:
  // Runs the update window modally. The base shows nothing.
  virtual void RunMainDialog();

  HANDLE m_hMutex = nullptr;  // the single-instance mutex
};
