// The engine's two send roads, each run on the thread that produced the
// data with no queue in between: a camera frame is encoded and sent from
// the streaming thread, a microphone block from the capture worker. Their
// encoders and buffers are made once per open, never per packet. The mixer
// on the player worker is the receive road's last step.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "av_engine.h"
#include "base/log_file.h"

namespace {

constexpr size_t kBufferAlignment = 16;
constexpr LONGLONG kUnitsPerSecond = 10000000;  // 100 ns units
// Edges beyond this are no camera picture (and would overflow the sizes).
constexpr int64_t kMaxPictureEdge = 16384;

// A 16-byte aligned buffer of at least `bytes`; null when out of memory.
BYTE* AlignedBytes(size_t bytes) {
  const size_t rounded = (bytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
  return static_cast<BYTE*>(std::aligned_alloc(kBufferAlignment, rounded));
}

}  // namespace

DWORD PictureBytes(const BITMAPINFOHEADER& header) {
  if (header.biSizeImage != 0) return header.biSizeImage;
  const int64_t width = header.biWidth;
  const int64_t height = std::abs(static_cast<int64_t>(header.biHeight));
  if (width <= 0 || width > kMaxPictureEdge || height > kMaxPictureEdge || header.biBitCount > 32) return 0;
  const DWORD stride = (static_cast<DWORD>(width) * header.biBitCount + 31) / 32 * 4;
  return stride * static_cast<DWORD>(height);
}

LONG FrameRate(LONGLONG time_per_frame) {
  if (time_per_frame <= 0) return CAVEngine::kDefaultFrameRate;
  return static_cast<LONG>(kUnitsPerSecond / time_per_frame);
}

void StartVideoHeader(VideoPacketHeader* header, const BITMAPINFOHEADER& format) {
  header->bKeySequence = 0;
  header->bFramesSinceKey = 0;
  header->bFlags = static_cast<BYTE>((header->bFlags & kVideoKeyFrameFlag) | kVideoEncoderDivx);
  header->bReserved = 0;
  header->wWidth = static_cast<WORD>(format.biWidth);
  header->wHeight = static_cast<WORD>(std::abs(static_cast<int64_t>(format.biHeight)));
}

// ---- Video -----------------------------------------------------------------------

int CAVEngine::OpenVideoEncoder() {
  if (!m_bCapturing) return 0;
  CLockGuard guard(&m_videoEncoderLock);
  const VIDEOINFOHEADER& format = GetConnectedFormat();
  m_params.lFrameRate = m_params.lFrameRate2 = FrameRate(format.AvgTimePerFrame);
  if (!m_videoEncoder.Open(&format.bmiHeader, &m_params)) return 0;
  const DWORD picture = PictureBytes(format.bmiHeader);
  m_pVideoPacket.reset(AlignedBytes(kVideoPacketBufferSize));
  m_pVideoFrame.reset(picture ? AlignedBytes(picture + kVideoFrameSlack) : nullptr);
  if (!m_pVideoPacket || !m_pVideoFrame) {
    m_videoEncoder.Close();
    m_pVideoPacket.reset();
    m_pVideoFrame.reset();
    return 0;
  }
  m_dwVideoFrameSize = picture + static_cast<DWORD>(kVideoFrameSlack);
  StartVideoHeader(&m_videoHeader, format.bmiHeader);
  return 1;
}

void CAVEngine::CloseVideoEncoder() {
  CLockGuard guard(&m_videoEncoderLock);
  m_videoEncoder.Close();
  m_pVideoPacket.reset();
  m_pVideoFrame.reset();
  m_dwVideoFrameSize = 0;
}

void CAVEngine::OnVideoFrame(double, BYTE* data, long length) {
  if (!m_bSendVideo || !data || length <= 0) return;
  CLockGuard guard(&m_videoEncoderLock);
  if (!m_pVideoPacket || !m_pVideoFrame || !CurrentHandle()) return;
  if (static_cast<unsigned long>(length) > m_dwVideoFrameSize) return;
  std::memcpy(m_pVideoFrame.get(), data, static_cast<size_t>(length));
  VideoCodecFrame frame{m_pVideoFrame.get(), static_cast<DWORD>(length), m_pVideoPacket.get() + kVideoHeaderBytes,
                        static_cast<DWORD>(kVideoPacketBufferSize - kVideoHeaderBytes), 0};
  if (!m_videoEncoder.Process(&frame) || !FrameVideoPacket(frame)) return;
  CLockGuard handle(&m_handleLock);
  if (m_hLinkora) {
    Linkora_WriteVideoData(m_hLinkora, m_pVideoPacket.get(),
                           frame.dwOutputLength + static_cast<unsigned>(kVideoHeaderBytes));
  }
}

bool CAVEngine::FrameVideoPacket(const VideoCodecFrame& frame) {
  m_videoHeader.NextFrame(frame.bKeyFrame != 0);
  WriteVideoPacketHeader(m_videoHeader, std::span<uint8_t>(m_pVideoPacket.get(), kVideoHeaderBytes));
  // The frame is counted either way: a receiver that misses it waits for
  // the next key frame instead of decoding on a broken reference.
  const size_t packet = frame.dwOutputLength + kVideoHeaderBytes;
  if (frame.dwOutputLength > kVideoPacketBufferSize - kVideoHeaderBytes || packet > kMaxVideoPacket) {
    MAV_LOG("Video frame of %zu bytes is too long to send, dropped.\n", packet);
    return false;
  }
  return true;
}

// ---- Voice -----------------------------------------------------------------------

int CAVEngine::OpenAudioEncoder() {
  CLockGuard guard(&m_audioEncoderLock);
  m_pAudioPacket.reset();
  if (initEncode(&m_audioEncoder, 30) < 0) return 0;  // an encoder without state would send noise
  m_pAudioPacket.reset(new (std::nothrow) BYTE[kAudioPacketBufferSize]);
  if (!m_pAudioPacket) return 0;
  m_audioHeader = AudioPacketHeader{};  // sequence 0, iLBC
  return 1;
}

void CAVEngine::CloseAudioEncoder() {
  CLockGuard guard(&m_audioEncoderLock);
  m_audioEncoder.Clear();
  m_pAudioPacket.reset();
}

void CAVEngine::EncodeAndSendAudio(short* samples, int bytes) {
  if (!m_bSendAudio || !samples) return;
  CLockGuard guard(&m_audioEncoderLock);
  if (!m_pAudioPacket || !CurrentHandle()) return;
  // A packet carries at most 20 frames, which the packet buffer holds.
  bytes = std::min(bytes, kMaxAudioFrames * kAudioFrameSamples * 2);
  const int length = EncodeAudioPacket(&m_audioEncoder, &m_audioHeader, samples, bytes, m_pAudioPacket.get(),
                                       kAudioPacketBufferSize);
  if (length <= 0) return;
  CLockGuard handle(&m_handleLock);
  if (m_hLinkora) Linkora_WriteAudioData(m_hLinkora, m_pAudioPacket.get(), static_cast<unsigned>(length));
}

void CAVEngine::MixAudio(short* samples, int bytes) {
  CLockGuard guard(&m_audioMapLock);
  MixChannels(m_audioChannels, m_mixBuffer, reinterpret_cast<BYTE*>(samples), bytes);
}
