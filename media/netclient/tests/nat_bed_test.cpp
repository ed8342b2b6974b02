// Peer links through real NATs: the NAT test bed's namespaces, veth pairs
// and nftables routers, one helper process per peer and the test media
// server in the bed's internet. The helpers run the shared clock ten times
// faster than real time, so the 20 s and 40 s time-outs take 2 s and 4 s.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/media_server.h"
#include "testing/nat_bed.h"
#include "testing/spawn.h"
#include "testing/wait.h"

extern char** environ;

using hall::testing::MediaServer;
using hall::testing::NatBed;

namespace {

constexpr const char* kClockScale = "10";
// Generous bounds for what must happen; none of them is a goal.
constexpr auto kBound = std::chrono::seconds(60);

std::string HelperPath() { return hall::testing::ProgramBeside("netclient_peer_helper"); }

// One helper program in a host namespace of the bed, with its standard input
// and output connected to the test.
class PeerProcess {
 public:
  // Both pipes are opened with O_CLOEXEC so the helper inherits none of the test's descriptors.
  // The dup2 copies onto 0 and 1 lose that flag, so the helper keeps only its standard input and
  // output. If either pipe cannot be made, the object stays without a process and all descriptors
  // stay at -1.
  PeerProcess(const NatBed::Host& host, uint16_t serverPort, uint32_t user) : m_user(user) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    // The helper gets the server address, the server's port, the user id and the clock scale as
    // its arguments, wrapped so that it runs in the host's namespace.
    const std::vector<std::string> args = NatBed::ExecCommand(
        host.ns, {HelperPath(), NatBed::kServerIp, std::to_string(serverPort), std::to_string(user), kClockScale});
    std::vector<char*> argv;
    // posix_spawn takes non-const char pointers. The strings in args live until the call returns,
    // which is all the spawned program needs.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // On failure m_pid is -1, but the pipes are still set up and the reader still starts. It then
    // sees end of file at once, because no process holds the write end of the output pipe.
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the helper's ends. Otherwise the reader would never see end of file when
    // the helper exits, and the helper would never see end of input when m_in is closed.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
    m_reader = std::thread([this] { Read(); });
  }

  ~PeerProcess() { Quit(); }

  uint32_t user() const { return m_user; }

  void Send(const std::string& command) {
    const std::string line = command + "\n";
    // The result of write is ignored on purpose. SetUp ignores SIGPIPE, so writing to a helper
    // that has died fails with an error instead of ending the test.
    if (m_in >= 0) (void)!write(m_in, line.data(), line.size());
  }

  // Waits for a line that starts with the text.
  bool WaitFor(const std::string& start) { return Find(start, true).has_value(); }
  // A line matches when it starts with the text (rfind at position 0). Every line received so far
  // is searched, so an old match returns at once. The wait also ends when the helper's output has
  // closed, and then, or after kBound, the result is empty.
  std::optional<std::string> Find(const std::string& start, bool wait) {
    std::unique_lock<std::mutex> g(m_lock);
    std::optional<std::string> found;
    auto seen = [&] {
      for (const auto& l : m_lines) {
        if (l.rfind(start, 0) == 0) {
          found = l;
          return true;
        }
      }
      return m_closed;
    };
    if (wait) {
      // wait_for with a predicate checks before sleeping and again after every wake-up, so a
      // notify that came earlier is not missed.
      m_changed.wait_for(g, kBound, seen);
    } else {
      seen();
    }
    return found;
  }
  bool Saw(const std::string& start) { return Find(start, false).has_value(); }
  std::string Transcript() {
    std::lock_guard<std::mutex> g(m_lock);
    std::string all;
    for (const auto& l : m_lines) all += l + "\n";
    return all;
  }

  // Ends the helper and returns its exit code (-1 when it had to be killed).
  int Quit() {
    // Quit may run twice, from a test and from the destructor. Once m_pid is -1 it only returns
    // the stored status.
    if (m_pid <= 0) return m_status;
    // Quit asks the helper to quit and also closes its input, so the helper sees end of input too.
    Send("quit");
    close(m_in);
    m_in = -1;
    int status = 0;
    // waitpid is polled without blocking for up to kBound (60 s). A helper still running then is
    // killed and reaped with a blocking wait.
    const bool ended = hall::testing::WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, kBound);
    if (!ended) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    // The join comes after the process is gone, so its output has closed and read has returned 0.
    m_reader.join();
    close(m_out);
    // Only a helper that ended by itself with a normal exit reports its code. A kill or a signal
    // gives -1.
    m_status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_status;
  }

 private:
  // Reads may split or join lines. Bytes are gathered in pending, and only complete lines are
  // moved to m_lines. A last line without a newline is never stored.
  void Read() {
    std::string pending;
    char buf[4096];
    ssize_t n;
    while ((n = read(m_out, buf, sizeof buf)) > 0) {
      pending.append(buf, static_cast<size_t>(n));
      size_t eol;
      std::lock_guard<std::mutex> g(m_lock);
      while ((eol = pending.find('\n')) != std::string::npos) {
        m_lines.push_back(pending.substr(0, eol));
        pending.erase(0, eol + 1);
      }
      // Every read wakes the waiters, so each Find checks the new lines.
      m_changed.notify_all();
    }
    std::lock_guard<std::mutex> g(m_lock);
    // Setting m_closed under the lock lets a waiting Find stop once the helper's output has ended.
    m_closed = true;
    m_changed.notify_all();
  }

  const uint32_t m_user;
  pid_t m_pid = -1;
  int m_in = -1, m_out = -1;
  int m_status = -1;
  std::thread m_reader;
  std::mutex m_lock;
  std::condition_variable m_changed;
  // These are guarded by m_lock. Lines are only ever added, never removed.
  std::vector<std::string> m_lines;
  bool m_closed = false;
};

class NatBedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A helper that died must not take the test with it when it is written to.
    signal(SIGPIPE, SIG_IGN);
    // An empty result means everything the bed needs is present. The reason is printed so it also
    // shows in plain output.
    const std::string missing = NatBed::Missing();
    if (!missing.empty()) {
      std::printf("%s: skipped\n", missing.c_str());
      GTEST_SKIP() << missing;
    }
    bed = std::make_unique<NatBed>();
    ASSERT_TRUE(bed->ok()) << bed->Error();
    // Port 0 lets the system pick the server's port in the bed's internet namespace. The helpers
    // get it through server->port().
    const int fd = bed->OpenUdpSocket(bed->InternetNs(), NatBed::kServerIp, 0);
    ASSERT_GE(fd, 0);
    server = std::make_unique<MediaServer>(fd);
  }

  void TearDown() override {
    // Each helper is ended before its output is checked, so the reader has taken in every line it
    // wrote. Every helper must have printed a line starting "@blocked 0".
    for (auto& p : peers) {
      const int status = p->Quit();
      EXPECT_TRUE(p->Saw("@blocked 0")) << "user " << p->user() << ":\n" << p->Transcript();
      EXPECT_EQ(status, 0) << "user " << p->user() << ":\n" << p->Transcript();
    }
    peers.clear();
    if (server) {
      for (const auto& v : server->Violations()) ADD_FAILURE() << "protocol violation: " << v;
    }
    // The order matters: the helpers are gone before the server, and both are gone before the
    // bed's namespaces are removed.
    server.reset();
    bed.reset();
  }

  NatBed::Host Host(const NatBed::Router& r) {
    NatBed::Host h = bed->AddHost(r);
    // EXPECT, not ASSERT, because the function returns a value.
    EXPECT_TRUE(bed->ok()) << bed->Error();
    return h;
  }

  PeerProcess& LoggedIn(const NatBed::Host& host, uint32_t user) {
    // The process is kept in peers, so TearDown quits it. The unique_ptr keeps the returned
    // reference valid as the vector grows.
    peers.push_back(std::make_unique<PeerProcess>(host, server->port(), user));
    PeerProcess& p = *peers.back();
    EXPECT_TRUE(p.WaitFor("@login 1")) << p.Transcript();
    return p;
  }

  // Two users, each behind a router of its own, logged in.
  std::pair<PeerProcess*, PeerProcess*> BehindTwoRouters(NatBed::Nat first, NatBed::Nat second, uint32_t a,
                                                         uint32_t b) {
    // The routers are stored in r1 and r2, so tests can read their public addresses and cut the
    // path between them.
    r1 = bed->AddRouter(first);
    r2 = bed->AddRouter(second);
    PeerProcess& pa = LoggedIn(Host(r1), a);
    PeerProcess& pb = LoggedIn(Host(r2), b);
    return {&pa, &pb};
  }

  // a links to b; both report the link up.
  static void LinkUp(PeerProcess& a, PeerProcess& b) {
    // Only a asks for the link, but both sides must report it up.
    a.Send("connect " + std::to_string(b.user()));
    ASSERT_TRUE(a.WaitFor("@link " + std::to_string(b.user()) + " 1")) << a.Transcript();
    ASSERT_TRUE(b.WaitFor("@link " + std::to_string(a.user()) + " 1")) << b.Transcript();
  }

  static void Exchange(PeerProcess& a, PeerProcess& b) {
    // The payload names sender and receiver, so one direction's data cannot be taken for the
    // other's.
    const std::string ab = "from" + std::to_string(a.user()) + "to" + std::to_string(b.user());
    a.Send("send " + std::to_string(b.user()) + " " + ab);
    EXPECT_TRUE(b.WaitFor("@data " + std::to_string(a.user()) + " " + ab)) << b.Transcript();
  }

  // Where a sees b's datagrams come from ("ip:port").
  static std::string SourceOf(PeerProcess& a, PeerProcess& b) {
    const std::string key = "@source " + std::to_string(b.user()) + " ";
    a.Send("source " + std::to_string(b.user()));
    auto line = a.Find(key, true);
    // An empty result makes the callers' prefix checks fail, since rfind then returns npos.
    return line ? line->substr(key.size()) : std::string();
  }

  std::unique_ptr<NatBed> bed;
  NatBed::Router r1, r2;
  std::unique_ptr<MediaServer> server;
  std::vector<std::unique_ptr<PeerProcess>> peers;
};

TEST_F(NatBedTest, PeersBehindTwoConeNatsLinkDirectlyAndExchangeData) {
  auto [pa, pb] = BehindTwoRouters(NatBed::Nat::PortRestrictedCone, NatBed::Nat::PortRestrictedCone, 1, 2);
  PeerProcess& a = *pa;
  PeerProcess& b = *pb;
  LinkUp(a, b);
  Exchange(a, b);
  Exchange(b, a);
  // Each sees the other through its NAT, not the server.
  EXPECT_EQ(SourceOf(a, b).rfind(r2.publicIp + ":", 0), 0u) << a.Transcript();
  EXPECT_EQ(SourceOf(b, a).rfind(r1.publicIp + ":", 0), 0u) << b.Transcript();
}

TEST_F(NatBedTest, PeersBehindTheSameNatLinkOverTheirLanAddresses) {
  r1 = bed->AddRouter(NatBed::Nat::PortRestrictedCone);
  const auto hostA = Host(r1);
  const auto hostB = Host(r1);
  PeerProcess& a = LoggedIn(hostA, 11);
  PeerProcess& b = LoggedIn(hostB, 12);
  LinkUp(a, b);
  Exchange(a, b);
  Exchange(b, a);
  EXPECT_EQ(SourceOf(a, b).rfind(hostB.ip + ":", 0), 0u) << a.Transcript();
  EXPECT_EQ(SourceOf(b, a).rfind(hostA.ip + ":", 0), 0u) << b.Transcript();
}

TEST_F(NatBedTest, BehindASymmetricNatTheAttemptGivesUpAndBothSidesTurnToTheRelay) {
  auto [pa, pb] = BehindTwoRouters(NatBed::Nat::Symmetric, NatBed::Nat::PortRestrictedCone, 21, 22);
  PeerProcess& a = *pa;
  PeerProcess& b = *pb;
  a.Send("connect 22");
  // The loss report must come without any earlier report of the link being up, as the next two
  // checks confirm.
  ASSERT_TRUE(a.WaitFor("@link 22 0")) << a.Transcript();
  ASSERT_TRUE(b.WaitFor("@link 21 0")) << b.Transcript();
  EXPECT_FALSE(a.Saw("@link 22 1")) << a.Transcript();
  EXPECT_FALSE(b.Saw("@link 21 1")) << b.Transcript();
  EXPECT_TRUE(a.Saw("Connection connecting timeout,DestUserID = 22."));
  EXPECT_TRUE(b.Saw("Connection connecting timeout,DestUserID = 21."));

  // Each asks the server for the other's audio; the server asks each to send.
  a.Send("relay-want 22");
  b.Send("relay-want 21");
  // The test waits until the server has seen two messages of type 2, one from each helper.
  ASSERT_TRUE(server->WaitForCount(2 /* MSG_SEND_REP */, 2, kBound));
  a.Send("relay-send viaserver21");
  b.Send("relay-send viaserver22");
  EXPECT_TRUE(b.WaitFor("@relay 21 viaserver21")) << b.Transcript();
  EXPECT_TRUE(a.WaitFor("@relay 22 viaserver22")) << a.Transcript();
}

TEST_F(NatBedTest, ALinkCutAfterConnectingIsDroppedOnBothSidesAndReportedLost) {
  auto [pa, pb] = BehindTwoRouters(NatBed::Nat::PortRestrictedCone, NatBed::Nat::PortRestrictedCone, 31, 32);
  PeerProcess& a = *pa;
  PeerProcess& b = *pb;
  LinkUp(a, b);
  Exchange(a, b);
  // After the cut, only the keep-alive time-out can end the link, as the "activing timeout" lines
  // show.
  bed->Cut(r1, r2);
  ASSERT_TRUE(bed->ok()) << bed->Error();
  ASSERT_TRUE(a.WaitFor("@link 32 0")) << a.Transcript();
  ASSERT_TRUE(b.WaitFor("@link 31 0")) << b.Transcript();
  EXPECT_TRUE(a.Saw("Connection activing timeout,DestUserID = 32."));
  EXPECT_TRUE(b.Saw("Connection activing timeout,DestUserID = 31."));
  a.Send("links");
  ASSERT_TRUE(a.WaitFor("@links 0"));
}

TEST_F(NatBedTest, APeersByeEndsTheLinkAtOnce) {
  auto [pa, pb] = BehindTwoRouters(NatBed::Nat::PortRestrictedCone, NatBed::Nat::PortRestrictedCone, 41, 42);
  PeerProcess& a = *pa;
  PeerProcess& b = *pb;
  LinkUp(a, b);
  a.Send("disconnect 42");
  ASSERT_TRUE(b.WaitFor("@link 41 0")) << b.Transcript();
  // Ended by the bye, not by a time-out.
  EXPECT_TRUE(b.Saw("OnConBye,DestUserID = 41.")) << b.Transcript();
  EXPECT_FALSE(b.Saw("Connection activing timeout")) << b.Transcript();
  a.Send("links");
  ASSERT_TRUE(a.WaitFor("@links 0"));
  // The side that sent the bye gets no loss report for its own link.
  EXPECT_FALSE(a.Saw("@link 42 0")) << a.Transcript();
}

TEST_F(NatBedTest, ThreeUsersLinkPairwise) {
  r1 = bed->AddRouter(NatBed::Nat::PortRestrictedCone);
  r2 = bed->AddRouter(NatBed::Nat::PortRestrictedCone);
  auto r3 = bed->AddRouter(NatBed::Nat::PortRestrictedCone);
  PeerProcess& a = LoggedIn(Host(r1), 51);
  PeerProcess& b = LoggedIn(Host(r2), 52);
  PeerProcess& c = LoggedIn(Host(r3), 53);
  LinkUp(a, b);
  LinkUp(b, c);
  LinkUp(c, a);
  PeerProcess* all[] = {&a, &b, &c};
  // There are six directed exchanges, and afterwards each user holds two links.
  for (PeerProcess* x : all) {
    for (PeerProcess* y : all) {
      if (x != y) Exchange(*x, *y);
    }
    x->Send("links");
    EXPECT_TRUE(x->WaitFor("@links 2")) << x->Transcript();
  }
}

TEST_F(NatBedTest, UnderTenPercentLossTheLinkStillComesUpAndDataArrives) {
  bed->AddRandomLoss();
  ASSERT_TRUE(bed->ok()) << bed->Error();
  auto [pa, pb] = BehindTwoRouters(NatBed::Nat::PortRestrictedCone, NatBed::Nat::PortRestrictedCone, 61, 62);
  PeerProcess& a = *pa;
  PeerProcess& b = *pb;
  LinkUp(a, b);
  // Nothing repeats data: some of it may be lost, the rest arrives.
  for (int i = 0; i < 20; ++i) a.Send("send 62 m" + std::to_string(i));
  EXPECT_TRUE(b.WaitFor("@data 61 m")) << b.Transcript();
  for (PeerProcess* p : {&a, &b}) {
    p->Send("links");
    EXPECT_TRUE(p->WaitFor("@links 1")) << p->Transcript();
  }
  // Loss must not have dropped the link at any time, not just at the end.
  EXPECT_FALSE(a.Saw("@link 62 0"));
  EXPECT_FALSE(b.Saw("@link 61 0"));
}

}  // namespace
