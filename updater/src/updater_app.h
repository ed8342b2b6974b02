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
  // Closes the mutex; returns the program's exit code: that of the quit
  // request that ended the window (0 after a finished update or when the
  // hall program runs already, -1 when the update description cannot be
  // read), 0 when the window was closed otherwise.
  int ExitInstance() override;

 protected:
  // Runs the update window modally and keeps its exit code.
  virtual void RunMainDialog();

  HANDLE m_hMutex = nullptr;  // the single-instance mutex
  int m_nExitCode = 0;
};
