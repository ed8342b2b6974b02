/*
 * Implements the fake network library's exports over one process-wide State. Each Linkora_* export
 * takes the state's recursive lock, records its name in calls (writes excepted) and acts on the
 * Client its handle points to. The test-side functions read that state back or inject packets. A
 * handle is the address of a heap Client kept in clients, so it stays valid while the vector
 * grows, and only Reset frees it. Closing marks a client not open instead of removing it, and
 * Deliver and Written act on the newest client still open.
 */
#include "fake_linkora.h"

#include <memory>
#include <mutex>

namespace fake_linkora {

namespace {

struct State {
  // Recursive because Deliver holds it while running a receive callback, and a callback that
  // re-enters an export such as Linkora_StopRecvAudio takes it again on the same thread.
  std::recursive_mutex lock;  // the client lock of the library
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<std::string> calls;
  bool fail_next_open = false;
};

State& S() {
  static State* state = new State();  // lives until exit
  return *state;
}

// Matches by address and requires the client to still be open, so a closed handle, an unknown one
// or one freed by Reset yields null and the export does nothing.
Client* Live(Linkora_Handle handle) {
  for (auto& c : S().clients) {
    if (reinterpret_cast<Linkora_Handle>(c.get()) == handle && c->open) return c.get();
  }
  return nullptr;
}

// Scans from the newest client: after opening A, opening B and closing B, this returns A.
Client* LastOpen() {
  for (auto it = S().clients.rbegin(); it != S().clients.rend(); ++it) {
    if ((*it)->open) return it->get();
  }
  return nullptr;
}

void Call(const std::string& what) { S().calls.push_back(what); }

}  // namespace

void Reset() {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  S().clients.clear();
  S().calls.clear();
  S().fail_next_open = false;
}

void FailNextOpen() {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  S().fail_next_open = true;
}

std::vector<Client> Clients() {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  std::vector<Client> out;
  // Copies each client, so the caller's vector does not change with later exports or a Reset.
  for (auto& c : S().clients) out.push_back(*c);
  return out;
}

int OpenClients() {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  int n = 0;
  for (auto& c : S().clients) n += c->open ? 1 : 0;
  return n;
}

std::vector<std::string> Calls() {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  return S().calls;
}

bool Deliver(Medium medium, unsigned user, const std::vector<uint8_t>& packet) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  Client* c = LastOpen();
  if (!c) return false;
  auto& receivers = medium == Medium::Audio ? c->audio_receivers : c->video_receivers;
  auto it = receivers.find(user);
  if (it == receivers.end() || !it->second.callback) return false;
  it->second.callback(user, packet.data(), static_cast<int>(packet.size()), it->second.user_data);
  return true;
}

size_t Written(Medium medium) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  Client* c = LastOpen();
  if (!c) return 0;
  return medium == Medium::Audio ? c->audio.size() : c->video.size();
}

}  // namespace fake_linkora

using fake_linkora::Client;
using fake_linkora::S;

extern "C" {

Linkora_Handle WINAPI Linkora_Open(DWORD roomId, DWORD deskId, DWORD localUserId, const char* serverIp, int serverPort,
                                   HWND notifyWnd, UINT notifyMsg) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  // Recorded before the checks, so a refused open still appears in Calls.
  fake_linkora::Call("Open");
  // The library refuses a missing address or port 0.
  if (S().fail_next_open || !serverIp || serverPort == 0) {
    // Any refused open clears the flag, including one refused for a null address or port 0 while a
    // FailNextOpen was pending.
    S().fail_next_open = false;
    return nullptr;
  }
  auto c = std::make_unique<Client>();
  c->room = roomId;
  c->desk = deskId;
  c->user = localUserId;
  c->has_server = serverIp != nullptr;
  c->server = serverIp ? serverIp : "";
  c->port = serverPort;
  c->window = notifyWnd;
  c->message = notifyMsg;
  S().clients.push_back(std::move(c));
  return reinterpret_cast<Linkora_Handle>(S().clients.back().get());
}

void WINAPI Linkora_Close(Linkora_Handle handle) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  fake_linkora::Call("Close");
  // The client stays in clients with open false, so Clients still lists it; closing the same
  // handle twice records two Close calls but changes nothing more.
  if (Client* c = fake_linkora::Live(handle)) c->open = false;
}

void WINAPI Linkora_WriteAudioData(Linkora_Handle handle, const BYTE* packet, unsigned length) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  // Copies length bytes into a new packet; writes to a closed or unknown handle are dropped and
  // leave no trace in Calls.
  if (Client* c = fake_linkora::Live(handle)) c->audio.emplace_back(packet, packet + length);
}

void WINAPI Linkora_WriteVideoData(Linkora_Handle handle, const BYTE* frame, unsigned length) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  if (Client* c = fake_linkora::Live(handle)) c->video.emplace_back(frame, frame + length);
}

int WINAPI Linkora_StartRecvAudio(Linkora_Handle handle, DWORD user, Linkora_RecvCallback callback,
                                     void* userData) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  fake_linkora::Call("StartRecvAudio " + std::to_string(user));
  Client* c = fake_linkora::Live(handle);
  if (!c) return 0;
  // A second registration for the same user replaces the first callback and its user data.
  c->audio_receivers[user] = {callback, userData};
  return 1;
}

void WINAPI Linkora_StopRecvAudio(Linkora_Handle handle, DWORD user) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  fake_linkora::Call("StopRecvAudio " + std::to_string(user));
  // Erasing a user with no registration changes nothing, but the call is still recorded.
  if (Client* c = fake_linkora::Live(handle)) c->audio_receivers.erase(user);
}

int WINAPI Linkora_StartRecvVideo(Linkora_Handle handle, DWORD user, Linkora_RecvCallback callback,
                                     void* userData) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  fake_linkora::Call("StartRecvVideo " + std::to_string(user));
  Client* c = fake_linkora::Live(handle);
  if (!c) return 0;
  c->video_receivers[user] = {callback, userData};
  return 1;
}

void WINAPI Linkora_StopRecvVideo(Linkora_Handle handle, DWORD user) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  fake_linkora::Call("StopRecvVideo " + std::to_string(user));
  if (Client* c = fake_linkora::Live(handle)) c->video_receivers.erase(user);
}

}  // extern "C"
