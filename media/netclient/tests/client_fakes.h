#pragma once
// Stand-ins for the media session's and the client's neighbours: an engine
// that records what it is asked to send and whom to link to, a timer
// manager whose timers run only when the test fires them, and a recorder
// of receive callbacks. Sent datagrams are compared with bytes the tests
// build themselves (testing/le_bytes.h), apart from the code's own codecs.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Linkora.h"
#include "net_engine_api.h"
#include "testing/le_bytes.h"
#include "timer_manager.h"

namespace client_test {

inline std::string Str(const uint8_t* data, size_t n) { return std::string(reinterpret_cast<const char*>(data), n); }
inline const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class FakeEngine : public INetEngine {
 public:
  struct PeerSend {
    uint32_t user;
    std::string payload;
    bool operator==(const PeerSend&) const = default;
  };

  bool Open(IEngineSink* sink, int) override {
    std::lock_guard<std::mutex> g(m_lock);
    m_sink = sink;
    ++opens;
    return openResult;
  }
  void Close() override {
    if (onClose) onClose();
  }
  bool Login(const char*, int, uint32_t, uint32_t, uint32_t) override { return true; }
  void Logout() override {}
  int GetLocalAddress(PeerAddress* out) override {
    if (out) *out = PeerAddress{};
    return 1;
  }
  bool SendToServer(const unsigned char* data, int length) override {
    std::lock_guard<std::mutex> g(m_lock);
    m_server.push_back(Str(data, static_cast<size_t>(length)));
    return true;
  }
  bool ConnectPeer(uint32_t user) override {
    std::lock_guard<std::mutex> g(m_lock);
    m_connects.push_back(user);
    return user != ownUser;
  }
  void DisconnectPeer(uint32_t user) override {
    std::lock_guard<std::mutex> g(m_lock);
    m_disconnects.push_back(user);
    m_connected.erase(user);
  }
  bool IsPeerConnected(uint32_t user) override {
    std::lock_guard<std::mutex> g(m_lock);
    return m_connected.count(user) != 0;
  }
  bool GetPeerAddress(uint32_t, PeerAddress*) override { return false; }
  bool SendToPeer(uint32_t user, const unsigned char* payload, int length) override {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_connected.count(user)) return false;
    m_peer.push_back({user, Str(payload, static_cast<size_t>(length))});
    return true;
  }

  void SetConnected(uint32_t user, bool up) {
    std::lock_guard<std::mutex> g(m_lock);
    if (up) {
      m_connected.insert(user);
    } else {
      m_connected.erase(user);
    }
  }
  // What was sent, taken: the next call returns only what came after.
  std::vector<std::string> TakeServer() { return Take(m_server); }
  std::vector<PeerSend> TakePeer() { return Take(m_peer); }
  std::vector<uint32_t> TakeConnects() { return Take(m_connects); }
  std::vector<uint32_t> TakeDisconnects() { return Take(m_disconnects); }

  bool openResult = true;
  uint32_t ownUser = 0;  // ConnectPeer refuses this user
  int opens = 0;
  // Runs in Close; the client deletes the engine right after.
  std::function<void()> onClose;

 private:
  template <class T>
  T Take(T& v) {
    std::lock_guard<std::mutex> g(m_lock);
    T out;
    out.swap(v);
    return out;
  }
  std::mutex m_lock;
  IEngineSink* m_sink = nullptr;
  std::set<uint32_t> m_connected;
  std::vector<std::string> m_server;
  std::vector<PeerSend> m_peer;
  std::vector<uint32_t> m_connects;
  std::vector<uint32_t> m_disconnects;
};

// Timers that run only when Fire is called; ids are never reused.
class FakeTimers : public ITimerManager {
 public:
  bool Start(int) override { return true; }
  void Stop() override { m_live.clear(); }
  unsigned SetTimer(TimerCallback, DWORD_PTR, unsigned) override { return 0; }
  unsigned SetTimer(ITimerSink* sink, unsigned interval) override {
    if (failing || !sink) return 0;
    EXPECT_EQ(interval, 2000u);
    m_live[m_next] = sink;
    return m_next++;
  }
  void KillTimer(unsigned id) override {
    // Only ids this manager gave are killed; 0 is never one.
    EXPECT_NE(id, 0u);
    m_live.erase(id);
  }

  // Runs the timer's call as the timer thread would; false when it is not set.
  bool Fire(unsigned id) {
    auto it = m_live.find(id);
    if (it == m_live.end()) return false;
    if (it->second->OnTimer(id) == 1) m_live.erase(id);
    return true;
  }
  // Fires every timer set now once, in id order.
  void FireAll() {
    std::vector<unsigned> ids;
    for (const auto& [id, sink] : m_live) ids.push_back(id);
    for (unsigned id : ids) Fire(id);
  }
  size_t Live() const { return m_live.size(); }
  bool IsLive(unsigned id) const { return m_live.count(id) != 0; }

  bool failing = false;  // SetTimer returns 0

 private:
  std::map<unsigned, ITimerSink*> m_live;
  unsigned m_next = 1;
};

// One call of a receive callback.
struct Delivery {
  uint32_t user;
  std::string bytes;
  void* userData;
};

// Records deliveries; the callback's user data points at the recorder's
// tag, so a delivery through the wrong registration shows.
class Receiver {
 public:
  static void CALLBACK Callback(DWORD user, const BYTE* data, int length, void* userData) {
    auto* tag = static_cast<Tag*>(userData);
    std::lock_guard<std::mutex> g(tag->owner->m_lock);
    tag->owner->m_deliveries.push_back({user, Str(data, static_cast<size_t>(length)), userData});
    if (tag->owner->onDelivery) tag->owner->onDelivery();
  }
  void* UserData() { return &m_tag; }
  std::vector<Delivery> Deliveries() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_deliveries;
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_deliveries.size();
  }
  // Runs inside the callback (with the recorder's lock held).
  std::function<void()> onDelivery;

 private:
  struct Tag {
    Receiver* owner;
  };
  Tag m_tag{this};
  std::mutex m_lock;
  std::vector<Delivery> m_deliveries;
};

}  // namespace client_test
