/*
 * Runs multimedia timers under caller-chosen keys and hands each tick to a TimerOwner. timers_
 * maps each timer id to its key and one-shot flag. Tick forwards each tick, on a timer thread, to
 * OnTick, which looks the key up under mu_ and calls the owner outside the lock. running_,
 * running_key_, running_thread_ and the manual-reset event idle_ record the tick in progress, so
 * kill and killAll can wait for it to end before they return.
 */
#include "sprocade/mm_timer.h"

#include <mmsystem.h>

#include <vector>

MMTimerManager::MMTimerManager(TimerOwner* owner)
    : owner_(owner), idle_(CreateEventA(nullptr, TRUE, TRUE, nullptr)) {
  TIMECAPS caps;
  if (timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR && timeBeginPeriod(caps.wPeriodMax) == TIMERR_NOERROR)
    resolution_ = caps.wPeriodMax;
}

MMTimerManager::~MMTimerManager() {
  killAll();
  if (resolution_) timeEndPeriod(resolution_);
  if (idle_) CloseHandle(idle_);
}

void MMTimerManager::SetOwner(TimerOwner* owner) {
  std::lock_guard<std::mutex> lock(mu_);
  owner_ = owner;
}

bool MMTimerManager::set(int key, UINT delay, bool one_shot) {
  // Dropping any timer of the key first keeps one timer per key and waits out that key's running
  // tick.
  kill(key);
  // The map is locked until the new id is in it, so that its first tick
  // finds it.
  std::lock_guard<std::mutex> lock(mu_);
  UINT id = timeSetEvent(delay, resolution_, Tick, reinterpret_cast<DWORD_PTR>(this),
                         one_shot ? TIME_ONESHOT : TIME_PERIODIC);
  if (!id) return false;
  timers_[id] = {key, one_shot};
  return true;
}

// Waits even when no id is found, because a one-shot timer leaves the map as it ticks and its
// callback may still be running.
bool MMTimerManager::kill(int key) {
  UINT id = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.key == key) {
        id = it->first;
        timers_.erase(it);
        break;
      }
    }
  }
  bool ok = id && timeKillEvent(id) == TIMERR_NOERROR;
  WaitForTick([key](int running) { return running == key; });
  return ok;
}

bool MMTimerManager::killAll() {
  std::vector<UINT> ids;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [id, entry] : timers_) ids.push_back(id);
    timers_.clear();
  }
  bool ok = false;
  for (UINT id : ids) ok = timeKillEvent(id) == TIMERR_NOERROR;
  WaitForTick([](int) { return true; });
  return ok;
}

// Waits while a tick whose key matches runs on another thread (a tick that
// kills its own timer does not wait for itself).
template <class Match>
void MMTimerManager::WaitForTick(Match match) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      // A tick on this thread is the caller itself, as when onTimer kills its own timer, and
      // waiting for it would never end.
      if (!running_ || running_thread_ == std::this_thread::get_id() || !match(running_key_)) return;
    }
    WaitForSingleObject(idle_, INFINITE);
  }
}

void CALLBACK MMTimerManager::Tick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  if (user) reinterpret_cast<MMTimerManager*>(user)->OnTick(id);
}

void MMTimerManager::OnTick(UINT id) {
  int key;
  TimerOwner* owner;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    key = it->second.key;
    // A one-shot timer is over once it has ticked.
    if (it->second.one_shot) timers_.erase(it);
    owner = owner_;
    running_ = true;
    running_key_ = key;
    running_thread_ = std::this_thread::get_id();
    ResetEvent(idle_);
  }
  // Called outside the lock, so onTimer can call set or kill, which take mu_.
  if (owner) owner->onTimer(key);
  {
    std::lock_guard<std::mutex> lock(mu_);
    running_ = false;
    running_thread_ = std::thread::id();
    SetEvent(idle_);
  }
}
