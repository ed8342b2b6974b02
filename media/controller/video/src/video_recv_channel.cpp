/*
 * Receives a remote user's video: PushFrame copies each packet into one of three pooled buffers
 * and queues it, and a worker thread takes them in order, checks each header, decodes into a
 * 16-byte-aligned frame buffer and draws it. A new picture size or encoder is taken only on a key
 * frame. The worker shares window, rectangle and visibility with callers under the state lock.
 */
#include "video_recv_channel.h"

#include <cstring>

#include "base/log_file.h"
#include "divx.h"

namespace {

constexpr uint32_t kQueuedPackets = 3;
constexpr size_t kFrameAlignment = 16;

bool SizeAccepted(const VideoPacketHeader& h) {
  return h.wWidth >= 1 && h.wWidth <= DIVX_MAX_EDGE && h.wHeight >= 1 && h.wHeight <= DIVX_MAX_EDGE;
}

}  // namespace

CVideoRecvChannel::CVideoRecvChannel() : CBufferPool(kQueuedPackets, 0), m_worker(this) {}

CVideoRecvChannel::~CVideoRecvChannel() { StopReceiver(); }

void CVideoRecvChannel::StartReceiver(HWND hwnd) {
  // A second start first stops the running worker, which also closes the decoder and renderer.
  if (m_worker.IsRunning()) StopReceiver();
  {
    CLockGuard guard(&m_stateLock);
    m_hWnd = hwnd;
    m_rcClient = RECT{};
    if (hwnd) GetClientRect(hwnd, &m_rcClient);
  }
  // Cleared before the thread starts, or after a previous stop its first wait would fail at once.
  ClearAbort();
  m_worker.StartThread(nullptr);
}

void CVideoRecvChannel::StopReceiver() {
  SetAbort();  // the worker's wait fails and it ends
  m_worker.WaitForExit();
  m_decoder.Close();
  m_render.Release();
  m_pFrameBuffer.reset();
  m_dwFrameBytes = 0;
  m_lastHeader = VideoPacketHeader{};
  m_bReceived = false;
}

void CVideoRecvChannel::SetClientRect(const RECT* rect) {
  if (!rect) return;
  CLockGuard guard(&m_stateLock);
  m_rcClient = *rect;
  m_render.SetDestRect(rect);
}

void CVideoRecvChannel::SetVisible(int visible) {
  CLockGuard guard(&m_stateLock);
  m_bVisible = visible;
}

void CVideoRecvChannel::PushFrame(const BYTE* data, DWORD length) {
  if (!data || length == 0) return;
  m_bReceived = true;
  CPoolBuffer* buffer = GetFreeBuffer(0);
  if (!buffer) {
    // With 3 packets queued this recycles 1; with 1 or 2 the count is 0 and every queued packet is
    // dropped.
    Recycle(GetFilledCount() / 3, 0);  // 0 recycles every queued packet
    buffer = GetFreeBuffer(0);
  }
  if (!buffer) return;
  if (!buffer->CopyFrom(data, length)) {
    PutFreeBuffer(buffer);
    return;
  }
  PutFilledBuffer(buffer);
}

DWORD CVideoRecvChannel::Run() {
  while (CPoolBuffer* buffer = GetFilledBuffer(INFINITE)) {
    HandlePacket(buffer->GetData(), buffer->GetLength());
    PutFreeBuffer(buffer);
  }
  return 0;
}

void CVideoRecvChannel::HandlePacket(const BYTE* data, DWORD length) {
  VideoPacketHeader header;
  // Strictly longer than the header, so a packet with no frame data is dropped.
  if (length <= kVideoHeaderBytes || !ReadVideoPacketHeader({data, length}, &header)) return;
  if (!SizeAccepted(header)) return;
  bool new_size = header.wWidth != m_lastHeader.wWidth || header.wHeight != m_lastHeader.wHeight;
  bool new_encoder = header.EncoderId() != m_lastHeader.EncoderId();
  // After a stop the last width is 0, so the first packet always counts as a new size and must be
  // a key frame.
  if ((new_size || new_encoder) && !header.IsKeyFrame()) return;
  // Renderer before decoder: the decoder opens with the renderer's output format.
  if (new_size) ResetRenderer(header);
  if (new_size || new_encoder) ResetDecoder(header);
  if (!header.IsKeyFrame() && !Follows(header)) return;
  Decode(header, data + kVideoHeaderBytes, length - static_cast<DWORD>(kVideoHeaderBytes));
}

// The next frame of the current key frame's sequence; the frame after 255
// since a key frame never qualifies.
bool CVideoRecvChannel::Follows(const VideoPacketHeader& header) const {
  return header.bKeySequence == m_lastHeader.bKeySequence &&
         static_cast<int>(header.bFramesSinceKey) == static_cast<int>(m_lastHeader.bFramesSinceKey) + 1;
}

void CVideoRecvChannel::ResetRenderer(const VideoPacketHeader& header) {
  HWND hwnd;
  {
    CLockGuard guard(&m_stateLock);
    hwnd = m_hWnd;
  }
  m_render.Release();
  m_render.Create(hwnd, header.wWidth, header.wHeight);
  // Under the state lock, so a rectangle set meanwhile is not lost.
  CLockGuard guard(&m_stateLock);
  m_render.SetDestRect(&m_rcClient);
}

void CVideoRecvChannel::ResetDecoder(const VideoPacketHeader& header) {
  MAV_LOG("Remote Video Format,EncoderID = %d,Width = %d,Height = %d.\n", header.EncoderId(), header.wWidth,
          header.wHeight);
  m_decoder.Close();
  m_render.GetOutputFormat(&m_outputFormat);
  m_decoder.Open(&m_outputFormat.bmiHeader, nullptr);
  m_pFrameBuffer.reset();
  m_dwFrameBytes = 0;
  DWORD bytes = m_outputFormat.bmiHeader.biSizeImage;
  // aligned_alloc needs a size that is a multiple of the alignment: 1000 bytes round up to 1008.
  size_t rounded = (static_cast<size_t>(bytes) + kFrameAlignment - 1) / kFrameAlignment * kFrameAlignment;
  // No image size leaves no frame buffer, and Decode then drops every frame until the next reset.
  if (bytes == 0) return;
  m_pFrameBuffer.reset(static_cast<BYTE*>(std::aligned_alloc(kFrameAlignment, rounded)));
  if (m_pFrameBuffer) m_dwFrameBytes = bytes;
}

// A frame that fails to decode leaves the last header as it was: the frames
// after it refer to a picture the decoder never had, so they wait for the
// next key frame.
void CVideoRecvChannel::Decode(const VideoPacketHeader& header, const BYTE* data, DWORD length) {
  if (!m_pFrameBuffer) return;
  VideoCodecFrame frame{data, length, m_pFrameBuffer.get(), m_dwFrameBytes, 0};
  // A short output counts as a failure too, so only a whole frame is drawn.
  if (!m_decoder.Process(&frame) || frame.dwOutputLength != m_dwFrameBytes) return;
  m_lastHeader = header;
  int visible;
  {
    CLockGuard guard(&m_stateLock);
    visible = m_bVisible;
  }
  if (visible) m_render.Draw(m_pFrameBuffer.get());
}
