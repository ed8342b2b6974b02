// The socket service against the loopback friend server: connecting through
// the port redirect, framing in both directions, delivery on the owner
// thread in arrival order, malformed frames, reconnection and stopping.

#include <windows.h>
#include <gtest/gtest.h>

#include <thread>

#include "Tessmark/ClientService.h"
#include "standin/hall.h"
#include "testing/friend_server.h"
#include "testing/sigpipe.h"
#include "testing/wait.h"

using hall::testing::FriendServer;
namespace srv = hall::testing::friendsrv;

namespace {

struct Delivered {
  uint16_t main;
  uint16_t sub;
  std::string body;
  bool operator==(const Delivered& o) const { return main == o.main && sub == o.sub && body == o.body; }
};

std::ostream& operator<<(std::ostream& os, const Delivered& d) {
  return os << d.main << "/" << d.sub << " (" << d.body.size() << " bytes)";
}

class ProbeService : public CClientService {
 public:
  ProbeService() {
    m_bReconnectOnFailure = true;
    m_bReconnectOnClose = true;
  }
  bool OnConnectSucced() override {
    Log("up");
    m_bLogined = true;
    return true;
  }
  bool OnConnectFailed() override {
    Log("failed");
    return CClientService::OnConnectFailed();
  }
  bool OnSocketClose(bool byServer) override {
    Log(byServer ? "closed" : "closed here");
    return CClientService::OnSocketClose(byServer);
  }
  bool OnNetMessage(CMD_Command c, void* data, unsigned short size) override {
    Log("record");
    records.push_back({c.wMainCmdID, c.wSubCmdID, std::string(static_cast<char*>(data), size)});
    return true;
  }
  IClientSocket* Socket() const { return m_pClientSocket; }
  bool LoggedIn() const { return m_bLogined; }
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& e : events) n += e == what;
    return n;
  }

  std::vector<std::string> events;
  std::vector<Delivered> records;
  std::vector<std::thread::id> threads;

 private:
  void Log(const char* what) {
    events.push_back(what);
    threads.push_back(std::this_thread::get_id());
  }
};

// Takes the owner thread's events until `done` holds.
bool PumpUntil(const std::function<bool()>& done) {
  return hall::testing::WaitUntil([&] {
    standin::hall::PumpSocketEvents();
    return done();
  });
}

class ClientServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::hall::Reset();
    standin::hall::SetLoopbackOnly(true);
    standin::hall::SetReconnectElapse(20);
    standin::hall::RedirectPort(5500, server.port());
  }
  void TearDown() override {
    EXPECT_EQ(standin::hall::RefusedConnectAttempts(), expectedRefusals);
    standin::hall::Reset();
    // Writes to a connection the server closed fail; they never raise a
    // signal (a program would die of it).
    EXPECT_EQ(sigpipe.count(), 0);
  }
  bool Start(ProbeService& service, const std::string& host = "127.0.0.1") {
    return service.StartService(host, 5500);
  }

  hall::testing::SigpipeWatch sigpipe;
  FriendServer server;
  int expectedRefusals = 0;
};

TEST_F(ClientServiceTest, ConnectsThroughTheRedirectAndDeliversOnTheOwnerThreadOnly) {
  ProbeService service;
  EXPECT_EQ(service.Socket(), nullptr);
  ASSERT_TRUE(Start(service, "localhost"));
  EXPECT_EQ(standin::hall::RequestedPorts(), std::vector<uint16_t>{5500});
  ASSERT_TRUE(server.WaitForClient());
  ASSERT_TRUE(hall::testing::WaitUntil([] { return standin::hall::QueuedSocketEvents() == 1; }));
  EXPECT_TRUE(service.events.empty());

  // Another thread's pump runs none of this thread's events.
  int elsewhere = -1;
  std::thread([&] { elsewhere = standin::hall::PumpSocketEvents(); }).join();
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(standin::hall::PumpSocketEvents(), 1);
  EXPECT_EQ(service.events, std::vector<std::string>{"up"});
  EXPECT_EQ(service.threads[0], std::this_thread::get_id());
  EXPECT_TRUE(service.Socket()->IsConnected());
}

TEST_F(ClientServiceTest, RecordsArriveWholeAndInOrderHoweverTheBytesCome) {
  ProbeService service;
  ASSERT_TRUE(Start(service));
  ASSERT_TRUE(server.WaitForClient());
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 1; }));

  const std::vector<Delivered> want = {
      {14, 22, srv::ChatAck(7, "split")}, {14, 2, ""},  {14, 24, srv::UserState(7, 2)},
      {14, 29, srv::ShakeNoty(7)},        {13, 99, "x"}, {14, 22, std::string(65535, 'L')},
  };
  // The first record a byte at a time, the next three in one write, then
  // the rest.
  const std::string first = srv::Frame(want[0].main, want[0].sub, want[0].body);
  for (char c : first) ASSERT_TRUE(server.SendRaw(std::string(1, c)));
  std::string three;
  for (int i = 1; i <= 3; ++i) three += srv::Frame(want[i].main, want[i].sub, want[i].body);
  ASSERT_TRUE(server.SendRaw(three));
  ASSERT_TRUE(server.Send(want[4].sub, want[4].body, want[4].main));
  const std::string big = srv::Frame(want[5].main, want[5].sub, want[5].body);
  ASSERT_TRUE(server.SendRaw(big.substr(0, 30000)));
  ASSERT_TRUE(server.SendRaw(big.substr(30000)));

  ASSERT_TRUE(PumpUntil([&] { return service.records.size() == want.size(); }));
  EXPECT_EQ(service.records, want);
  EXPECT_EQ(service.Count("closed"), 0);
}

TEST_F(ClientServiceTest, SendsFramedRecords) {
  ProbeService service;
  ASSERT_TRUE(Start(service));
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 1; }));
  IClientSocket* socket = service.Socket();
  ASSERT_TRUE(socket->SendData(14, 21, "abc", 3));
  ASSERT_TRUE(socket->SendData(14, 18, nullptr, 0));
  const std::string largest(65535, 'x');
  ASSERT_TRUE(socket->SendData(14, 7, largest.data(), 65535));
  const std::string tooLarge(65536, 'y');
  EXPECT_FALSE(socket->SendData(14, 7, tooLarge.data(), 65536));
  EXPECT_FALSE(socket->SendData(14, 7, nullptr, 4));
  ASSERT_TRUE(socket->SendData(0xFFFF, 0xFFFE, "z", 1));

  const std::vector<Delivered> want = {{14, 21, "abc"}, {14, 18, ""}, {14, 7, largest}, {0xFFFF, 0xFFFE, "z"}};
  for (const auto& w : want) {
    auto r = server.NextRecord();
    ASSERT_TRUE(r);
    EXPECT_EQ((Delivered{r->main, r->sub, r->body}), w);
  }
  EXPECT_EQ(server.Pending(), 0u);
}

TEST_F(ClientServiceTest, WithoutAConnectionNothingIsSent) {
  ProbeService service;
  server.StopListening();
  ASSERT_TRUE(Start(service));
  ASSERT_TRUE(PumpUntil([&] { return service.Count("failed") >= 1; }));
  ASSERT_NE(service.Socket(), nullptr);
  EXPECT_FALSE(service.Socket()->IsConnected());
  EXPECT_FALSE(service.Socket()->SendData(14, 21, "abc", 3));

  // Refused attempts are retried on the reconnect timer until the server
  // listens again; what was not sent is not sent later.
  ASSERT_TRUE(PumpUntil([&] { return service.Count("failed") >= 3; }));
  server.Listen();
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 1; }));
  ASSERT_TRUE(service.Socket()->SendData(14, 28, "\x01\0\0\0", 4));
  auto r = server.NextRecord();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sub, 28);
}

// A send that found the connection up while it was being closed: its record
// goes with that connection; the next one starts with what is sent on it.
TEST_F(ClientServiceTest, ARecordQueuedAsTheConnectionClosesIsNeverSentOnTheNext) {
  ProbeService service;
  ASSERT_TRUE(Start(service));
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 1; }));
  ASSERT_TRUE(server.WaitForClient());
  IClientSocket* socket = service.Socket();
  bool closed_in_between = false;
  standin::hall::SetSendHook([&] {
    if (closed_in_between) return;
    server.Drop();
    closed_in_between = hall::testing::WaitUntil([&] { return !socket->IsConnected(); });
  });
  socket->SendData(14, 21, "of the old connection", 21);
  standin::hall::SetSendHook(nullptr);
  ASSERT_TRUE(closed_in_between);
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 2; }));
  ASSERT_TRUE(socket->SendData(14, 1, "login", 5));
  auto first = server.NextRecord();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sub, 1);
  EXPECT_EQ(first->body, "login");
}

// A server that streams: the service takes records out as they come and
// never holds more than one record's bytes.
TEST_F(ClientServiceTest, TheReceiveBufferHoldsAtMostOneRecord) {
  ProbeService service;
  ASSERT_TRUE(Start(service));
  ASSERT_TRUE(server.WaitForClient());
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 1; }));
  constexpr int kRecords = 200;
  std::string stream;
  for (int i = 0; i < kRecords; ++i) stream += srv::Frame(14, 22, std::string(60000, static_cast<char>('a' + i % 26)));
  std::thread streaming([&] { EXPECT_TRUE(server.SendRaw(stream)); });
  const bool all = PumpUntil([&] { return service.records.size() == kRecords; });
  streaming.join();
  ASSERT_TRUE(all);
  EXPECT_EQ(service.records.back().body, std::string(60000, static_cast<char>('a' + (kRecords - 1) % 26)));
  EXPECT_LE(standin::hall::ReceiveBufferPeak(), 8u + 65535u);
  EXPECT_EQ(service.Count("closed"), 0);
}

// A server that stops reading: what waits to be sent is bounded; past the
// bound the send fails and the connection is dropped as if the server had
// closed it, and the service connects anew.
TEST_F(ClientServiceTest, AServerThatDoesNotReadLosesTheConnection) {
  ProbeService service;
  ASSERT_TRUE(Start(service));
  ASSERT_TRUE(server.WaitForClient());
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 1; }));
  server.PauseReading(true);
  const std::string body(65535, 'q');
  int sent = 0;
  while (sent < 1000 && service.Socket()->SendData(14, 7, body.data(), 65535)) ++sent;
  EXPECT_LT(sent, 1000) << "64 MB queued for a server that reads nothing";
  EXPECT_FALSE(service.Socket()->IsConnected());
  EXPECT_FALSE(service.Socket()->SendData(14, 7, "x", 1));
  ASSERT_TRUE(PumpUntil([&] { return service.Count("closed") == 1; }));
  // The server takes the new connection (leaving what the old one brought
  // unread) and reads again.
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 2; }));
  ASSERT_TRUE(server.WaitForAccepted(2));
  server.PauseReading(false);
  ASSERT_TRUE(service.Socket()->SendData(14, 1, "login", 5));
  auto first = server.NextRecord();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sub, 1);
}

TEST_F(ClientServiceTest, ReconnectsAfterTheServerDrops) {
  ProbeService service;
  ASSERT_TRUE(Start(service));
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 1; }));
  EXPECT_TRUE(service.LoggedIn());
  ASSERT_TRUE(server.WaitForClient());
  server.Drop();
  ASSERT_TRUE(PumpUntil([&] { return service.Count("closed") == 1; }));
  EXPECT_FALSE(service.LoggedIn());
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 2; }));
  EXPECT_TRUE(server.WaitForAccepted(2));
  EXPECT_EQ(service.events, (std::vector<std::string>{"up", "closed", "up"}));
}

TEST_F(ClientServiceTest, MalformedFrameClosesTheConnection) {
  ProbeService service;
  ASSERT_TRUE(Start(service));
  ASSERT_TRUE(server.WaitForClient());
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 1; }));
  // A whole record, then a header announcing more than a record can hold.
  std::string bytes = srv::Frame(14, 22, srv::ChatAck(1, "ok"));
  bytes += srv::Bytes().u32(65536).u16(14).u16(22).raw(std::string(100, 'q'));
  bytes += srv::Frame(14, 22, srv::ChatAck(1, "after"));
  ASSERT_TRUE(server.SendRaw(bytes));
  ASSERT_TRUE(PumpUntil([&] { return service.Count("closed") == 1; }));
  ASSERT_EQ(service.records.size(), 1u);
  EXPECT_EQ(service.records[0].body, srv::ChatAck(1, "ok"));
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 2; }));
  EXPECT_EQ(service.records.size(), 1u);
}

TEST_F(ClientServiceTest, StopServiceClosesAndDropsWhatIsQueued) {
  ProbeService service;
  ASSERT_TRUE(Start(service));
  ASSERT_TRUE(server.WaitForClient());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(server.Send(22, srv::ChatAck(1, "m")));
  // The connection and the three records wait for this thread.
  ASSERT_TRUE(hall::testing::WaitUntil([] { return standin::hall::QueuedSocketEvents() == 4; }));
  EXPECT_TRUE(service.StopService());
  EXPECT_EQ(service.Socket(), nullptr);
  EXPECT_EQ(standin::hall::PumpSocketEvents(), 0);
  EXPECT_TRUE(service.events.empty());
  EXPECT_TRUE(server.WaitForNoClient());

  // Restarting connects anew.
  ASSERT_TRUE(service.RestartService());
  ASSERT_TRUE(PumpUntil([&] { return service.Count("up") == 1; }));
  EXPECT_TRUE(server.WaitForAccepted(2));
  EXPECT_EQ(standin::hall::RequestedPorts(), (std::vector<uint16_t>{5500, 5500}));
}

TEST_F(ClientServiceTest, DestroyedServiceLeavesNothingToRun) {
  {
    ProbeService service;
    ASSERT_TRUE(Start(service));
    ASSERT_TRUE(server.WaitForClient());
    ASSERT_TRUE(server.Send(22, srv::ChatAck(1, "m")));
    ASSERT_TRUE(hall::testing::WaitUntil([] { return standin::hall::QueuedSocketEvents() == 2; }));
  }
  EXPECT_EQ(standin::hall::PumpSocketEvents(), 0);
  EXPECT_TRUE(server.WaitForNoClient());
}

TEST_F(ClientServiceTest, OnlyLoopbackAddressesInTests) {
  ProbeService service;
  ASSERT_TRUE(Start(service, "10.255.255.1"));
  ASSERT_TRUE(PumpUntil([&] { return service.Count("failed") == 1; }));
  service.StopService();
  EXPECT_EQ(server.Accepted(), 0);
  expectedRefusals = 1;
  EXPECT_FALSE(service.StartService("", 5500));
}

}  // namespace

// A host runs no test pump: its own message loop delivers the events.
TEST_F(ClientServiceTest, EventsArriveThroughTheOwnersMessageLoop) {
  ProbeService service;
  ASSERT_TRUE(Start(service));
  ASSERT_TRUE(server.WaitForClient());
  MSG msg;
  while (service.events.empty() && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(service.events, std::vector<std::string>{"up"});
  EXPECT_EQ(service.threads[0], std::this_thread::get_id());
}
