#pragma once
// Multimedia timers by key: each key runs at most one timer, whose ticks call
// the owner's onTimer(key) on the multimedia timer thread.

#include <windows.h>

#include <map>
#include <mutex>
#include <thread>

#include "sprocade/export.h"

class SPROCADE_API TimerOwner {
 public:
  virtual ~TimerOwner() = default;
  virtual void onTimer(int key) = 0;
};

class SPROCADE_API MMTimerManager {
 public:
  // Requests the largest period the timer service offers as its resolution.
  explicit MMTimerManager(TimerOwner* owner = nullptr);
  // Kills every timer, waiting for a tick in flight, and gives the
  // resolution back.
  virtual ~MMTimerManager();
  MMTimerManager(const MMTimerManager&) = delete;
  MMTimerManager& operator=(const MMTimerManager&) = delete;

  void SetOwner(TimerOwner* owner);
  // Starts a timer under key (killing the one it had): after delay ms, and
  // every delay ms unless one_shot. False when the system refuses it.
  bool set(int key, UINT delay, bool one_shot);
  // Kills the key's timer; when it returns, no tick of that timer runs any
  // more (unless called from that tick itself). False when no timer has the
  // key or the system refused.
  bool kill(int key);
  // Kills every timer; true only when the last kill succeeded (false when
  // there was none).
  bool killAll();

 private:
  struct Entry {
    int key;
    bool one_shot;
  };

  static void CALLBACK Tick(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  void OnTick(UINT id);
  template <class Match>
  void WaitForTick(Match match);

  std::mutex mu_;
  std::map<UINT, Entry> timers_;  // by multimedia timer id
  TimerOwner* owner_;
  HANDLE idle_;  // set while no tick runs
  UINT resolution_ = 0;
  bool running_ = false;  // a tick runs now: its key and thread
  int running_key_ = 0;
  std::thread::id running_thread_;
};
