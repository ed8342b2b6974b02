#pragma once
// Test control of the Windows Sockets stand-in (namespace standin::winsock).
// Production code never calls this.

#include <cstdint>
#include <string>
#include <vector>

namespace standin::winsock {

// One entry of the interface list that SIO_GET_INTERFACE_LIST answers.
// Addresses are in network order (as held in a socket address); flags are
// the Windows IFF_ values (up 0x1, broadcast 0x2, loopback 0x4,
// point-to-point 0x8, multicast 0x10).
struct Interface {
  uint32_t address = 0;
  uint32_t netmask = 0;
  uint32_t broadcast = 0;
  uint32_t flags = 0;
};

// The interface list: a list a test injects, or the machine's own.
void SetInterfaceList(std::vector<Interface> list);
void UseMachineInterfaces();
// The one loopback entry (127.0.0.1/8, up, loopback).
std::vector<Interface> LoopbackInterfaceList();

// WSAStartup calls not yet balanced by WSACleanup.
int StartupCount();
// Sockets open now (created and not closed).
size_t OpenSocketCount();

// Whether every datagram that has arrived has been read and handled: none
// waits in any open socket, and every thread that has received
// from one is blocked in a wait of the stand-in (or has ended) and stayed
// in that wait while the sockets were looked at. After a send on loopback
// (which puts the datagram in the receiving socket before it returns) a
// test waits for this, with a bound, to know the receivers are done with
// it. A reader that is held up anywhere else (a lock, a blocking receive)
// counts as busy.
bool DatagramsSettled();

// Confines sends to 127.0.0.0/8: a send to any other address is not sent
// (sendto reports it sent) and is counted. Every test binary turns this on.
void RestrictSendsToLoopback(bool on);
uint64_t BlockedSendCount();

// An IPv4 network: address in network order and prefix length.
struct Network {
  uint32_t address = 0;
  int prefix = 32;
};
// Lets restricted sends also reach these networks, only while the process
// runs in a network namespace of its own (the NAT test bed, whose helper
// programs run inside the namespaces it creates). Returns false and allows
// nothing when the calling thread shares the machine's network namespace.
// ResetWinsock forgets them.
bool AllowNetworksInsideNamespace(std::vector<Network> networks);
// "a.b.c.d:port" of the last blocked send; empty when there was none.
std::string LastBlockedDestination();

// Start of a test: blocked sends forgotten; the interface list back to its
// default (loopback only while sends are restricted, else the machine's).
void ResetWinsock();

}  // namespace standin::winsock
