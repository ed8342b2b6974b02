// The engine's control operations: login and logout, receiving audio and
// video, the microphone, speaker and camera activities, and the video
// receivers.

#include "av_engine.h"

#include <new>
#include <optional>
#include <string>

#include "base/log_file.h"

namespace {

// The server address in the ANSI code page; nothing for a null address.
std::optional<std::string> AnsiText(const wchar_t* text) {
  // A null address is logged as "(null)" and passed to Linkora_Open as null.
  if (!text) return std::nullopt;
  // The length of -1 makes the count include the terminator. A failed conversion gives an empty
  // string, not nullopt.
  int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
  // Drops the terminator counted in size.
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

}  // namespace

CAVEngine::CAVEngine() = default;

CAVEngine::~CAVEngine() {
  // The workers, the streaming thread and the network library call into
  // this object: all of them stop before any member goes.
  ShutdownWork();
}

void CAVEngine::ShutdownWork() {
  // The network client closes first, which also drops the audio channels. Receivers, camera,
  // microphone and speaker follow.
  Logout();
  RemoveAllVideoReceivers();
  StopVideoCapture();
  StopAudioCapture();
  StopAudioPlayer();
}

// ---- Sending switches ----------------------------------------------------------

HRESULT CAVEngine::EnableSendAudio(int flag) {
  MAV_LOG("Enable send audio %u.\n", static_cast<unsigned>(flag));
  // An atomic store, so the send roads read the flag without a lock.
  m_bSendAudio = flag;
  return S_OK;
}

HRESULT CAVEngine::EnableSendVideo(int flag) {
  m_bSendVideo = flag;
  MAV_LOG("Enable send video %u.\n", static_cast<unsigned>(flag));
  return S_OK;
}

// ---- Login ------------------------------------------------------------------------

HRESULT CAVEngine::Login(DWORD room, DWORD desk, DWORD user, const wchar_t* server, short port, HWND notify_window,
                         UINT notify_message) {
  // Any previous client and its audio channels go before the new one opens.
  Logout();
  // The target is set before the client opens, so first-data notices from the new session go to
  // this window.
  m_hNotifyWnd = notify_window;
  m_uNotifyMsg = notify_message;
  // A port above 32767 comes in as a negative short: it is the same 16 bits.
  const int server_port = static_cast<USHORT>(port);
  const std::optional<std::string> address = AnsiText(server);
  MAV_LOG("Login Server,RoomID = %d,DeskID = %d,UserID = %d,ServerIP = %s,ServerPort = %d.\n",
          static_cast<int>(room), static_cast<int>(desk), static_cast<int>(user),
          address ? address->c_str() : "(null)", server_port);
  // The open runs under the handle lock, like every other network library call.
  CLockGuard guard(&m_handleLock);
  m_hLinkora = Linkora_Open(room, desk, user, address ? address->c_str() : nullptr, server_port, notify_window,
                            notify_message);
  // S_OK only means the client opened; the login result is posted to the window later.
  return m_hLinkora ? S_OK : E_FAIL;
}

HRESULT CAVEngine::Logout() {
  MAV_LOG("Start to Logout server.\n");
  // The channels go first, under the map lock alone, so no map lock is held while the library
  // closes the client.
  RemoveAllAudioChannels();
  {
    CLockGuard guard(&m_handleLock);
    // The null check lets Logout run again safely after an earlier one, as the destructor and
    // Login both call it unconditionally.
    if (m_hLinkora) Linkora_Close(m_hLinkora);
    m_hLinkora = nullptr;
  }
  MAV_LOG("Logout server success.\n");
  return S_OK;
}

Linkora_Handle CAVEngine::CurrentHandle() {
  CLockGuard guard(&m_handleLock);
  return m_hLinkora;
}

bool CAVEngine::IsLoggedIn() { return CurrentHandle() != nullptr; }

// ---- Receiving ----------------------------------------------------------------------

HRESULT CAVEngine::StartRecvAudio(DWORD user) {
  {
    CLockGuard guard(&m_handleLock);
    if (!m_hLinkora) return E_FAIL;
    MAV_LOG("Start to recv audio %u.\n", static_cast<unsigned>(user));
    // The engine is the callback's context, and AudioRecvCallback routes each packet to
    // OnAudioPacket.
    if (!Linkora_StartRecvAudio(m_hLinkora, user, &CAVEngine::AudioRecvCallback, this)) return E_FAIL;
  }
  CLockGuard guard(&m_audioMapLock);
  // A second start for the same user repeats the library call but keeps the existing channel.
  if (m_audioChannels.count(user)) return S_OK;
  std::unique_ptr<CAudioRecvChannel> channel(new (std::nothrow) CAudioRecvChannel);
  // Without a channel, OnAudioPacket drops every packet from this user.
  if (!channel) return S_OK;  // the user goes without a channel
  channel->StartChannel(user);
  m_audioChannels.emplace(user, std::move(channel));
  return S_OK;
}

HRESULT CAVEngine::StopRecvAudio(DWORD user) {
  {
    CLockGuard guard(&m_handleLock);
    if (!m_hLinkora) return E_FAIL;
    // The channel is removed whatever the library does with the stop.
    Linkora_StopRecvAudio(m_hLinkora, user);
  }
  CLockGuard guard(&m_audioMapLock);
  auto it = m_audioChannels.find(user);
  if (it != m_audioChannels.end()) {
    // Each channel is reset before it leaves the map, here and in RemoveAllAudioChannels.
    it->second->Reset();
    m_audioChannels.erase(it);
  }
  return S_OK;
}

HRESULT CAVEngine::StartRecvVideo(DWORD user) {
  CLockGuard guard(&m_handleLock);
  if (!m_hLinkora) return E_FAIL;
  MAV_LOG("Start to recv video %u.\n", static_cast<unsigned>(user));
  return Linkora_StartRecvVideo(m_hLinkora, user, &CAVEngine::VideoRecvCallback, this) ? S_OK : E_FAIL;
}

HRESULT CAVEngine::StopRecvVideo(DWORD user) {
  CLockGuard guard(&m_handleLock);
  if (!m_hLinkora) return E_FAIL;
  MAV_LOG("Stop to recv video %u.\n", static_cast<unsigned>(user));
  Linkora_StopRecvVideo(m_hLinkora, user);
  return S_OK;
}

void CALLBACK CAVEngine::AudioRecvCallback(DWORD user, const BYTE* data, int length, void* engine) {
  // A null context drops the packet.
  if (engine) static_cast<CAVEngine*>(engine)->OnAudioPacket(user, data, length);
}

void CALLBACK CAVEngine::VideoRecvCallback(DWORD user, const BYTE* data, int length, void* engine) {
  if (engine) static_cast<CAVEngine*>(engine)->OnVideoPacket(user, data, length);
}

void CAVEngine::OnAudioPacket(DWORD user, const BYTE* data, int length) {
  // Empty or negative lengths are dropped before any lock is taken.
  if (!data || length <= 0) return;
  CLockGuard guard(&m_audioMapLock);
  auto it = m_audioChannels.find(user);
  if (it == m_audioChannels.end()) return;
  // While the channel reports nothing received, the success notice is posted before the packet is
  // pushed.
  if (!it->second->IsReceived()) {
    MAV_LOG("Recv %d Audio Data Success.", static_cast<int>(user));
    PostNotice(AVN_RECV_AUDIO_SUCCESS, user);
  }
  it->second->PushPacket(data, length);
}

void CAVEngine::OnVideoPacket(DWORD user, const BYTE* data, int length) {
  if (!data || length <= 0) return;
  CLockGuard guard(&m_videoMapLock);
  auto it = m_videoReceivers.find(user);
  if (it == m_videoReceivers.end()) return;
  if (!it->second.channel->IsReceived()) {
    MAV_LOG("Recv %d Video Data Success.", static_cast<int>(user));
    PostNotice(AVN_RECV_VIDEO_SUCCESS, user);
  }
  // length was checked to be positive, so the DWORD cast keeps its value.
  it->second.channel->PushFrame(data, static_cast<DWORD>(length));
}

void CAVEngine::PostNotice(WPARAM code, DWORD user) {
  // Without a window a post would go to the network thread's own queue.
  if (HWND window = m_hNotifyWnd.load()) PostMessageA(window, m_uNotifyMsg.load(), code, static_cast<LPARAM>(user));
}

bool CAVEngine::HasAudioChannel(DWORD user) {
  CLockGuard guard(&m_audioMapLock);
  return m_audioChannels.count(user) != 0;
}

void CAVEngine::RemoveAllAudioChannels() {
  CLockGuard guard(&m_audioMapLock);
  for (auto& [user, channel] : m_audioChannels) channel->Reset();
  m_audioChannels.clear();
}

// ---- Video receivers ----------------------------------------------------------------

int CAVEngine::AttachVideoReceiver(DWORD user, HWND window) {
  CLockGuard guard(&m_videoMapLock);
  auto it = m_videoReceivers.find(user);
  // A new user gets a channel. An existing receiver is stopped and then restarted on the new
  // window.
  if (it == m_videoReceivers.end()) {
    std::unique_ptr<CVideoRecvChannel> channel(new (std::nothrow) CVideoRecvChannel);
    // A failed allocation returns 0.
    if (!channel) return 0;
    it = m_videoReceivers.emplace(user, VideoReceiver{std::move(channel), nullptr}).first;
  } else {
    it->second.channel->StopReceiver();
  }
  it->second.window = window;
  it->second.channel->StartReceiver(window);
  return 1;
}

// A null window removes the receiver whatever window it draws into.
void CAVEngine::RemoveVideoReceiver(DWORD user) { DetachVideoReceiver(user, nullptr); }

void CAVEngine::DetachVideoReceiver(DWORD user, HWND window) {
  CLockGuard guard(&m_videoMapLock);
  auto it = m_videoReceivers.find(user);
  // A mismatched window leaves the receiver alone, so closing an old window cannot remove a
  // receiver since attached elsewhere.
  if (it == m_videoReceivers.end() || (window && it->second.window != window)) return;
  it->second.channel->StopReceiver();
  m_videoReceivers.erase(it);
}

void CAVEngine::ResizeVideoReceiver(DWORD user, const RECT* rect) {
  CLockGuard guard(&m_videoMapLock);
  auto it = m_videoReceivers.find(user);
  if (it != m_videoReceivers.end()) it->second.channel->SetClientRect(rect);
}

void CAVEngine::SetVideoVisible(DWORD user, int visible) {
  CLockGuard guard(&m_videoMapLock);
  auto it = m_videoReceivers.find(user);
  if (it == m_videoReceivers.end()) return;
  it->second.channel->SetVisible(visible);
  MAV_LOG("Enable video render,userid = %u,enable = %d.\n", static_cast<unsigned>(user), visible);
}

void CAVEngine::RemoveAllVideoReceivers() {
  CLockGuard guard(&m_videoMapLock);
  for (auto& [user, receiver] : m_videoReceivers) receiver.channel->StopReceiver();
  m_videoReceivers.clear();
}

bool CAVEngine::HasVideoReceiver(DWORD user) {
  CLockGuard guard(&m_videoMapLock);
  return m_videoReceivers.count(user) != 0;
}

// ---- Microphone and speaker -----------------------------------------------------------

HRESULT CAVEngine::StartAudioCapture(int device) {
  // A restart stops the running capture and closes its encoder first.
  StopAudioCapture();
  const WAVEFORMATEX format = VoiceFormat();
  // The encoder is ready before the first block can come back.
  const int encoder = OpenAudioEncoder();
  const int capture = StartCapture(static_cast<UINT>(device), &format, kAudioBlockSize);
  // Both the capture and the encoder must succeed for S_OK.
  return capture && encoder ? S_OK : E_FAIL;
}

HRESULT CAVEngine::StopAudioCapture() {
  StopCapture();
  CloseAudioEncoder();
  return S_OK;
}

HRESULT CAVEngine::StartAudioPlayer(int device) {
  StopAudioPlayer();
  const WAVEFORMATEX format = VoiceFormat();
  // The speaker uses the same voice format and block size as the microphone.
  return Start(static_cast<UINT>(device), &format, kAudioBlockSize) ? S_OK : E_FAIL;
}

HRESULT CAVEngine::StopAudioPlayer() {
  Stop();
  return S_OK;
}

// ---- Camera ----------------------------------------------------------------------------

HRESULT CAVEngine::StartVideoCapture(int device, int width, int height, HWND preview) {
  // Stopping first also closes any open encoder and clears the capturing flag.
  StopVideoCapture();
  if (!StartGraph(device, width, height, preview)) return E_FAIL;
  // The flag is set before the encoder opens, as OpenVideoEncoder does nothing unless the camera
  // runs.
  m_bCapturing = 1;
  CloseVideoEncoder();
  return OpenVideoEncoder() ? S_OK : E_FAIL;
}

HRESULT CAVEngine::StopVideoCapture() {
  StopGraph();
  CloseVideoEncoder();
  m_bCapturing = 0;
  return S_OK;
}

HRESULT CAVEngine::SetVideoEncoderParam(int mode, int quality, int bitrate) {
  {
    // The parameters are written under the encoder's own lock, so an encoder opening now never
    // reads half of them.
    CLockGuard guard(&m_videoEncoderLock);
    m_params.lEncoderMode = mode;
    m_params.lQuality = quality;
    m_params.lBitrate = bitrate;
  }
  MAV_LOG("Set Video Encoder Param,EncodeMode = %d,Quality = %d,Bitrate = %d.\n", mode, quality, bitrate);
  // Without the camera the parameters are only stored, and the next StartVideoCapture opens the
  // encoder with them.
  if (!m_bCapturing) return S_OK;
  // A running camera gets its encoder reopened with the new parameters at once.
  CloseVideoEncoder();
  return OpenVideoEncoder() ? S_OK : E_FAIL;
}

HRESULT CAVEngine::ShowVideoPropertyPage(HWND owner) {
  CDSCapture::ShowVideoPropertyPage(owner);
  return S_OK;
}

HRESULT CAVEngine::EnableShowLocalVideo(int flag) {
  CDSCapture::EnableShowLocalVideo(flag);
  return S_OK;
}

HRESULT CAVEngine::SetPreviewRect(const RECT* rect) { return CDSCapture::SetPreviewRect(rect); }
