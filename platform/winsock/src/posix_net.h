#pragma once
// The Linux side of the Winsock stand-in. Linux's networking headers and the
// Windows ones cannot meet in one source file (both define sockaddr_in,
// in_addr and htons), so the calls into the Linux socket layer live behind
// this neutral interface. Addresses and ports are passed in network order as
// plain integers; failures come back as errno values.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "standin/winsock.h"

namespace standin::winsock::posix {

// A new IPv4 socket of the given kind (datagram or stream); the descriptor,
// or -errno.
int Socket(bool datagram);
void Close(int fd);
// Wakes calls blocked on the descriptor (a socket being closed).
void Shutdown(int fd);

// 0 or errno.
int Bind(int fd, uint32_t ip, uint16_t port);
int LocalAddress(int fd, uint32_t* ip, uint16_t* port);
int SetBufferSize(int fd, bool receive, int bytes);
int GetBufferSize(int fd, bool receive, int* bytes);
int SetNonBlocking(int fd, bool on);
int PendingBytes(int fd, int* bytes);

// Receives one datagram into buf. Returns the datagram's full length (which
// exceeds len when it was cut; the rest is discarded) or -errno.
long ReceiveFrom(int fd, void* buf, size_t len, uint32_t* ip, uint16_t* port);
// Returns the bytes sent or -errno.
long SendTo(int fd, const void* buf, size_t len, uint32_t ip, uint16_t port);

// True when a datagram (or an error) is waiting; never blocks.
bool Readable(int fd);

// The machine's IPv4 interfaces, flags translated to the Windows values.
std::vector<Interface> MachineInterfaces();

// True when the calling thread runs in a named network namespace (one made
// with "ip netns add", held in /run/netns) that is not process 1's; false
// when that cannot be told.
bool InSeparateNetworkNamespace();

}  // namespace standin::winsock::posix
