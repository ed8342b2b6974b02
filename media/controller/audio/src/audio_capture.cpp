/*
 * Records through waveIn with a function callback. The device fills three rotating buffers. The
 * callback thread copies each returned buffer into a pool of five and queues it again at once. A
 * high-priority worker takes filled pool blocks and passes them to OnData. StopCapture and OnBlock
 * coordinate through two manual-reset events: the stop event tells the callback not to requeue,
 * and the idle event shows that the callback has seen the stop.
 */
#include "audio_capture.h"

#include <algorithm>
#include <cstdint>

#include "base/log_file.h"

CAudioCapture::CAudioCapture() : CWorkerThread(nullptr, 0) {
  // Manual-reset and initially clear: once StopCapture sets it, it stays set for every block the
  // device returns until the next start clears it.
  m_hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Starts set, so a StopCapture with no capture running finds the callback idle and does not
  // wait.
  m_hIdleEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
}

CAudioCapture::~CAudioCapture() {
  // A capture still running would call into this object from two threads.
  if (m_hWaveIn || m_pPool || IsRunning()) StopCapture();
  CloseHandle(m_hStopEvent);
  CloseHandle(m_hIdleEvent);
}

int CAudioCapture::StartCapture(UINT deviceId, const WAVEFORMATEX* format, int bufferSize) {
  MAV_LOG("Start audio capture,id = %d.\n", static_cast<int>(deviceId));
  if (!format || bufferSize <= 0) {
    MAV_LOG("<CAudioCapture::StartCapture>,param error,lpWfx = %d,nBuffSize = %d\n",
              static_cast<int>(reinterpret_cast<intptr_t>(format)), bufferSize);
    return 0;
  }
  m_nBufferSize = bufferSize;
  // Kept for BlockMilliseconds, which sizes the stop wait.
  m_dwBytesPerSecond = format->nAvgBytesPerSec;
  if (waveInOpen(&m_hWaveIn, deviceId, format, reinterpret_cast<DWORD_PTR>(&CAudioCapture::WaveInProc),
                 reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    m_hWaveIn = nullptr;
    MAV_LOG("<CAudioCapture::StartCapture>,waveInOpen failed,uiID = %d,nBufferSize = %d\n",
              static_cast<int>(deviceId), bufferSize);
    return 0;
  }
  if (!PrepareHeader()) {
    MAV_LOG("<CAudioCapture::StartCapture>,PrepareHeader failed,uiID = %d,nBufferSize = %d\n",
              static_cast<int>(deviceId), bufferSize);
    return 0;
  }
  // The pool exists and the stop request is clear before the first block
  // can come back, so the callback never sees either change under it.
  m_pPool.reset(new (std::nothrow) CBufferPool(kPoolBuffers, static_cast<uint32_t>(bufferSize)));
  if (!m_pPool) {
    MAV_LOG("<CAudioCapture::StartCapture>,new CBufferPool failed,m_nBufferSize = %d\n", bufferSize);
    return 0;
  }
  ResetEvent(m_hStopEvent);
  // Cleared so that StopCapture waits until a returning block acknowledges the stop.
  ResetEvent(m_hIdleEvent);
  if (waveInStart(m_hWaveIn) != MMSYSERR_NOERROR) {
    SetEvent(m_hIdleEvent);  // no block will come to acknowledge a stop
    MAV_LOG("<CAudioCapture::StartCapture>,waveInStart failed,uiID = %d,nBufferSize = %d\n",
              static_cast<int>(deviceId), bufferSize);
    return 0;
  }
  // The value returned is the worker start's result; the priority is set only after the thread has
  // started.
  int started = StartThread(nullptr);
  SetPriority(THREAD_PRIORITY_HIGHEST);
  MAV_LOG("Start audio capture success,id = %d.\n", static_cast<int>(deviceId));
  return started;
}

DWORD CAudioCapture::BlockMilliseconds() const {
  if (m_dwBytesPerSecond == 0) return 0;
  // Widened to 64 bits so that size times 1000 cannot overflow: 960 bytes at 16000 bytes per
  // second give 60 ms. It is 0 before any start.
  return static_cast<DWORD>(static_cast<uint64_t>(m_nBufferSize) * 1000 / m_dwBytesPerSecond);
}

void CAudioCapture::StopCapture() {
  MAV_LOG("stop audio capture.\n");
  SetEvent(m_hStopEvent);
  // The next returned block acknowledges the stop. A device that returns
  // nothing any more is given a few block lengths, then reset regardless.
  const DWORD bound = std::max<DWORD>(kStopWaitBlocks * BlockMilliseconds(), 100);
  WaitForSingleObject(m_hIdleEvent, bound);
  if (m_hWaveIn) {
    // The reset returns every queued buffer through the callback, which now sees the stop and does
    // not requeue it, so the headers can be unprepared afterwards.
    waveInReset(m_hWaveIn);
    UnPrepareHeader();
    waveInClose(m_hWaveIn);
    m_hWaveIn = nullptr;
  }
  // Set again in case the wait timed out, so a later StopCapture, such as the destructor's,
  // returns without waiting.
  SetEvent(m_hIdleEvent);
  // The abort comes before waiting for the worker, whose loop ends when GetFilledBuffer returns
  // null. The pool is deleted only after the worker, which holds a raw pointer to it, has exited.
  if (m_pPool) m_pPool->SetAbort();
  WaitForExit();
  m_pPool.reset();
  MAV_LOG("stop audio capture success.\n");
}

int CAudioCapture::PrepareHeader() {
  if (m_nBufferSize <= 0) return 0;
  // Set before allocating, so UnPrepareHeader walks all three headers even when a later step
  // fails; headers never allocated keep a null lpData and are skipped.
  m_nBuffers = kDeviceBuffers;
  m_pHeaders.reset(new (std::nothrow) WAVEHDR[kDeviceBuffers]());
  if (!m_pHeaders) return 0;
  for (int i = 0; i < kDeviceBuffers; ++i) {
    WAVEHDR& h = m_pHeaders[i];
    h = WAVEHDR{};
    h.lpData = static_cast<LPSTR>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(m_nBufferSize)));
    if (!h.lpData) {
      MAV_LOG("<CAudioCapture::PrepareHeader>,Alloc audio buffer failed,BufferSize = %d\n", m_nBufferSize);
      return 0;
    }
    h.dwBufferLength = static_cast<DWORD>(m_nBufferSize);
    // A failure here leaves the earlier buffers prepared and queued; StopCapture's reset and
    // UnPrepareHeader release them.
    if (waveInPrepareHeader(m_hWaveIn, &h, sizeof h) != MMSYSERR_NOERROR) return 0;
    if (waveInAddBuffer(m_hWaveIn, &h, sizeof h) != MMSYSERR_NOERROR) return 0;
  }
  return 1;
}

void CAudioCapture::UnPrepareHeader() {
  // Nothing was prepared, as when StartCapture failed before PrepareHeader.
  if (m_nBuffers <= 0 || m_nBufferSize <= 0) {
    MAV_LOG("<CAudioCapture::UnPrepareHeader>,Param error,m_nBuffers=%d,m_nBufferSize=%d\n", m_nBuffers,
              m_nBufferSize);
    return;
  }
  if (m_pHeaders) {
    for (int i = 0; i < m_nBuffers; ++i) {
      WAVEHDR& h = m_pHeaders[i];
      if (!h.lpData) continue;
      waveInUnprepareHeader(m_hWaveIn, &h, sizeof h);
      LocalFree(h.lpData);
      h.lpData = nullptr;
    }
  }
  m_pHeaders.reset();
  m_nBuffers = 0;
}

void CAudioCapture::OnData(short*, int) {}

DWORD CAudioCapture::Run() {
  CBufferPool* pool = m_pPool.get();
  // Without a pool the worker ends at once. Each block goes back to the free list after OnData, so
  // its memory is reused for later recordings.
  if (!pool) return 0;
  while (CPoolBuffer* block = pool->GetFilledBuffer(INFINITE)) {
    OnData(reinterpret_cast<short*>(block->GetData()), static_cast<int>(block->GetLength()));
    pool->PutFreeBuffer(block);
  }
  return 0;
}

void CALLBACK CAudioCapture::WaveInProc(HWAVEIN, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  // Only returned-buffer messages matter; open and close notifications and a null header are
  // ignored.
  if (msg != WIM_DATA || !instance || !param1) return;
  reinterpret_cast<CAudioCapture*>(instance)->OnBlock(reinterpret_cast<WAVEHDR*>(param1));
}

void CAudioCapture::OnBlock(WAVEHDR* header) {
  // A zero timeout, so the callback thread only polls. Returning here without requeuing means that
  // no buffer goes back to the device after a stop.
  if (WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0) {
    SetEvent(m_hIdleEvent);
    return;
  }
  if (CBufferPool* pool = m_pPool.get()) {
    CPoolBuffer* block = pool->GetFreeBuffer(0);
    if (!block) {
      // A full pool drops its oldest third before it drops this block.
      pool->Recycle(pool->GetFilledCount() / 3, 0);
      block = pool->GetFreeBuffer(0);
    }
    if (block) {
      // Never copies more than the buffer holds, even if the recorded count is larger.
      const DWORD bytes = std::min(header->dwBytesRecorded, header->dwBufferLength);
      if (block->CopyFrom(header->lpData, bytes)) {
        pool->PutFilledBuffer(block);
      } else {
        pool->PutFreeBuffer(block);
      }
    }
  }
  // Requeued whether or not the data was kept, so the device always has its buffers to record
  // into.
  waveInAddBuffer(m_hWaveIn, header, sizeof *header);
}
