#pragma once
// Worker threads and locks: the base of every worker thread, a critical
// section object and the scoped guard that holds one for a block.

#include <windows.h>

// Base of a worker thread. The owner constructs it, calls StartThread(null),
// makes Run return by its own means, calls WaitForExit and destroys it. The
// destructor neither stops nor waits for the thread.
class CWorkerThread {
 public:
  // A null name gives "No name"; a longer name than 259 characters is cut.
  CWorkerThread(const char* name, int user_value);
  virtual ~CWorkerThread();

  // Starts a thread that runs target's Run (this object's when target is
  // null). Nothing is created while a thread handle is held. Returns 1 when
  // a handle is held afterwards, 0 when creation failed.
  virtual int StartThread(CWorkerThread* target);
  // An auto-delete worker closes its thread handle and deletes itself when
  // Run returns; its owner must not touch it afterwards.
  virtual void SetAutoDelete(int auto_delete);
  virtual DWORD Suspend();
  virtual DWORD Resume();
  virtual BOOL SetPriority(int priority);
  virtual BOOL GetExitCode(DWORD* exit_code);
  // Waits for the thread to end and closes its handle; afterwards id and
  // handle are 0. Returns at once when no thread was started, and when
  // called on the worker's own thread (which cannot wait for itself).
  virtual void WaitForExit();
  // The thread body; its result is the thread's exit code.
  virtual DWORD Run();
  virtual DWORD GetThreadId();
  // 1 while a thread handle is held (started and not yet waited for).
  virtual int IsRunning();

  const char* GetName() const { return m_szName; }

  // The thread entry: runs the object's Run, then deletes an auto-delete
  // object.
  static unsigned __stdcall ThreadProc(void* object);

 protected:
  char m_szName[MAX_PATH];
  int m_bAutoDelete;
  DWORD m_dwThreadId;
  HANDLE m_hThread;
  int m_nUserValue;

 private:
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;
};

// A critical section (recursive for its owning thread).
class CCritSection {
 public:
  CCritSection();
  virtual ~CCritSection();
  void Enter();
  void Leave();

 private:
  CRITICAL_SECTION m_cs;
  CCritSection(const CCritSection&) = delete;
  CCritSection& operator=(const CCritSection&) = delete;
};

// Holds a critical section from construction to destruction; a guard built
// on null locks nothing.
class CLockGuard {
 public:
  explicit CLockGuard(CCritSection* section);
  virtual ~CLockGuard();

 private:
  CCritSection* m_pSection;
  CLockGuard(const CLockGuard&) = delete;
  CLockGuard& operator=(const CLockGuard&) = delete;
};
