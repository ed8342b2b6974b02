/*
 * Runs an object's Run on a new thread and tracks that thread's id and handle. Also provides a
 * recursive critical section and a guard that holds it for a scope. StartThread stores the id and
 * handle before the suspended thread is resumed. WaitForExit joins the thread and clears both, and
 * ThreadProc frees an auto-delete object once Run returns.
 */
#include "base/worker_thread.h"

#include <process.h>

#include <cstring>

CWorkerThread::CWorkerThread(const char* name, int user_value)
    : m_bAutoDelete(0), m_dwThreadId(0), m_hThread(nullptr), m_nUserValue(user_value) {
  const char* source = name ? name : "No name";
  // At most 259 characters are copied, so the terminator fits in the 260-byte buffer.
  size_t length = strnlen(source, sizeof m_szName - 1);
  memcpy(m_szName, source, length);
  m_szName[length] = '\0';
}

CWorkerThread::~CWorkerThread() = default;

int CWorkerThread::StartThread(CWorkerThread* target) {
  // A held handle means a thread was started and not yet waited for, so this reports success
  // without creating a second thread.
  if (m_hThread) return 1;
  // The thread is held at its start until id and handle are stored, so
  // that Run sees them and an auto-delete object is never written to after
  // it may have gone.
  unsigned id = 0;
  HANDLE h = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, &CWorkerThread::ThreadProc, target ? target : this, CREATE_SUSPENDED, &id));
  if (!h) return 0;
  m_dwThreadId = id;
  m_hThread = h;
  ResumeThread(h);
  return 1;
}

void CWorkerThread::SetAutoDelete(int auto_delete) { m_bAutoDelete = auto_delete; }

DWORD CWorkerThread::Suspend() { return SuspendThread(m_hThread); }

DWORD CWorkerThread::Resume() { return ResumeThread(m_hThread); }

BOOL CWorkerThread::SetPriority(int priority) { return SetThreadPriority(m_hThread, priority); }

BOOL CWorkerThread::GetExitCode(DWORD* exit_code) { return GetExitCodeThread(m_hThread, exit_code); }

void CWorkerThread::WaitForExit() {
  if (m_hThread) {
    // The id and handle are left as they are, so the owner's later wait still joins the thread and
    // closes its handle.
    if (m_dwThreadId == GetCurrentThreadId()) return;  // a thread cannot wait for itself
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    InterlockedExchangePointer(&m_hThread, nullptr);
  }
  // Also reached when no thread was started, leaving both id and handle 0.
  m_dwThreadId = 0;
  m_hThread = nullptr;
}

DWORD CWorkerThread::Run() { return 0; }

DWORD CWorkerThread::GetThreadId() { return m_dwThreadId; }

int CWorkerThread::IsRunning() { return m_hThread ? 1 : 0; }

unsigned __stdcall CWorkerThread::ThreadProc(void* object) {
  auto* worker = static_cast<CWorkerThread*>(object);
  DWORD exit_code = worker->Run();
  if (worker->m_bAutoDelete) {
    // The handle is swapped out atomically, so the field reads null before the object is deleted.
    HANDLE h = InterlockedExchangePointer(&worker->m_hThread, nullptr);
    if (h) CloseHandle(h);
    delete worker;
  }
  return exit_code;
}

CCritSection::CCritSection() { InitializeCriticalSection(&m_cs); }

CCritSection::~CCritSection() { DeleteCriticalSection(&m_cs); }

void CCritSection::Enter() { EnterCriticalSection(&m_cs); }

void CCritSection::Leave() { LeaveCriticalSection(&m_cs); }

CLockGuard::CLockGuard(CCritSection* section) : m_pSection(section) {
  if (m_pSection) m_pSection->Enter();
}

CLockGuard::~CLockGuard() {
  if (m_pSection) m_pSection->Leave();
}
