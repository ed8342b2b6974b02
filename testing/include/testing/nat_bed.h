#pragma once
// A NAT test bed of real kernel networking, created by a test and removed
// when the bed object goes (also when the test fails). Nothing of the
// machine's own interfaces, routes or firewall is touched: every interface
// is created inside a network namespace of the bed, and every address comes
// from the documentation ranges.
//
//   "internet" namespace: forwards between the routers; the media server's
//   address 203.0.113.100 sits on its loopback interface. Router i's link to
//   it is 203.0.113.4i/30 (internet .4i+1, router .4i+2).
//   router i: nftables masquerade on its public side (a port-restricted cone
//   NAT, or with fully random ports per destination a symmetric NAT), and,
//   like a home router, `ct state new drop` for traffic arriving there
//   unsolicited. Its LAN is 192.0.2.32(i-1)/27 on a bridge, gateway .1.
//   host: one namespace per host on a router's LAN, addresses from .10 up.
//
// Namespace names carry the process id, so parallel runs never collide; a
// new bed removes those of beds whose process died without removing them. The
// bed needs root, iproute2 and nftables; Missing() says what is missing.
//
// Thread safety: one thread builds and changes the bed; OpenUdpSocket may be
// called from any thread.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hall::testing {

class NatBed {
 public:
  enum class Nat { PortRestrictedCone, Symmetric };

  struct Router {
    int index = 0;
    std::string ns;
    std::string publicIp;
  };
  struct Host {
    std::string ns;
    std::string ip;
  };

  // Why the bed cannot run here (not root, a tool missing); empty when it can.
  static std::string Missing();

  NatBed();
  ~NatBed();
  NatBed(const NatBed&) = delete;
  NatBed& operator=(const NatBed&) = delete;

  // False (with the reason in Error()) when a step of building failed.
  bool ok() const { return m_error.empty(); }
  const std::string& Error() const { return m_error; }

  static constexpr const char* kServerIp = "203.0.113.100";
  const std::string& InternetNs() const { return m_internet; }

  Router AddRouter(Nat nat);
  Host AddHost(const Router& router);

  // Drops everything between the public addresses of two routers.
  void Cut(const Router& a, const Router& b);
  // Drops one in ten datagrams at random on the internet (forwarded, to and
  // from the server).
  void AddRandomLoss();

  // A UDP socket bound inside the namespace (address "0.0.0.0" or one of the
  // bed's, port 0 for a free one); the descriptor, or -1.
  int OpenUdpSocket(const std::string& ns, const std::string& ip, uint16_t port);

  // The command line that runs a program inside a namespace's network (nsenter).
  static std::vector<std::string> ExecCommand(const std::string& ns, const std::vector<std::string>& args);

 private:
  static constexpr const char* kPrefix = "hallnat";
  void RemoveOrphans();
  std::string NewNamespace(const std::string& role);
  bool Run(const std::vector<std::string>& args);
  bool Nft(const std::string& ns, const std::string& script);
  bool Forwarding(const std::string& ns);
  void Fail(const std::string& what);

  const std::string m_prefix;
  std::vector<std::string> m_namespaces;
  std::string m_internet;
  std::vector<Router> m_routers;
  std::vector<int> m_hostsPerRouter;
  std::string m_error;
};

}  // namespace hall::testing
