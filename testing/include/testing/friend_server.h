#pragma once
// A friend server for tests: loopback TCP on a free port, one client at a
// time. It frames records as the socket service does (u32 body length, u16
// main, u16 sub, body), queues what the client sends, and lets a test send
// records, inject raw bytes (split, coalesced, oversized frames), drop the
// connection, stop reading and stop or resume listening.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "testing/friend_records.h"

namespace hall::testing {

class FriendServer {
 public:
  struct Record {
    uint16_t main = 0;
    uint16_t sub = 0;
    std::string body;
  };

  FriendServer();
  ~FriendServer();
  FriendServer(const FriendServer&) = delete;
  FriendServer& operator=(const FriendServer&) = delete;

  uint16_t port() const { return m_port; }

  // Waits until a client is connected / until none is.
  bool WaitForClient(std::chrono::milliseconds bound = std::chrono::seconds(10));
  bool WaitForNoClient(std::chrono::milliseconds bound = std::chrono::seconds(10));
  // Connections accepted so far; waits until there are at least n.
  int Accepted() const;
  bool WaitForAccepted(int n, std::chrono::milliseconds bound = std::chrono::seconds(10));

  // The next record the client sent (removed from the queue), or nullopt
  // when none came within the bound.
  std::optional<Record> NextRecord(std::chrono::milliseconds bound = std::chrono::seconds(10));
  // Records waiting in the queue.
  size_t Pending() const;

  // A framed record to the client; false when no client is connected.
  bool Send(uint16_t sub, const std::string& body, uint16_t main = friendsrv::kMain);
  // Bytes as they are.
  bool SendRaw(const std::string& bytes);

  // Closes the client's connection.
  void Drop();
  // While paused, nothing the client sends is read: its data waits in the
  // network's buffers until they are full.
  void PauseReading(bool paused);
  // Stops listening: connection attempts are refused until Listen().
  void StopListening();
  void Listen();

 private:
  void Run();
  void OpenListener();
  int BindSocket();
  void CloseClientLocked();

  uint16_t m_port = 0;
  int m_wake = -1;
  std::thread m_thread;

  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  int m_listener = -1;
  int m_placeholder = -1;  // holds the port while not listening
  int m_client = -1;
  int m_accepted = 0;
  bool m_stop = false;
  bool m_paused = false;
  std::deque<Record> m_records;
  std::string m_in;
};

}  // namespace hall::testing
