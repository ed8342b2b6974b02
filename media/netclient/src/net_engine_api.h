#pragma once
// The network engine as its owner (the media client) sees it: INetEngine,
// made by CreateNetEngine, and IEngineSink, through which the engine reports.
//
// Threads: the owner's callers run the INetEngine operations; the engine
// thread runs OnLoginResult, OnServerMessage and OnConnectUser; each peer
// link's thread runs OnPeerData for its peer. The owner may hold its own
// lock while it calls the engine (the engine's locks come after it) and its
// sink operations may call SendToServer, SendToPeer and the other queries;
// the engine holds none of its own locks while it calls the sink.

#include <cstdint>

#include "wire.h"

class IEngineSink {
 public:
  // 1: the server accepted the login (reported once per login); 0: refused.
  virtual void OnLoginResult(int result) = 0;
  // A datagram of the server that the engine does not handle itself.
  virtual void OnServerMessage(const unsigned char* data, unsigned length) = 0;
  // A peer link to the user came up (1) or went down (0). A link that cannot
  // be made at all is reported down too, so the owner falls back to relay.
  virtual void OnConnectUser(unsigned user, int connected) = 0;
  // The media payload of a CON_DATA from the user's peer link; valid only
  // during the call.
  virtual void OnPeerData(unsigned user, const unsigned char* payload, unsigned length) = 0;
  virtual ~IEngineSink() = default;
};

class INetEngine {
 public:
  virtual ~INetEngine() = default;

  // Binds the server socket (port 0: the first free one from 10000 to 10049)
  // and starts the engine thread and the engine's timers.
  virtual bool Open(IEngineSink* sink, int localPort) = 0;
  // Logs out, stops the engine thread and the timers and closes every link.
  virtual void Close() = 0;
  // Starts logging in (the login repeats until the server answers) and
  // asking for the NAT address; the result comes through the sink.
  virtual bool Login(const char* serverIp, int serverPort, uint32_t room, uint32_t desk, uint32_t user) = 0;
  virtual void Logout() = 0;
  // The engine's own addresses; always 1.
  virtual int GetLocalAddress(PeerAddress* out) = 0;
  // Sends a datagram to the server; fails unless logged in.
  virtual bool SendToServer(const unsigned char* data, int length) = 0;
  // Starts a link to the user unless there is one; fails unless logged in
  // and for the own user.
  virtual bool ConnectPeer(uint32_t user) = 0;
  // Asks the engine thread to drop the user's link; returns at once.
  virtual void DisconnectPeer(uint32_t user) = 0;
  virtual bool IsPeerConnected(uint32_t user) = 0;
  // The user's link's PeerAddress (the own address for the own user).
  virtual bool GetPeerAddress(uint32_t user, PeerAddress* out) = 0;
  // A media payload (1 to 1441 bytes) as CON_DATA over the user's link;
  // fails unless the link is connected.
  virtual bool SendToPeer(uint32_t user, const unsigned char* payload, int length) = 0;
};

// A new engine, or null when out of memory. The owner calls Close, then
// deletes it.
INetEngine* CreateNetEngine();
