#pragma once
// Test harness of the network engine: a sink that records what the engine
// reports, and an engine opened and logged in to a test media server with
// the clock stepped by hand.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net_engine.h"
#include "standin/win32.h"
#include "testing/media_server.h"
#include "testing/wait.h"

namespace engine_test {

struct PeerData {
  unsigned user;
  std::string bytes;
};

class RecordingSink : public IEngineSink {
 public:
  void OnLoginResult(int result) override { Add([&] { m_logins.push_back(result); }); }
  void OnServerMessage(const unsigned char* data, unsigned length) override {
    Add([&] { m_messages.emplace_back(reinterpret_cast<const char*>(data), length); });
    std::unique_lock<std::mutex> g(m_lock);
    m_held.wait(g, [&] { return !m_holding; });
  }
  // While held, the engine thread stays in its next OnServerMessage, so
  // what it would handle next waits in its queue.
  void Hold(bool on) {
    std::lock_guard<std::mutex> g(m_lock);
    m_holding = on;
    m_held.notify_all();
  }
  void OnConnectUser(unsigned user, int connected) override {
    Add([&] { m_connects.emplace_back(user, connected); });
  }
  void OnPeerData(unsigned user, const unsigned char* payload, unsigned length) override {
    Add([&] { m_data.push_back({user, std::string(reinterpret_cast<const char*>(payload), length)}); });
  }

  std::vector<int> Logins() { return Get(m_logins); }
  std::vector<std::string> Messages() { return Get(m_messages); }
  std::vector<std::pair<unsigned, int>> Connects() { return Get(m_connects); }
  std::vector<PeerData> Data() { return Get(m_data); }
  int ConnectsOf(unsigned user, int connected) {
    int n = 0;
    for (auto& c : Connects()) n += c.first == user && c.second == connected ? 1 : 0;
    return n;
  }

 private:
  template <class F>
  void Add(F f) {
    std::lock_guard<std::mutex> g(m_lock);
    f();
  }
  template <class T>
  T Get(const T& v) {
    std::lock_guard<std::mutex> g(m_lock);
    return v;
  }
  std::mutex m_lock;
  std::condition_variable m_held;
  bool m_holding = false;
  std::vector<int> m_logins;
  std::vector<std::string> m_messages;
  std::vector<std::pair<unsigned, int>> m_connects;
  std::vector<PeerData> m_data;
};

constexpr uint32_t kRoom = 7, kDesk = 3;

// One engine with its sink, opened on a free port of the Linkora range.
struct Client {
  explicit Client(uint32_t userId) : user(userId) { EXPECT_TRUE(engine.Open(&sink, 0)); }
  // A test that failed while it held the sink lets the engine thread go,
  // so that closing the engine does not wait for it for ever.
  ~Client() {
    sink.Hold(false);
    engine.Close();
  }
  bool Login(uint16_t serverPort) { return engine.Login("127.0.0.1", serverPort, kRoom, kDesk, user); }
  bool LoggedIn() {
    return hall::testing::WaitUntil([&] { return !sink.Logins().empty() && sink.Logins().back() == 1; });
  }
  // The server's answer to the NAT query arrived.
  bool KnowsNatAddress() {
    PeerAddress own;
    return hall::testing::WaitUntil([&] { return engine.GetLocalAddress(&own) && own.natIp != 0; });
  }
  hall::testing::MediaServer::Address Address() const {
    return {htonl(INADDR_LOOPBACK), const_cast<CNetEngine&>(engine).GetServerSocketPort()};
  }

  const uint32_t user;
  RecordingSink sink;
  CNetEngine engine;
};

// Moves the manual clock on one base tick (1000 ms) at a time and waits
// until every watched engine's timer thread has handled it.
class ClockStepper {
 public:
  explicit ClockStepper(std::vector<CNetEngine*> engines) : m_engines(std::move(engines)) {
    for (CNetEngine* e : m_engines) {
      // The timer thread has taken its origin and waits for the first tick.
      CTimerManager& timers = e->GetTimerManager();
      EXPECT_TRUE(hall::testing::WaitUntil([&] { return standin::win32::IsThreadWaiting(timers.GetThreadId()); }));
      m_ticks.push_back(timers.GetBaseTicks());
    }
  }
  // Each step also waits for every link thread to wait again after the
  // clock moved: a link reads the clock before it waits out its interval,
  // and one that read it before a step and waited after it would sleep
  // through the steps that follow.
  void Step() {
    std::vector<std::pair<DWORD, uint64_t>> links;
    for (CNetEngine* e : m_engines) {
      for (DWORD id : e->GetLinkThreadIds()) {
        standin::win32::WaitState state;
        ASSERT_TRUE(hall::testing::WaitUntil([&] { return (state = standin::win32::ThreadWaitState(id)).Idle(); }))
            << "link thread " << id << " before the step to " << m_now + 1000;
        links.emplace_back(id, state.waits);
      }
    }
    standin::win32::AdvanceClock(1000);
    m_now += 1000;
    for (size_t i = 0; i < m_engines.size(); ++i) {
      CTimerManager& timers = m_engines[i]->GetTimerManager();
      const uint32_t want = ++m_ticks[i];
      ASSERT_TRUE(hall::testing::WaitUntil([&] {
        return timers.GetBaseTicks() >= want && standin::win32::IsThreadWaiting(timers.GetThreadId());
      })) << "tick " << want;
    }
    for (const auto& [id, waits] : links) {
      ASSERT_TRUE(hall::testing::WaitUntil([&] {
        const standin::win32::WaitState state = standin::win32::ThreadWaitState(id);
        return state.ended || (state.blocked && state.waits > waits);
      })) << "link thread " << id << " after the step to " << m_now;
    }
  }
  void StepBy(uint32_t ms) {
    for (uint32_t i = 0; i < ms / 1000; ++i) Step();
  }
  // Milliseconds stepped so far.
  uint32_t Now() const { return m_now; }

 private:
  std::vector<CNetEngine*> m_engines;
  std::vector<uint32_t> m_ticks;
  uint32_t m_now = 0;
};

}  // namespace engine_test
