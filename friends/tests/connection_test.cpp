// The friend service on a real connection to the loopback friend server: the
// login when the connection comes up (and again after a reconnection), the
// exact bytes of every sent record as the server receives them, sends
// without a connection, and received records reaching the dispatcher.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "KvMottrel/SQLite/Connector.h"
#include "Palnest/FriendContactManager.h"
#include "Palnest/FriendService.h"
#include "sqlite_cli.h"
#include "standin/hall.h"
#include "testing/friend_server.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace srv = hall::testing::friendsrv;
using hall::testing::FriendServer;

// Reaches the service's start, its senders and its logged-in flag.
struct FriendServiceTestAccess {
  static bool Start(CFriendService& s) { return static_cast<CClientService&>(s).StartService("127.0.0.1", 5500); }
  static bool LoggedIn(const CFriendService& s) { return s.m_bLogined; }
  // Passes the sender's result on: the tests expect false for a key of 65527 bytes and for a login
  // without a connection, and true otherwise.
  static bool Login(CFriendService& s, unsigned int id, const std::string& key, int version) {
    return s.SendNetLogin(id, key, version);
  }
  // Logout returns true even on a service that was never started, as
  // SendsWithoutAConnectionAreDropped expects.
  static bool Logout(CFriendService& s) { return s.SendNetLogout(); }
  static void Add(CFriendService& s, ULONG me, ULONG target, const std::string& text) {
    s.SendNetAddContacter(me, target, text);
  }
  static void Confirm(CFriendService& s, ULONG me, ULONG requester, bool accept) {
    s.SendNetConfirmAddContacter(me, requester, accept);
  }
  static void Del(CFriendService& s, ULONG me, ULONG target, eDeleteFriendOpcode op) {
    s.SendNetDelFriend(me, target, op);
  }
  static void Chat(CFriendService& s, ULONG from, ULONG to, const std::string& text) {
    s.SendNetChatMessage(from, to, text);
  }
  static void Shake(CFriendService& s, unsigned int target) { s.SendNetShakeWindow(target); }
  static void GetFriendList(CFriendService& s) { s.SendNetGetFriendList(); }
};

namespace {

using Access = FriendServiceTestAccess;

// The service's socket events are handled on this thread only when pumped, so each poll pumps them
// first and then checks the condition; the result is what WaitUntil returns.
bool PumpUntil(const std::function<bool()>& done) {
  return hall::testing::WaitUntil([&] {
    standin::hall::PumpSocketEvents();
    return done();
  });
}

// Only the user id is set; every other field of tagUserData stays zero.
void SetMe(CFriendService& service, uint32_t id, const std::string& key) {
  tagUserData user{};
  user.userID = id;
  service.SetMe(user, key);
}

class FriendConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::hall::Reset();
    standin::hall::SetLoopbackOnly(true);
    standin::hall::SetReconnectElapse(20);
    standin::hall::RedirectPort(5500, server.port());
    standin::hall::SetWorkingDirectory(dir.WinPath());
    SetMe(service, 12345, "login-key");
  }
  void TearDown() override {
    SetMe(service, 0, "");
    EXPECT_EQ(standin::hall::RefusedConnectAttempts(), 0);
    standin::hall::Reset();
  }

  // The next record at the server, taking this thread's socket events
  // meanwhile (the service sends from them).
  std::optional<FriendServer::Record> NextPumped() {
    // Each poll waits only 1 ms for a record, so socket events keep being pumped between polls;
    // once r is filled it is kept.
    std::optional<FriendServer::Record> r;
    PumpUntil([&] {
      if (!r) r = server.NextRecord(std::chrono::milliseconds(1));
      return r.has_value();
    });
    return r;
  }

  // Starts the service and takes the login record it sends.
  srv::LoginReq Connect() {
    // Without a record this returns a default LoginReq, so callers see failing checks rather than
    // an empty optional.
    EXPECT_TRUE(Access::Start(service));
    auto login = NextPumped();
    EXPECT_TRUE(login);
    if (!login) return {};
    EXPECT_EQ(login->main, 14);
    EXPECT_EQ(login->sub, srv::kLoginReq);
    auto parsed = srv::ParseLoginReq(login->body);
    EXPECT_TRUE(parsed);
    return parsed.value_or(srv::LoginReq{});
  }

  // Declared before the service, the directory and the server are built before it and destroyed
  // after it.
  hall::testing::TempDir dir;
  FriendServer server;
  CFriendService service;
};

// Before any friend list is stored the login carries version -1; after a list is committed with
// version 4242, the login of the reconnection carries 4242, and WaitForAccepted(2) shows that a
// second connection came.
TEST_F(FriendConnectionTest, LogsInWhenConnectedAndAgainAfterAReconnection) {
  srv::LoginReq login = Connect();
  EXPECT_EQ(login.userID, 12345u);
  EXPECT_EQ(login.key, "login-key");
  EXPECT_EQ(login.version, -1);
  EXPECT_EQ(server.Pending(), 0u);

  // The server confirms a friend list; the next login carries its version.
  CFriendContactManager& contacts = CFriendContactManager::getSingleton();
  FriendEntry e;
  e.userID = 7;
  contacts.AddFriendEntries({e});
  ASSERT_TRUE(contacts.CommitFriendList(1, 4242));

  ASSERT_TRUE(server.WaitForClient());
  // Drop ends the connection from the server's side; the service reconnects by itself and logs in
  // again.
  server.Drop();
  auto again = NextPumped();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->sub, srv::kLoginReq);
  auto parsed = srv::ParseLoginReq(again->body);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->version, 4242);
  EXPECT_TRUE(server.WaitForAccepted(2));
}

// Numbers go out little-endian. For example, login(7, "key", -1) gives 07 00 00 00, then "key" and
// its 0, then FF FF FF FF: 12 bytes. An empty key leaves one 0 byte between the two numbers: 9
// bytes. The requester 0x01000006 becomes 06 00 00 01, followed by one accept byte.
TEST_F(FriendConnectionTest, ExactBytesOfEverySentRecordAtTheServer) {
  Connect();
  struct Case {
    const char* what;
    std::function<void()> send;
    uint16_t sub;
    std::string body;
  };
  const Case cases[] = {
      {"login", [&] { EXPECT_TRUE(Access::Login(service, 7, "key", -1)); }, 15,
       std::string("\x07\0\0\0" "key\0" "\xFF\xFF\xFF\xFF", 12)},
      {"login version", [&] { Access::Login(service, 0x01020304, "", 0x0A0B0C0D); }, 15,
       std::string("\x04\x03\x02\x01\0\x0D\x0C\x0B\x0A", 9)},
      {"logout", [&] { EXPECT_TRUE(Access::Logout(service)); }, 18, std::string(4, '\0')},
      {"add", [&] { Access::Add(service, 5, 6, "你好"); }, 7,
       std::string("\x05\0\0\0\x06\0\0\0", 8) + "你好" + std::string(1, '\0')},
      {"confirm yes", [&] { Access::Confirm(service, 5, 0x01000006, true); }, 12,
       std::string("\x05\0\0\0\x06\0\0\x01\x01", 9)},
      {"confirm no", [&] { Access::Confirm(service, 5, 6, false); }, 12,
       std::string("\x05\0\0\0\x06\0\0\0\0", 9)},
      {"delete to strangers", [&] { Access::Del(service, 5, 6, DeleteFriendToStrangers); }, 13,
       std::string("\x05\0\0\0\x06\0\0\0\0", 9)},
      {"delete to blacklist", [&] { Access::Del(service, 5, 6, DeleteFriendToBlacklist); }, 13,
       std::string("\x05\0\0\0\x06\0\0\0\x01", 9)},
      {"chat", [&] { Access::Chat(service, 1, 2, "ab"); }, 21,
       std::string("\x01\0\0\0\x02\0\0\0" "ab\0", 11)},
      {"chat empty", [&] { Access::Chat(service, 1, 2, ""); }, 21,
       std::string("\x01\0\0\0\x02\0\0\0\0", 9)},
      {"shake", [&] { Access::Shake(service, 0xDEADBEEF); }, 28, "\xEF\xBE\xAD\xDE"},
      {"largest login", [&] { EXPECT_TRUE(Access::Login(service, 1, std::string(65526, 'k'), 0)); }, 15,
       std::string("\x01\0\0\0", 4) + std::string(65526, 'k') + std::string(5, '\0')},
  };
  // Each record is read right after its send, so a case that sent nothing or sent twice shows up
  // as a wrong record in a later case.
  for (const Case& c : cases) {
    c.send();
    auto r = server.NextRecord();
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->main, 14) << c.what;
    EXPECT_EQ(r->sub, c.sub) << c.what;
    EXPECT_EQ(r->body, c.body) << c.what;
  }
  // Nothing else was sent in between, and these send nothing at all.
  Access::GetFriendList(service);
  // The largest accepted login body is 4 + 65526 + 1 + 4 = 65535 bytes; one more key byte and the
  // login is refused without sending.
  EXPECT_FALSE(Access::Login(service, 1, std::string(65527, 'k'), 0));
  Access::Chat(service, 1, 2, std::string(70000, 'x'));
  Access::Add(service, 1, 2, std::string(70000, 'x'));
  Access::Shake(service, 99);
  // Only the shake to 99 (0x63) arrives: the friend-list request, the oversized login, and the
  // 70000-byte chat and add all sent nothing.
  auto last = server.NextRecord();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->sub, 28);
  EXPECT_EQ(last->body, std::string("\x63\0\0\0", 4));
  EXPECT_EQ(server.Pending(), 0u);
}

// Sends before the start, and sends while the server refuses connections, are dropped rather than
// queued, as the Pending() check at the end shows.
TEST_F(FriendConnectionTest, SendsWithoutAConnectionAreDropped) {
  // Never started.
  EXPECT_FALSE(Access::Login(service, 1, "k", 0));
  EXPECT_TRUE(Access::Logout(service));
  Access::Chat(service, 1, 2, "x");
  // Started, but the server refuses connections.
  server.StopListening();
  ASSERT_TRUE(Access::Start(service));
  EXPECT_FALSE(Access::Login(service, 1, "k", 0));
  Access::Confirm(service, 1, 2, true);
  Access::Del(service, 1, 2, DeleteFriendToBlacklist);
  Access::Shake(service, 2);
  Access::Add(service, 1, 2, "x");
  server.Listen();
  // The first record the server sees is the login of the new connection.
  auto first = NextPumped();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sub, srv::kLoginReq);
  // The login of the new connection uses the key set in SetUp, not the "k" of the dropped logins.
  EXPECT_EQ(srv::ParseLoginReq(first->body)->key, "login-key");
  EXPECT_EQ(server.Pending(), 0u);
}

TEST_F(FriendConnectionTest, ReceivedRecordsReachTheDispatcher) {
  Connect();
  ASSERT_TRUE(server.WaitForClient());
  EXPECT_FALSE(Access::LoggedIn(service));
  // A login ack under main command 13, and a logout ack whose body has the wrong size, both leave
  // the flag false; only the proper login ack sets it.
  ASSERT_TRUE(server.Send(srv::kLoginAck, srv::LoginAck(), 13));  // another main command
  ASSERT_TRUE(server.Send(srv::kLogoutAck, "xx"));                // wrong size
  ASSERT_TRUE(server.Send(srv::kLoginAck, srv::LoginAck()));
  ASSERT_TRUE(PumpUntil([&] { return Access::LoggedIn(service); }));
  ASSERT_TRUE(server.Send(srv::kLogoutAck, srv::LogoutAck()));
  ASSERT_TRUE(PumpUntil([&] { return !Access::LoggedIn(service); }));
  // The connection stays up through refused records.
  ASSERT_TRUE(server.Send(srv::kFriendList, srv::FriendListAck(1, 3, {}, 0xFFFFFFFFu)));
  ASSERT_TRUE(server.Send(srv::kLoginAck, ""));
  ASSERT_TRUE(PumpUntil([&] { return Access::LoggedIn(service); }));
  // One accepted connection means that none of the refused records made the service reconnect.
  EXPECT_EQ(server.Accepted(), 1);
}

}  // namespace
