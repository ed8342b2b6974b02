// The process's one engine, shared by every control.

#include <atomic>
#include <mutex>
#include <new>

#include "av_engine.h"

namespace {

// Creation and deletion happen under this lock, so that controls made on
// two threads at once share one engine and a release never races a take.
std::mutex& EngineLock() {
  static std::mutex lock;
  return lock;
}

std::atomic<CAVEngine*> g_pEngine{nullptr};
std::atomic<LONG> g_nEngineUsers{0};

}  // namespace

void AcquireEngine() {
  std::lock_guard<std::mutex> guard(EngineLock());
  if (++g_nEngineUsers == 1 && !g_pEngine.load()) g_pEngine = new (std::nothrow) CAVEngine;
}

void ReleaseEngine() {
  std::lock_guard<std::mutex> guard(EngineLock());
  if (--g_nEngineUsers != 0) return;
  if (CAVEngine* engine = g_pEngine.exchange(nullptr)) {
    engine->ShutdownWork();
    delete engine;
  }
}

CAVEngine* GetEngine() { return g_pEngine.load(); }

LONG EngineUsers() { return g_nEngineUsers.load(); }
