#include "standin_state.h"

#include <algorithm>

namespace standin::hall {

namespace detail {

namespace {
const char kDefaultUrlBase[] = "http://127.0.0.1/UserInfo.aspx?UserID=";
}

HallState& State() {
  // Allocated once and never freed, so it stays usable while other static objects are destroyed. A
  // function-local static is initialized only once, even when several threads reach it first.
  static HallState* state = [] {
    auto* s = new HallState;
    s->detailUrlBase = kDefaultUrlBase;
    return s;
  }();
  return *state;
}

std::string WorkingDirectory() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().workingDirectory;
}

void RecordMessageBox(MessageBoxCall call) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().boxes.push_back(std::move(call));
}

void RecordSound(const std::string& path) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().sounds.push_back(path);
}

void PlayIntoSink(SoundClip clip) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().soundOutput.push_back(std::move(clip));
}

std::string DetailUrlBase() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().detailUrlBase;
}

// Every request is recorded in order, redirected or not. After RedirectPort(80, 8080),
// RequestPort(80) records 80 and returns 8080, while RequestPort(81) returns 81.
uint16_t RequestPort(uint16_t requested) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().requestedPorts.push_back(requested);
  auto it = State().portRedirects.find(requested);
  return it == State().portRedirects.end() ? requested : it->second;
}

bool AllowConnect(uint32_t ipv4) {
  std::lock_guard<std::mutex> guard(State().lock);
  if (!State().loopbackOnly || (ipv4 >> 24) == 127) return true;
  ++State().refusedConnects;
  return false;
}

int ReconnectElapse(int normal) {
  std::lock_guard<std::mutex> guard(State().lock);
  // A value of 0 or below means the test set no interval.
  return State().reconnectElapse > 0 ? State().reconnectElapse : normal;
}

void NoteReceiveBuffer(size_t bytes) {
  std::lock_guard<std::mutex> guard(State().lock);
  // Keeps the largest size seen since the last Reset.
  State().receiveBufferPeak = std::max(State().receiveBufferPeak, bytes);
}

void RunSendHook() {
  // The hook is copied under the lock and run after the lock is released, so it may call functions
  // here that take the lock without deadlocking.
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    hook = State().sendHook;
  }
  if (hook) hook();
}

}  // namespace detail

size_t ReceiveBufferPeak() {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  return detail::State().receiveBufferPeak;
}

void SetSendHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  detail::State().sendHook = std::move(hook);
}

void SetReconnectElapse(int ms) {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  detail::State().reconnectElapse = ms;
}

// Restores every field to the value it had when State first created it.
void Reset() {
  auto& s = detail::State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.workingDirectory.clear();
  s.boxes.clear();
  s.sounds.clear();
  s.soundOutput.clear();
  s.detailUrlBase = detail::kDefaultUrlBase;
  s.portRedirects.clear();
  s.requestedPorts.clear();
  s.loopbackOnly = false;
  s.refusedConnects = 0;
  s.reconnectElapse = 0;
  s.receiveBufferPeak = 0;
  s.sendHook = nullptr;
}

void SetWorkingDirectory(const std::string& winPath) {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  detail::State().workingDirectory = winPath;
}

// Returns a copy, so the caller's vector is unaffected by later records or by Reset.
std::vector<MessageBoxCall> MessageBoxes() {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  return detail::State().boxes;
}

void ClearMessageBoxes() {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  detail::State().boxes.clear();
}

std::vector<std::string> PlayedSounds() {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  return detail::State().sounds;
}

std::vector<SoundClip> SoundOutput() {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  return detail::State().soundOutput;
}

void SetDetailUrlBase(const std::string& base) {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  detail::State().detailUrlBase = base;
}

void RedirectPort(uint16_t requested, uint16_t actual) {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  detail::State().portRedirects[requested] = actual;
}

std::vector<uint16_t> RequestedPorts() {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  return detail::State().requestedPorts;
}

void SetLoopbackOnly(bool on) {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  detail::State().loopbackOnly = on;
}

int RefusedConnectAttempts() {
  std::lock_guard<std::mutex> guard(detail::State().lock);
  return detail::State().refusedConnects;
}

}  // namespace standin::hall
