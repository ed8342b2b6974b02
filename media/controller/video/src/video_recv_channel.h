#pragma once
// CVideoRecvChannel: one remote user's video, shown in a RemoteVideo
// control's window. Received packets queue in the channel (a pool of 3
// buffers); its own worker takes them, follows the stream's format from the
// packet headers, decodes with a CDivxDecoder straight into the display's
// pixel format and draws with a CVideoRender.
//
// Threads: PushFrame runs on the network threads (under the engine's video
// map lock); the worker owns the decoder, the renderer and the frame buffer
// while it runs; StartReceiver, StopReceiver, SetClientRect and SetVisible
// come from the user-interface thread. The window, the client rectangle and
// the visible flag are guarded by m_stateLock, which is held only to copy
// them (the renderer's rectangle lock nests inside it).
//
// Lifecycle: constructed; started (worker waiting); stopped (worker ended,
// decoder closed, renderer released); deleted, which stops it first.

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "base/worker_thread.h"
#include "buffer_pool.h"
#include "divx_decoder.h"
#include "video_packet.h"
#include "video_render.h"

class CVideoRecvChannel : public CBufferPool {
 public:
  CVideoRecvChannel();
  // Stops the receiver first, so its worker never outlives the channel.
  ~CVideoRecvChannel() override;

  // Starts the worker for the window (stopping a running one first).
  void StartReceiver(HWND hwnd);
  // Ends the worker and gives back the decoder, the renderer and the frame
  // buffer. Packets still queued stay for the next start.
  void StopReceiver();
  // The window area frames are drawn to, in client coordinates.
  void SetClientRect(const RECT* rect);
  // Frames are drawn only while visible (they are decoded either way).
  void SetVisible(int visible);
  // Queues a copy of one packet; when the queue is full a third of it (at
  // least the oldest packet) makes room first.
  void PushFrame(const BYTE* data, DWORD length);
  // A packet was queued since the last stop.
  int IsReceived() const { return m_bReceived.load() ? 1 : 0; }
  // The worker's thread id, 0 while stopped.
  DWORD GetWorkerThreadId() { return m_worker.GetThreadId(); }

 private:
  // Lets a test or fuzz target run packets through HandlePacket on its own
  // thread, without the worker.
  friend struct VideoRecvChannelTestAccess;

  class Worker : public CWorkerThread {
   public:
    explicit Worker(CVideoRecvChannel* owner) : CWorkerThread(nullptr, 0), m_pOwner(owner) {}
    DWORD Run() override { return m_pOwner->Run(); }

   private:
    CVideoRecvChannel* m_pOwner;
  };
  struct AlignedFree {
    void operator()(BYTE* p) const { std::free(p); }
  };

  DWORD Run();
  void HandlePacket(const BYTE* data, DWORD length);
  // A key frame of a new size: the renderer set up anew for it.
  void ResetRenderer(const VideoPacketHeader& header);
  // A key frame of a new size or encoder: the decoder reopened for the
  // renderer's output format, with a frame buffer of its picture size.
  void ResetDecoder(const VideoPacketHeader& header);
  void Decode(const VideoPacketHeader& header, const BYTE* data, DWORD length);
  bool Follows(const VideoPacketHeader& header) const;

  Worker m_worker;
  CCritSection m_stateLock;
  int m_bVisible = 1;                                 // guarded by m_stateLock
  HWND m_hWnd = nullptr;                              // guarded by m_stateLock
  RECT m_rcClient{};                                  // guarded by m_stateLock
  CVideoRender m_render;                              // the worker's while it runs
  CDivxDecoder m_decoder;                             // the worker's while it runs
  std::unique_ptr<BYTE, AlignedFree> m_pFrameBuffer;  // the worker's while it runs
  DWORD m_dwFrameBytes = 0;
  VIDEOINFO m_outputFormat{};
  VideoPacketHeader m_lastHeader{};
  std::atomic<bool> m_bReceived{false};

  CVideoRecvChannel(const CVideoRecvChannel&) = delete;
  CVideoRecvChannel& operator=(const CVideoRecvChannel&) = delete;
};
