#pragma once
// A recording stand-in of the network library's eight exports, for the
// engine's and the controls' own tests: it keeps every client opened with
// its arguments, every packet written and every receive registration, and
// lets a test hand packets to the registered callbacks as the library's
// threads would (under one lock that every export takes too). It sends
// nothing and never logs in: the login result is what a test posts.
//
// Built as a shared library, so that a Mavrion.dll loaded at run time in a
// test finds its imports here.

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Linkora.h"

namespace fake_linkora {

enum class Medium { Audio, Video };

struct Receiver {
  Linkora_RecvCallback callback = nullptr;
  void* user_data = nullptr;
};

struct Client {
  unsigned room = 0, desk = 0, user = 0;
  bool has_server = false;
  std::string server;
  int port = 0;
  HWND window = nullptr;
  UINT message = 0;
  bool open = true;
  std::vector<std::vector<uint8_t>> audio;  // packets written, in order
  std::vector<std::vector<uint8_t>> video;
  std::map<unsigned, Receiver> audio_receivers;
  std::map<unsigned, Receiver> video_receivers;
};

// Forgets every client (closing none) and every failure.
void Reset();
// The next Linkora_Open returns null (as every one does for a null
// address or port 0).
void FailNextOpen();
// Every client opened since Reset, in order.
std::vector<Client> Clients();
// Clients opened and not yet closed.
int OpenClients();
// The export calls in order: "Open", "Close", "StartRecvAudio 7", ...
// (writes are not listed).
std::vector<std::string> Calls();
// Hands a packet to the callback registered for the user and medium on the
// last open client, as the library's threads do: false when there is none.
bool Deliver(Medium medium, unsigned user, const std::vector<uint8_t>& packet);
// Packets written by the last client, of that medium.
size_t Written(Medium medium);

}  // namespace fake_linkora
