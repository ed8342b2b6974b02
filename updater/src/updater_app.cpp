/*
 * Starts the updater: a second copy ends before any window opens; otherwise the update window runs
 * modally and its exit code is kept for ExitInstance to return.
 */
#include "updater_app.h"

#include <afxdisp.h>
#include <commctrl.h>

#include "process_functions.h"
#include "update_dialog.h"

BOOL UpdaterApp::InitInstance() {
  m_nExitCode = 0;
  bool already_running = false;
  m_hMutex = CreateInstanceMutex(&already_running);
  if (already_running) return FALSE;

  INITCOMMONCONTROLSEX controls;
  controls.dwSize = sizeof controls;
  controls.dwICC = 0xFF;
  InitCommonControlsEx(&controls);
  CWinApp::InitInstance();
  AfxEnableControlContainer();

  try {
    RunMainDialog();
  } catch (CException* e) {
    // Zeroed, so the text stays terminated; GetErrorMessage's text is shown when it gives any,
    // else the exception reports itself.
    char text[1024] = {};
    if (e->GetErrorMessage(text, sizeof text)) {
      AfxMessageBox(text);
    } else {
      e->ReportError();
    }
    e->Delete();
  }
  return FALSE;
}

int UpdaterApp::ExitInstance() {
  if (m_hMutex) {
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
  }
  CWinApp::ExitInstance();
  return m_nExitCode;
}

void UpdaterApp::RunMainDialog() {
  UpdateDialog dialog;
  // The window is a local, so the main-window pointer is cleared before the window is destroyed on
  // return.
  m_pMainWnd = &dialog;
  m_nExitCode = RunUpdateDialog(dialog);
  m_pMainWnd = nullptr;
}
