// Threads: per-thread records, thread creation with a start gate, exit
// codes, priorities, Sleep.

#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <map>

#include "kernel_internal.h"
#include "process.h"
#include "standin/win32.h"
#include "win32/handle.h"
#include "win32/thread.h"

namespace standin::detail {

namespace {

struct Registry {
  std::mutex lock;
  std::map<DWORD, std::weak_ptr<ThreadRecord>> live;
  // Records of threads that called in again after their end (from late
  // thread-local destructors); kept so they stay valid.
  std::vector<std::shared_ptr<ThreadRecord>> late;
};

Registry& Threads() {
  static auto* registry = new Registry();  // lives until exit
  return *registry;
}

void Register(const std::shared_ptr<ThreadRecord>& rec) {
  Registry& r = Threads();
  std::lock_guard<std::mutex> g(r.lock);
  r.live[rec->id] = rec;
}

void Unregister(DWORD id) {
  Registry& r = Threads();
  std::lock_guard<std::mutex> g(r.lock);
  r.live.erase(id);
}

thread_local ThreadRecord* t_record = nullptr;
thread_local DWORD t_id = 0;
thread_local bool t_ended = false;
thread_local bool t_created = false;  // started by StartThread

// Abandons the mutexes of an ended thread and signals its thread object.
void MarkEnded(ThreadRecord& rec) {
  std::vector<std::shared_ptr<MutexObject>> owned;
  std::lock_guard<std::mutex> g(WaitLock());
  owned.swap(rec.owned_mutexes);
  for (auto& m : owned) m->Abandon();
  rec.object->MarkExited(rec.exit_code);
}

// A thread created here counts as ended (its handle signalled) only once
// the libraries it used have let go of their per-thread state, as Windows
// signals a thread after every DLL saw it detach: their thread-specific
// values are destroyed after the C++ thread-locals that end the record, so
// the end waits in a thread-specific value of its own that re-arms itself
// once and marks the end in the next round of destructors, when theirs
// have all run. Otherwise a program whose main thread waits for a worker
// and exits could end while that worker still frees what it held.
struct PendingEnd {
  std::shared_ptr<ThreadRecord> rec;
  bool rearmed = false;
};

void OnPendingEnd(void* value);

pthread_key_t PendingEndKey() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    return pthread_key_create(&k, &OnPendingEnd) == 0 ? k : static_cast<pthread_key_t>(-1);
  }();
  return key;
}

void OnPendingEnd(void* value) {
  auto* pending = static_cast<PendingEnd*>(value);
  if (!pending->rearmed) {
    pending->rearmed = true;
    if (pthread_setspecific(PendingEndKey(), pending) == 0) return;
  }
  MarkEnded(*pending->rec);
  delete pending;
}

// Marks the end of the current thread now, or, for a thread created here,
// once the other thread-specific values are gone.
void EndLater(std::shared_ptr<ThreadRecord> rec) {
  const pthread_key_t key = PendingEndKey();
  if (t_created && key != static_cast<pthread_key_t>(-1)) {
    auto* pending = new PendingEnd{rec};
    if (pthread_setspecific(key, pending) == 0) return;
    delete pending;
  }
  MarkEnded(*rec);
}

// Owns the record of the thread; its destructor (a thread-local one) ends
// the record when the thread ends.
struct Holder {
  std::shared_ptr<ThreadRecord> rec;
  ~Holder() {
    if (!rec) return;
    EndCurrentThread();
    t_record = nullptr;
    t_ended = true;
    EndLater(std::move(rec));
  }
};

ThreadRecord& Install(std::shared_ptr<ThreadRecord> rec) {
  t_record = rec.get();
  t_id = rec->id;
  if (t_ended) {
    Registry& r = Threads();
    std::lock_guard<std::mutex> g(r.lock);
    r.late.push_back(std::move(rec));
    return *t_record;
  }
  static thread_local Holder holder;
  holder.rec = std::move(rec);
  return *t_record;
}

struct StartInfo {
  std::shared_ptr<ThreadRecord> rec;
  DWORD(WINAPI* start)(LPVOID);
  LPVOID param;
};

void* ThreadEntry(void* arg) {
  std::unique_ptr<StartInfo> info(static_cast<StartInfo*>(arg));
  t_created = true;
  ThreadRecord& me = Install(info->rec);
  me.object->PassGate();
  DWORD code = info->start(info->param);
  me.exit_code = code;
  return nullptr;
}

HANDLE StartThread(SIZE_T stack_size, DWORD(WINAPI* start)(LPVOID), LPVOID param, DWORD flags,
                   DWORD* thread_id) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto rec = std::make_shared<ThreadRecord>(NewThreadId(), false);
  if (rec->wake_fd < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & CREATE_SUSPENDED) rec->object->SetSuspendCount(1);
  HANDLE h = InsertKernelObject(rec->object);
  if (!h) return nullptr;
  Register(rec);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  size_t default_size = 0;
  pthread_attr_getstacksize(&attr, &default_size);
  // Windows stacks are small; a request below the host default keeps it.
  if (stack_size > default_size) pthread_attr_setstacksize(&attr, stack_size);
  DWORD id = rec->id;
  auto* info = new StartInfo{std::move(rec), start, param};
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, ThreadEntry, info);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete info;
    Unregister(id);
    CloseHandle(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (thread_id) *thread_id = id;
  return h;
}

std::shared_ptr<ThreadObject> GetThread(HANDLE h) {
  auto t = std::dynamic_pointer_cast<ThreadObject>(GetKernelObject(h));
  if (!t) SetLastError(ERROR_INVALID_HANDLE);
  return t;
}

bool ValidPriority(int p) {
  switch (p) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

}  // namespace

DWORD NewThreadId() {
  static std::atomic<DWORD> next{4};
  return next.fetch_add(4);
}

ThreadRecord::ThreadRecord(DWORD tid, bool started)
    : id(tid),
      wake_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      object(std::make_shared<ThreadObject>(tid, started)) {}

ThreadRecord::~ThreadRecord() {
  if (wake_fd >= 0) close(wake_fd);
}

Waitable* ThreadRecord::waitable() const { return object.get(); }

void ThreadRecord::Wake() const {
  uint64_t one = 1;
  ssize_t n = write(wake_fd, &one, sizeof one);
  (void)n;  // a full counter already wakes the thread
}

std::shared_ptr<ThreadExtension> ThreadRecord::GetExtension(int slot) const {
  std::lock_guard<std::mutex> g(ext_lock_);
  return ext_.at(slot);
}

std::shared_ptr<ThreadExtension> ThreadRecord::SetExtension(int slot, std::shared_ptr<ThreadExtension> ext) {
  std::lock_guard<std::mutex> g(ext_lock_);
  if (ended_) return ext;
  std::swap(ext_.at(slot), ext);
  return ext;
}

std::shared_ptr<ThreadExtension> ThreadRecord::SetExtensionIfEmpty(int slot,
                                                                   std::shared_ptr<ThreadExtension> ext) {
  std::lock_guard<std::mutex> g(ext_lock_);
  if (ended_) return nullptr;
  if (!ext_.at(slot)) ext_.at(slot) = std::move(ext);
  return ext_.at(slot);
}

void EndCurrentThread() {
  ThreadRecord* rec = t_record;
  if (!rec) return;
  std::array<std::shared_ptr<ThreadExtension>, kThreadSlotCount> ext;
  {
    std::lock_guard<std::mutex> g(rec->ext_lock_);
    ext = rec->ext_;
  }
  for (auto& e : ext) {
    if (e) e->OnThreadEnd();
  }
  {
    std::lock_guard<std::mutex> g(rec->ext_lock_);
    rec->ended_ = true;
    for (auto& e : rec->ext_) e.reset();
  }
  ext = {};
  Unregister(rec->id);  // before the thread counts as ended
}

ThreadRecord& CurrentThreadRecord() {
  if (t_record) return *t_record;
  auto rec = std::make_shared<ThreadRecord>(t_id ? t_id : NewThreadId(), true);
  if (!t_ended) Register(rec);
  return Install(std::move(rec));
}

DWORD CurrentThreadId() { return t_id ? t_id : CurrentThreadRecord().id; }

std::shared_ptr<ThreadRecord> FindThreadRecord(DWORD tid) {
  Registry& r = Threads();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.live.find(tid);
  return it == r.live.end() ? nullptr : it->second.lock();
}

std::shared_ptr<KernelObject> CurrentThreadObject() { return CurrentThreadRecord().object; }

void ThreadObject::SetSuspendCount(DWORD n) {
  std::lock_guard<std::mutex> g(gate_lock_);
  suspend_count_ = n;
}

DWORD ThreadObject::Resume() {
  std::lock_guard<std::mutex> g(gate_lock_);
  DWORD previous = suspend_count_;
  if (suspend_count_ > 0 && --suspend_count_ == 0) gate_cv_.notify_all();
  return previous;
}

bool ThreadObject::SuspendBeforeStart(DWORD* previous) {
  std::lock_guard<std::mutex> g(gate_lock_);
  if (started_) return false;
  *previous = suspend_count_++;
  return true;
}

void ThreadObject::PassGate() {
  std::unique_lock<std::mutex> g(gate_lock_);
  gate_cv_.wait(g, [this] { return suspend_count_ == 0; });
  started_ = true;
}

}  // namespace standin::detail

namespace standin::win32 {

int ThreadPriorityOf(DWORD thread_id) {
  auto rec = detail::FindThreadRecord(thread_id);
  return rec ? rec->object->priority.load() : THREAD_PRIORITY_ERROR_RETURN;
}

bool IsThreadWaiting(DWORD thread_id) {
  auto rec = detail::FindThreadRecord(thread_id);
  return rec && rec->waiting.load();
}

WaitState ThreadWaitState(DWORD thread_id) {
  auto rec = detail::FindThreadRecord(thread_id);
  if (!rec) return WaitState{true, false, 0};
  // Both fields change together under the wait lock.
  std::lock_guard<std::mutex> g(detail::WaitLock());
  return WaitState{false, rec->waiting.load(), rec->waits.load()};
}

}  // namespace standin::win32

using namespace standin::detail;

extern "C" {

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stack_size, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, LPDWORD thread_id) {
  return StartThread(stack_size, start, param, flags, thread_id);
}

uintptr_t _beginthreadex(void*, unsigned stack_size, unsigned(__stdcall* start)(void*), void* arg,
                         unsigned init_flags, unsigned* thread_id) {
  DWORD id = 0;
  HANDLE h = StartThread(stack_size, start, arg, init_flags, &id);
  if (h && thread_id) *thread_id = id;
  return reinterpret_cast<uintptr_t>(h);
}

void ExitThread(DWORD exit_code) {
  CurrentThreadRecord().exit_code = exit_code;
  pthread_exit(nullptr);
}

void _endthreadex(unsigned exit_code) { ExitThread(exit_code); }

DWORD ResumeThread(HANDLE thread) {
  auto t = GetThread(thread);
  if (!t) return static_cast<DWORD>(-1);
  return t->Resume();
}

DWORD SuspendThread(HANDLE thread) {
  auto t = GetThread(thread);
  if (!t) return static_cast<DWORD>(-1);
  DWORD previous = 0;
  if (!t->SuspendBeforeStart(&previous)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
  }
  return previous;
}

HANDLE GetCurrentThread() { return kCurrentThreadPseudoHandle; }

DWORD GetCurrentThreadId() { return CurrentThreadId(); }

DWORD GetThreadId(HANDLE thread) {
  auto t = GetThread(thread);
  return t ? t->tid() : 0;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
  auto t = GetThread(thread);
  if (!t) return FALSE;
  if (!exit_code) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(WaitLock());
  *exit_code = t->exited() ? t->exit_code() : static_cast<DWORD>(STILL_ACTIVE);
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto t = GetThread(thread);
  if (!t) return FALSE;
  if (!ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto t = GetThread(thread);
  return t ? t->priority.load() : THREAD_PRIORITY_ERROR_RETURN;
}

void Sleep(DWORD ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  WaitForWaitables({}, false, ms);
}

BOOL SwitchToThread() {
  sched_yield();
  return TRUE;
}

}  // extern "C"
