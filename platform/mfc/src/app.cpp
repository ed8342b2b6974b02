// The thread and application objects, the message pump and the program's
// entry.

#include <cstring>
#include <string>

#include "afxdisp.h"
#include "afximpl.h"

// ---- Threads ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() = default;

// Clears the thread pointer only while it still names this object, so destroying a replaced thread
// object leaves the current one in place.
CWinThread::~CWinThread() {
  if (afx::State().thread == this) afx::State().thread = nullptr;
}

// The exit code is the wParam of the last message the pump retrieved. When Run stops, that message
// is the quit message, whose wParam holds the code given to PostQuitMessage.
int CWinThread::ExitInstance() { return static_cast<int>(AfxGetCurrentMessage()->wParam); }

namespace {

// The pre-translation of the framework: from the target window up to the
// main window; a message for a window outside the main window's tree also
// goes to the main window.
BOOL InternalPreTranslate(MSG* pMsg) {
  CWnd* main = AfxGetMainWnd();
  HWND stop = main ? main->m_hWnd : nullptr;
  if (CWnd::WalkPreTranslateTree(stop, pMsg)) return TRUE;
  if (main != nullptr && main->m_hWnd != nullptr && pMsg->hwnd != nullptr) {
    // Climbs the parents to the top-level ancestor. A message for a window in another top-level
    // tree gets one more chance at the main window's PreTranslateMessage.
    HWND top = pMsg->hwnd;
    for (HWND p = ::GetParent(top); p != nullptr; p = ::GetParent(top)) top = p;
    if (top != main->m_hWnd) return main->PreTranslateMessage(pMsg);
  }
  return FALSE;
}

// A thread object may override PreTranslateMessage; with no thread object, the framework's default
// walk runs directly.
BOOL PreTranslate(MSG* pMsg) {
  CWinThread* thread = AfxGetThread();
  return thread ? thread->PreTranslateMessage(pMsg) : InternalPreTranslate(pMsg);
}

BOOL InternalPump() {
  MSG& msg = afx::State().msg_cur;
  // GetMessageA returns zero for the quit message, which ends the pump; the message stays in
  // msg_cur for ExitInstance to read.
  if (!::GetMessageA(&msg, nullptr, 0, 0)) return FALSE;
  // A message consumed by pre-translation is neither translated nor dispatched.
  if (!PreTranslate(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return TRUE;
}

}  // namespace

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) { return InternalPreTranslate(pMsg); }

BOOL CWinThread::PumpMessage() { return InternalPump(); }

// Count 0 asks for more idle time. On the next call the thread's temporary objects are deleted,
// and FALSE stops idle calls until Run resets the count.
BOOL CWinThread::OnIdle(LONG lCount) {
  if (lCount <= 0) return TRUE;
  afx::DeleteTemporaries();
  return FALSE;
}

// Messages for which this returns false do not restart idle processing; any other message resets
// the idle count in Run.
BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
  return pMsg->message != WM_PAINT && pMsg->message != 0x0118 && pMsg->message != WM_NULL;
}

// Alternates two phases. While the queue is empty, it calls OnIdle with a rising count until
// OnIdle returns FALSE. It then pumps messages, blocking in PumpMessage if needed, until a peek
// finds the queue empty. PM_NOREMOVE only looks, so PumpMessage still takes each message. The loop
// ends only when PumpMessage gets the quit message.
int CWinThread::Run() {
  bool idle = true;
  LONG idle_count = 0;
  MSG peek;
  for (;;) {
    while (idle && !::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idle_count++)) idle = false;
    }
    do {
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(AfxGetCurrentMessage())) {
        idle = true;
        idle_count = 0;
      }
    } while (::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
}

// With no thread object, the framework's own pump runs with the default pre-translation.
BOOL AFXAPI AfxPumpMessage() {
  CWinThread* thread = AfxGetThread();
  return thread ? thread->PumpMessage() : InternalPump();
}

MSG* AFXAPI AfxGetCurrentMessage() { return &afx::State().msg_cur; }

void AFXAPI AfxPostQuitMessage(int nExitCode) { ::PostQuitMessage(nExitCode); }

CWinThread* AFXAPI AfxGetThread() { return afx::State().thread; }

CWnd* AFXAPI AfxGetMainWnd() {
  CWinThread* thread = AfxGetThread();
  return thread ? thread->GetMainWnd() : nullptr;
}

// ---- The application -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

// The program file's name without folder and extension.
CString ProgramName() {
  char path[MAX_PATH] = "";
  ::GetModuleFileNameA(nullptr, path, sizeof(path));
  CString name(path);
  // Takes the later of either separator, so backslash and slash paths both work; with neither,
  // slash is -1 and the whole text is kept. C:\apps\tool.exe gives tool. A dot at position 0 is
  // not an extension, so .hidden stays as it is.
  const int slash = std::max(name.ReverseFind('\\'), name.ReverseFind('/'));
  name = name.Mid(slash + 1);
  const int dot = name.ReverseFind('.');
  if (dot > 0) name = name.Left(dot);
  return name;
}

}  // namespace

// The first application constructed becomes the process-wide app. If the constructing thread has
// no thread object yet, it becomes that too; later applications change neither. The name is copied
// into app_name_ so that m_pszAppName does not point at the caller's string.
CWinApp::CWinApp(LPCTSTR lpszAppName) {
  if (lpszAppName != nullptr) {
    app_name_ = lpszAppName;
    m_pszAppName = app_name_;
  }
  if (afx::AppPointer() == nullptr) afx::AppPointer() = this;
  if (afx::State().thread == nullptr) afx::State().thread = this;
  m_hInstance = GetModuleHandleA(nullptr);
  m_nThreadID = GetCurrentThreadId();
}

CWinApp::~CWinApp() {
  if (afx::AppPointer() == this) afx::AppPointer() = nullptr;
  if (afx::State().thread == this) afx::State().thread = nullptr;
}

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

int CWinApp::Run() { return CWinThread::Run(); }

// When nType carries no icon bits, OK and OK/Cancel boxes get the exclamation icon and Yes/No
// boxes the question icon; an icon given by the caller is kept.
int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
  HWND owner = nullptr;
  CWnd::GetSafeOwner(nullptr, &owner);
  if ((nType & MB_ICONMASK) == 0) {
    switch (nType & MB_TYPEMASK) {
      case MB_OK:
      case MB_OKCANCEL:
        nType |= MB_ICONEXCLAMATION;
        break;
      case MB_YESNO:
      case MB_YESNOCANCEL:
        nType |= MB_ICONQUESTION;
        break;
      default:
        break;
    }
  }
  return ::MessageBoxA(owner, lpszPrompt, AfxGetAppName(), nType);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
}

HICON CWinApp::LoadIcon(LPCTSTR lpszResourceName) const {
  return ::LoadIconA(AfxGetResourceHandle(), lpszResourceName);
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const {
  return ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
}

HCURSOR CWinApp::LoadStandardCursor(LPCTSTR lpszCursorName) const { return ::LoadCursorA(nullptr, lpszCursorName); }

HICON CWinApp::LoadStandardIcon(LPCTSTR lpszIconName) const { return ::LoadIconA(nullptr, lpszIconName); }

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  registry_key_ = lpszRegistryKey;
  m_pszRegistryKey = registry_key_;
}

CWinApp* AFXAPI AfxGetApp() { return afx::AppPointer(); }

LPCTSTR AFXAPI AfxGetAppName() {
  if (CWinApp* app = AfxGetApp()) {
    if (app->m_pszAppName != nullptr) return app->m_pszAppName;
  }
  // Worked out on the first call without an application name and kept for the process; the
  // returned pointer refers to this static.
  static const CString name = ProgramName();
  return name;
}

int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
  if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(lpszText, nType, nIDHelp);
  HWND owner = nullptr;
  CWnd::GetSafeOwner(nullptr, &owner);
  return ::MessageBoxA(owner, lpszText, AfxGetAppName(), nType);
}

// Copies the command line and names into members of the application, so the m_ pointers stay valid
// after the caller's buffers go. The application name is taken from the program file only when
// none was given.
BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow) {
  AfxGetModuleState()->m_hCurrentInstanceHandle = hInstance;
  if (CWinApp* app = AfxGetApp()) {
    app->m_hInstance = hInstance;
    app->m_hPrevInstance = hPrevInstance;
    app->command_line_ = lpCmdLine ? lpCmdLine : "";
    app->m_lpCmdLine = app->command_line_.GetBuffer();
    app->m_nCmdShow = nCmdShow;
    if (app->m_pszAppName == nullptr) {
      app->app_name_ = ProgramName();
      app->m_pszAppName = app->app_name_;
    }
    app->exe_name_ = ProgramName();
    app->m_pszExeName = app->exe_name_;
  }
  return TRUE;
}

void AFXAPI AfxWinTerm() { afx::DeleteTemporaries(); }

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow) {
  CWinThread* thread = AfxGetThread();
  CWinApp* app = AfxGetApp();
  int code = -1;
  // Without a thread object there is nothing to run, so the result is -1.
  if (thread == nullptr || !AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow)) return code;
  if (app != nullptr && !app->InitApplication()) {
    AfxWinTerm();
    return code;
  }
  // When InitInstance fails, any main window it created is destroyed and ExitInstance supplies the
  // code without the pump running.
  if (!thread->InitInstance()) {
    if (thread->m_pMainWnd != nullptr) thread->m_pMainWnd->DestroyWindow();
    code = thread->ExitInstance();
  } else {
    code = thread->Run();
  }
  AfxWinTerm();
  return code;
}

int AFXAPI AfxMain(int argc, char** argv) {
  // The command line after the program's name, arguments separated by blanks.
  static std::string command_line;
  // Cleared first so a later call does not append to the earlier arguments; prog a b gives the
  // text "a b".
  command_line.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  return AfxWinMain(GetModuleHandleA(nullptr), nullptr, command_line.data(), SW_SHOWDEFAULT);
}

// Fills in the application name before InitInstance when the constructor was given none.
void AFXAPI AfxDllAttach(CWinApp& app) {
  if (app.m_pszAppName == nullptr) app.m_pszAppName = AfxGetAppName();
  app.InitInstance();
}

void AFXAPI AfxDllDetach(CWinApp& app) { app.ExitInstance(); }

