/*
 * Builds a test network out of Linux network namespaces with the ip, nft and nsenter tools. One
 * "internet" namespace holds the server address on its loopback and forwards between links. Router
 * namespaces join it through veth pairs and masquerade, and host namespaces hang off each router's
 * LAN bridge. Every step goes through Run, which stops running commands once ok() is false, while
 * Fail keeps only the first message. Namespace names carry the process id, so RemoveOrphans can
 * delete those of dead processes, and the destructor deletes the bed's own in reverse creation
 * order.
 */
#include "testing/nat_bed.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "testing/spawn.h"

namespace hall::testing {

namespace {

// Tools are looked up at fixed paths, not through PATH. The first executable one wins, and none
// found gives an empty string, which Missing reports.
const char* const kIp[] = {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"};
const char* const kNft[] = {"/usr/sbin/nft", "/sbin/nft", "/usr/bin/nft"};
const char* const kNsenter[] = {"/usr/bin/nsenter", "/bin/nsenter", "/usr/sbin/nsenter"};

std::string Find(const char* const* candidates, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (access(candidates[i], X_OK) == 0) return candidates[i];
  }
  return {};
}
std::string IpTool() { return Find(kIp, std::size(kIp)); }
std::string NsenterTool() { return Find(kNsenter, std::size(kNsenter)); }
std::string NftTool() { return Find(kNft, std::size(kNft)); }

// A prefix and a number: an address of a documentation range, the name of
// a namespace or a link.
std::string Numbered(const char* prefix, int number) { return std::string(prefix) + std::to_string(number); }

// Runs fn on a thread that has joined the namespace; the thread's namespace
// is its own, the rest of the process stays where it is.
bool InNamespace(const std::string& ns, const std::function<void()>& fn) {
  // joined stays false, and fn does not run, when the namespace file cannot be opened or joined.
  bool joined = false;
  std::thread t([&] {
    int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    joined = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    if (joined) fn();
  });
  t.join();
  return joined;
}

}  // namespace

// Returns an empty string when every requirement is met; otherwise it names the first unmet one,
// checked in the order root, ip, nft, nsenter.
std::string NatBed::Missing() {
  if (geteuid() != 0) return "the NAT test bed needs root";
  if (IpTool().empty()) return "the NAT test bed needs iproute2 (ip)";
  if (NftTool().empty()) return "the NAT test bed needs nftables (nft)";
  if (NsenterTool().empty()) return "the NAT test bed needs util-linux (nsenter)";
  return {};
}

// Namespaces left by a bed whose process died before it could remove them.
void NatBed::RemoveOrphans() {
  DIR* dir = opendir("/run/netns");
  if (!dir) return;
  std::vector<std::string> orphans;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.rfind(kPrefix, 0) != 0) continue;
    // strtol stops at the '-' after the pid, so a name of kPrefix followed by "1234-r1" yields
    // 1234.
    const long pid = std::strtol(name.c_str() + std::strlen(kPrefix), nullptr, 10);
    // A namespace counts as orphaned only when kill(pid, 0) reports no such process; any other
    // outcome leaves it alone.
    if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      orphans.push_back(name);
    }
  }
  closedir(dir);
  for (const auto& ns : orphans) RunProgram({IpTool(), "netns", "del", ns});
}

// The server's address goes on the internet namespace's loopback as a /32, so routers reach it
// through their default route. The bed table's three chains accept everything until Cut and
// AddRandomLoss add drop rules to them.
NatBed::NatBed() : m_prefix(kPrefix + std::to_string(getpid()) + "-") {
  RemoveOrphans();
  m_internet = NewNamespace("inet");
  Run(ExecCommand(m_internet, {IpTool(), "addr", "add", std::string(kServerIp) + "/32", "dev", "lo"}));
  Forwarding(m_internet);
  Nft(m_internet,
      "add table inet bed; "
      "add chain inet bed through { type filter hook forward priority 0; policy accept; }; "
      "add chain inet bed inbound { type filter hook input priority 0; policy accept; }; "
      "add chain inet bed outbound { type filter hook output priority 0; policy accept; }");
}

NatBed::~NatBed() {
  // Deleting a namespace takes its interfaces, routes and rules with it.
  for (auto it = m_namespaces.rbegin(); it != m_namespaces.rend(); ++it) {
    RunProgram({IpTool(), "netns", "del", *it});
  }
}

void NatBed::Fail(const std::string& what) {
  if (m_error.empty()) m_error = what;
}

// Once a step has failed, later ones are skipped, so a broken setup yields one message: the
// failing command line followed by its output.
bool NatBed::Run(const std::vector<std::string>& args) {
  if (!ok()) return false;
  std::string out;
  if (RunProgram(args, &out) == 0) return true;
  std::string line;
  for (const auto& a : args) line += a + " ";
  Fail("failed: " + line + out);
  return false;
}

// nsenter joins only the network namespace; "ip netns exec" and "ip -n" also
// remount the root as a slave, which fails where "/" is no mount point of its
// own (inside a chroot).
std::vector<std::string> NatBed::ExecCommand(const std::string& ns, const std::vector<std::string>& args) {
  std::vector<std::string> full = {NsenterTool(), "--net=/run/netns/" + ns};
  full.insert(full.end(), args.begin(), args.end());
  return full;
}

bool NatBed::Nft(const std::string& ns, const std::string& script) {
  return Run(ExecCommand(ns, {NftTool(), script}));
}

bool NatBed::Forwarding(const std::string& ns) {
  bool written = false;
  if (!InNamespace(ns, [&] {
        int fd = open("/proc/sys/net/ipv4/ip_forward", O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        written = write(fd, "1", 1) == 1;
        close(fd);
      }) ||
      !written) {
    Fail("cannot turn forwarding on in " + ns);
    return false;
  }
  return true;
}

std::string NatBed::NewNamespace(const std::string& role) {
  // Only a namespace that was successfully added is recorded, so the destructor deletes nothing
  // the bed did not make.
  const std::string ns = m_prefix + role;
  // A namespace of a crashed earlier run with the same process id.
  if (access(("/run/netns/" + ns).c_str(), F_OK) == 0) RunProgram({IpTool(), "netns", "del", ns});
  if (Run({IpTool(), "netns", "add", ns})) m_namespaces.push_back(ns);
  Run(ExecCommand(ns, {IpTool(), "link", "set", "lo", "up"}));
  return ns;
}

NatBed::Router NatBed::AddRouter(Nat nat) {
  Router r;
  r.index = static_cast<int>(m_routers.size()) + 1;
  r.ns = NewNamespace(Numbered("r", r.index));
  const std::string link = Numbered("r", r.index);
  const std::string inetSide = Numbered("203.0.113.", 4 * r.index + 1);
  r.publicIp = Numbered("203.0.113.", 4 * r.index + 2);
  const std::string gateway = Numbered("192.0.2.", 32 * (r.index - 1) + 1);
  const std::string ip = IpTool();
  // The veth end "rN" stays in the internet namespace; its peer is created directly in the router
  // namespace as "pub".
  Run(ExecCommand(m_internet, {ip, "link", "add", link, "type", "veth", "peer", "name", "pub", "netns", r.ns}));
  Run(ExecCommand(m_internet, {ip, "addr", "add", inetSide + "/30", "dev", link}));
  Run(ExecCommand(m_internet, {ip, "link", "set", link, "up"}));
  Run(ExecCommand(r.ns, {ip, "addr", "add", r.publicIp + "/30", "dev", "pub"}));
  Run(ExecCommand(r.ns, {ip, "link", "set", "pub", "up"}));
  Run(ExecCommand(r.ns, {ip, "route", "add", "default", "via", inetSide}));
  Run(ExecCommand(r.ns, {ip, "link", "add", "lan", "type", "bridge"}));
  Run(ExecCommand(r.ns, {ip, "addr", "add", gateway + "/27", "dev", "lan"}));
  Run(ExecCommand(r.ns, {ip, "link", "set", "lan", "up"}));
  Forwarding(r.ns);
  // For Symmetric, every new flow gets a randomly chosen source port rather than keeping its own
  // where it can.
  const std::string masquerade = nat == Nat::Symmetric ? "masquerade fully-random" : "masquerade";
  // The filter drops anything new that arrives on pub, whether for the router or through it, so
  // only replies to flows that began inside get in.
  Nft(r.ns,
      "add table ip nat; "
      "add chain ip nat natpre { type nat hook prerouting priority -100; }; "
      "add chain ip nat natpost { type nat hook postrouting priority 100; }; "
      "add rule ip nat natpost oifname \"pub\" " + masquerade + "; "
      "add table inet filter; "
      "add chain inet filter inbound { type filter hook input priority 0; }; "
      "add rule inet filter inbound iifname \"pub\" ct state new drop; "
      "add chain inet filter through { type filter hook forward priority 0; }; "
      "add rule inet filter through iifname \"pub\" ct state new drop");
  m_routers.push_back(r);
  m_hostsPerRouter.push_back(0);
  return r;
}

NatBed::Host NatBed::AddHost(const Router& router) {
  Host h;
  const int k = m_hostsPerRouter[router.index - 1]++;
  const int base = 32 * (router.index - 1);
  h.ip = Numbered("192.0.2.", base + 10 + k);
  h.ns = NewNamespace(Numbered("h", router.index) + Numbered("-", k));
  const std::string port = Numbered("h", k);
  const std::string ip = IpTool();
  Run(ExecCommand(router.ns, {ip, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", h.ns}));
  Run(ExecCommand(router.ns, {ip, "link", "set", port, "master", "lan"}));
  Run(ExecCommand(router.ns, {ip, "link", "set", port, "up"}));
  Run(ExecCommand(h.ns, {ip, "addr", "add", h.ip + "/27", "dev", "eth0"}));
  Run(ExecCommand(h.ns, {ip, "link", "set", "eth0", "up"}));
  Run(ExecCommand(h.ns, {ip, "route", "add", "default", "via", Numbered("192.0.2.", base + 1)}));
  return h;
}

void NatBed::Cut(const Router& a, const Router& b) {
  // Drops forwarded traffic between the two routers' public addresses in both directions; their
  // paths to the server stay open.
  Nft(m_internet, "add rule inet bed through ip saddr " + a.publicIp + " ip daddr " + b.publicIp + " drop; " +
                      "add rule inet bed through ip saddr " + b.publicIp + " ip daddr " + a.publicIp + " drop");
}

void NatBed::AddRandomLoss() {
  // numgen random mod 10 equal to 0 drops about one packet in ten, independently at each hook:
  // traffic forwarded between routers, and traffic arriving for or leaving from the server's
  // address.
  Nft(m_internet,
      "add rule inet bed through numgen random mod 10 0 drop; "
      "add rule inet bed inbound numgen random mod 10 0 drop; "
      "add rule inet bed outbound numgen random mod 10 0 drop");
}

int NatBed::OpenUdpSocket(const std::string& ns, const std::string& ip, uint16_t port) {
  int result = -1;
  // The socket is made on a thread inside ns and keeps that namespace after the thread ends. The
  // result is -1 when joining, creating or binding fails.
  InNamespace(ns, [&] {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(ip.c_str());
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      result = fd;
    } else if (fd >= 0) {
      close(fd);
    }
  });
  return result;
}

}  // namespace hall::testing
