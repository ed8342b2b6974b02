#pragma once
// CAVEngine: the one object behind both controls. It owns the camera graph
// (its CDSCapture base), the microphone (CAudioCapture) and the speaker
// (CAudioPlayer), the video and voice encoders, the network library's client
// handle, one voice receive channel per remote user heard and one video
// receiver per remote user shown. It runs the two send roads (camera frame
// to video packet, microphone block to voice packet) and takes the other
// users' packets from the network library's callbacks.
//
// Threads:
//   - the user-interface thread: every control operation and the receiver
//     operations;
//   - the camera's streaming thread: OnVideoFrame (the video send road);
//   - the capture worker: EncodeAndSendAudio (the voice send road);
//   - the player worker: MixAudio;
//   - the network library's threads: AudioRecvCallback / VideoRecvCallback,
//     while the library holds its client lock.
//
// Locks, in order: an encoder lock (m_videoEncoderLock or m_audioEncoderLock)
// before m_handleLock; m_handleLock is released before a map lock
// (m_audioMapLock, m_videoMapLock) is taken; no map lock is held while the
// network library is called. The library's threads call in holding their
// own lock and then take a map lock, so they never wait in a cycle with the
// engine. The logger's lock is innermost. The send flags, the capturing flag
// and the notify target are atomics read without a lock.
//
// Lifecycle: four independent activities (logged in, camera, microphone,
// speaker), each started by its start operation, which stops it first.
// ShutdownWork stops all four and removes every video receiver; the
// destructor runs it before any member goes.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

#include "audio_capture.h"
#include "audio_mixer.h"
#include "audio_packet.h"
#include "audio_player.h"
#include "base/worker_thread.h"
#include "divx_encoder.h"
#include "ds_capture.h"
#include "Linkora.h"
#include "video_packet.h"
#include "video_recv_channel.h"

// The notices the engine and the network library post to the AVManager
// control's window (wParam; lParam is 0 or the remote user).
#ifndef AVN_LOGIN_SUCCESS
#define AVN_LOGIN_SUCCESS 1
#define AVN_LOGIN_FAILED 2
#endif
#ifndef AVN_RECV_AUDIO_SUCCESS
#define AVN_RECV_AUDIO_SUCCESS 3
#define AVN_RECV_AUDIO_FAILED 4
#define AVN_RECV_VIDEO_SUCCESS 5
#define AVN_RECV_VIDEO_FAILED 6
#endif

// The capture base's OnData is the voice send road, the player base's the
// mixer: one class each, so that the engine can give the two their own
// names.
class CEngineAudioCapture : public CAudioCapture {
 public:
  void OnData(short* samples, int bytes) final { EncodeAndSendAudio(samples, bytes); }
  virtual void EncodeAndSendAudio(short* samples, int bytes) = 0;
};

class CEngineAudioPlayer : public CAudioPlayer {
 public:
  void OnData(short* samples, int bytes) final { MixAudio(samples, bytes); }
  virtual void MixAudio(short* samples, int bytes) = 0;
};

class CAVEngine : public CDSCapture, public CEngineAudioCapture, public CEngineAudioPlayer {
 public:
  static constexpr int kAudioBlockSize = kAudioBlockBytes;          // 960 bytes, 60 ms
  static constexpr int kMaxAudioFrames = 20;                        // per packet
  static constexpr size_t kVideoPacketBufferSize = 512 * 1024;      // header and one frame
  static constexpr size_t kVideoFrameSlack = 1024;                  // beyond the picture's size
  static constexpr LONG kDefaultFrameRate = 15;
  // The longest video packet the network library sends: 255 fragments of
  // 1400 bytes.
  static constexpr size_t kMaxVideoPacket = 255 * 1400;

  CAVEngine();
  // Stops everything (ShutdownWork) before the members go.
  ~CAVEngine() override;

  // ---- The video send road (camera's streaming thread) -----------------------
  void OnVideoFrame(double sample_time, BYTE* data, long length) override;

  // ---- Control operations (user-interface thread): S_OK or E_FAIL ------------
  virtual HRESULT EnableSendAudio(int flag);
  virtual HRESULT EnableSendVideo(int flag);
  virtual HRESULT StopRecvAudio(DWORD user);
  virtual HRESULT StartRecvAudio(DWORD user);
  virtual HRESULT StopRecvVideo(DWORD user);
  virtual HRESULT StartRecvVideo(DWORD user);
  virtual HRESULT Logout();
  // Logs out first, then opens a network client for the server. The port
  // is the 16 bits the host gave, read unsigned. The login result comes
  // later as notify_message (AVN_LOGIN_SUCCESS / AVN_LOGIN_FAILED) posted to
  // notify_window, where the first-data notices go too.
  virtual HRESULT Login(DWORD room, DWORD desk, DWORD user, const wchar_t* server, short port, HWND notify_window,
                        UINT notify_message);
  virtual HRESULT StopAudioPlayer();
  virtual HRESULT StartAudioPlayer(int device);
  virtual HRESULT StopAudioCapture();
  virtual HRESULT StartAudioCapture(int device);
  virtual HRESULT EnableShowLocalVideo(int flag);
  virtual HRESULT ShowVideoPropertyPage(HWND owner);
  virtual HRESULT SetVideoEncoderParam(int mode, int quality, int bitrate);
  virtual HRESULT StopVideoCapture();
  virtual HRESULT StartVideoCapture(int device, int width, int height, HWND preview);

  // ---- Work as a whole ----------------------------------------------------------
  // Logout, every video receiver removed, camera, microphone and speaker
  // stopped.
  void ShutdownWork();
  // The local preview fills the rectangle; E_FAIL without a preview.
  HRESULT SetPreviewRect(const RECT* rect);

  // ---- Video receivers (user-interface thread) --------------------------------
  // Starts (or restarts) the user's receiver drawing into the window. 1.
  int AttachVideoReceiver(DWORD user, HWND window);
  void RemoveVideoReceiver(DWORD user);
  // Removes the user's receiver only while it draws into that window.
  void DetachVideoReceiver(DWORD user, HWND window);
  void ResizeVideoReceiver(DWORD user, const RECT* rect);
  void SetVideoVisible(DWORD user, int visible);
  void RemoveAllVideoReceivers();
  void RemoveAllAudioChannels();

  // ---- Encoders -----------------------------------------------------------------
  // 1 when the video encoder opened for the camera's format (nothing
  // happens unless the camera runs).
  int OpenVideoEncoder();
  void CloseVideoEncoder();
  // 1 when the voice encoder is ready.
  int OpenAudioEncoder();
  void CloseAudioEncoder();

  // ---- The network library's receive callbacks ----------------------------------
  static void CALLBACK AudioRecvCallback(DWORD user, const BYTE* data, int length, void* engine);
  static void CALLBACK VideoRecvCallback(DWORD user, const BYTE* data, int length, void* engine);
  void OnAudioPacket(DWORD user, const BYTE* data, int length);
  void OnVideoPacket(DWORD user, const BYTE* data, int length);

  // ---- The send roads' own halves -------------------------------------------------
  void EncodeAndSendAudio(short* samples, int bytes) override;
  void MixAudio(short* samples, int bytes) override;

  // ---- For checks ------------------------------------------------------------------
  const EncoderParams& GetEncoderParams() const { return m_params; }
  bool IsLoggedIn();
  bool IsCapturing() const { return m_bCapturing.load() != 0; }
  bool HasAudioChannel(DWORD user);
  bool HasVideoReceiver(DWORD user);

 private:
  struct AlignedFree {
    void operator()(BYTE* p) const { std::free(p); }
  };
  using AlignedBuffer = std::unique_ptr<BYTE, AlignedFree>;
  struct VideoReceiver {
    std::unique_ptr<CVideoRecvChannel> channel;
    HWND window = nullptr;
  };

  // The notify target while logged in.
  void PostNotice(WPARAM code, DWORD user);
  // The handle, read under the handle lock.
  Linkora_Handle CurrentHandle();
  // The video send road's step after encoding: the header counted on and
  // written in front; false when the frame is too long to send.
  bool FrameVideoPacket(const VideoCodecFrame& frame);

  // Guards the handle and every call of the network library.
  CCritSection m_handleLock;
  Linkora_Handle m_hLinkora = nullptr;
  std::atomic<LONG> m_bSendAudio{1};
  std::atomic<LONG> m_bSendVideo{1};
  std::atomic<LONG> m_bCapturing{0};
  short m_mixBuffer[kMixBufferSamples] = {};  // the player worker's

  CCritSection m_videoEncoderLock;  // guards the video encoder and everything below it up to the voice
  CDivxEncoder m_videoEncoder;
  EncoderParams m_params{0, kDefaultFrameRate, kDefaultFrameRate, 80, 80, 100000};
  VideoPacketHeader m_videoHeader{};
  AlignedBuffer m_pVideoPacket;  // kVideoPacketBufferSize while the encoder is open
  AlignedBuffer m_pVideoFrame;   // the picture's size plus kVideoFrameSlack while open
  DWORD m_dwVideoFrameSize = 0;

  CCritSection m_audioEncoderLock;  // guards the voice encoder, header and packet buffer
  iLBC_Enc_Inst_t m_audioEncoder;
  AudioPacketHeader m_audioHeader{};
  std::unique_ptr<BYTE[]> m_pAudioPacket;  // kAudioPacketBufferSize while the microphone runs

  CCritSection m_audioMapLock;  // guards m_audioChannels (and the channels' reads)
  AudioChannelMap m_audioChannels;
  CCritSection m_videoMapLock;  // guards m_videoReceivers
  std::map<DWORD, VideoReceiver> m_videoReceivers;

  std::atomic<HWND> m_hNotifyWnd{nullptr};
  std::atomic<UINT> m_uNotifyMsg{0};

  CAVEngine(const CAVEngine&) = delete;
  CAVEngine& operator=(const CAVEngine&) = delete;
};

// ---- The video send road's rules ------------------------------------------------------
// The encoder id of the engine's video packets.
inline constexpr BYTE kVideoEncoderDivx = 1;
// The bytes of a camera picture: its image size, or, where the header
// leaves that 0, the row padded to 4 bytes times the height (top-down
// pictures have a negative one). 0 for a header no camera gives.
DWORD PictureBytes(const BITMAPINFOHEADER& header);
// Frames per second of a frame time in 100 ns units: 15 when there is
// none, 0 for frames longer than a second.
LONG FrameRate(LONGLONG time_per_frame);
// The header of the first packet after the encoder opens for the format:
// key-frame sequence and frames since key 0, the DivX id (the key-frame
// bit as it was), the picture's width and height (the height's size for a
// top-down picture).
void StartVideoHeader(VideoPacketHeader* header, const BITMAPINFOHEADER& format);

// ---- The process's engine ---------------------------------------------------------
// Every control takes the engine at construction and gives it back at
// destruction. The first taker creates it, the last gives it back after
// ShutdownWork; both happen under one lock, so controls created on two
// threads share one engine.
void AcquireEngine();
void ReleaseEngine();
// The engine; null while no control exists (or when it could not be made).
CAVEngine* GetEngine();
// Controls that hold the engine.
LONG EngineUsers();
