#pragma once
// CAudioCapture: records the microphone through waveIn and hands every
// recorded block to OnData on a worker thread of its own.
//
// Threads: the owner (the user-interface thread) starts and stops; the
// device's callback thread only copies each returned block into the pool
// and queues the buffer again, never waiting; the worker (highest priority)
// takes filled blocks from the pool and calls OnData.
//
// Lifecycle: stopped (no device, no pool, no worker) and capturing (the
// device recording into 3 rotating buffers, the worker waiting on a pool of
// 5). A failing start leaves what it did for the next StopCapture. A class
// that overrides OnData stops the capture in its own destructor, before its
// members go; the destructor here stops whatever still runs.

#include <windows.h>

#include <mmsystem.h>

#include <memory>

#include "base/worker_thread.h"
#include "buffer_pool.h"

class CAudioCapture : public CWorkerThread {
 public:
  static constexpr int kDeviceBuffers = 3;
  static constexpr int kPoolBuffers = 5;
  // How many block lengths StopCapture waits for the device to acknowledge
  // the stop before it resets the device anyway.
  static constexpr int kStopWaitBlocks = 4;

  CAudioCapture();
  ~CAudioCapture() override;

  // Opens the device (a function callback), queues the 3 buffers, creates
  // the pool and starts recording and the worker. Returns the worker's start
  // result (1), or 0 after logging the step that failed.
  int StartCapture(UINT deviceId, const WAVEFORMATEX* format, int bufferSize);
  // Stops recording, returns the device's buffers, closes the device, ends
  // the worker and deletes the pool. Returns at once when nothing runs.
  void StopCapture();
  // Allocates, prepares and queues the 3 device buffers: 1 when all were.
  int PrepareHeader();
  void UnPrepareHeader();

  // Called on the worker for every recorded block (bytes of 16-bit samples).
  virtual void OnData(short* samples, int bytes);

 protected:
  DWORD Run() override;

 private:
  static void CALLBACK WaveInProc(HWAVEIN wave, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  // The callback thread's part for one returned buffer.
  void OnBlock(WAVEHDR* header);
  // Milliseconds of sound in one buffer of the opened format.
  DWORD BlockMilliseconds() const;

  HWAVEIN m_hWaveIn = nullptr;
  std::unique_ptr<WAVEHDR[]> m_pHeaders;  // one per device buffer, null while not prepared
  HANDLE m_hStopEvent;                    // set: the callback stops queuing buffers again
  HANDLE m_hIdleEvent;                    // set: the callback has seen the stop (or none runs)
  int m_nBuffers = 0;
  int m_nBufferSize = 0;
  DWORD m_dwBytesPerSecond = 0;
  // Written only while the device returns nothing (before waveInStart,
  // after the device is closed), read by the callback and the worker.
  std::unique_ptr<CBufferPool> m_pPool;
};
