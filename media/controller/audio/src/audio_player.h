#pragma once
// CAudioPlayer: one waveOut stream whose blocks are filled by OnData on a
// worker thread of its own, paced by the device: a block is filled only
// when the device has handed one back.
//
// Threads: the owner (the user-interface thread) starts and stops; the
// device's callback thread releases one count of the block semaphore per
// played block while playing, and nothing else; the worker (highest
// priority) waits on the stop event and the semaphore, in that order, so a
// stop wins over pending blocks, then fills and writes the next block.
//
// Lifecycle: stopped (no device, no worker) and playing. Start on a playing
// player is preceded by Stop. A class that overrides OnData stops the player
// in its own destructor, before its members go; the destructor here stops
// whatever still runs.

#include <windows.h>

#include <mmsystem.h>

#include <atomic>

#include "base/worker_thread.h"

class CAudioPlayer : public CWorkerThread {
 public:
  static constexpr int kBlocks = 5;

  CAudioPlayer();
  ~CAudioPlayer() override;

  // Opens the device, prepares the 5 blocks and starts the worker, which
  // fills and writes all 5 at once and then one per returned block. Returns
  // the worker's start result (1), or 0 after logging the step that failed.
  int Start(UINT deviceId, const WAVEFORMATEX* format, int blockSize);
  // Ends the worker, returns and frees the blocks and closes the device.
  void Stop();
  // Allocates and prepares the 5 blocks: 1 when all were.
  int CreateWaveBuffer();

  // Called on the worker to fill a zeroed block (bytes of 16-bit samples).
  virtual void OnData(short* samples, int bytes);

 protected:
  DWORD Run() override;

 private:
  static void CALLBACK WaveOutProc(HWAVEOUT wave, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  // Unprepares and frees every allocated block.
  void FreeWaveBuffer();
  // Fills and writes the current block; false when the device refused it.
  bool PlayBlock();

  HWAVEOUT m_hWaveOut = nullptr;
  UINT m_uDeviceId = 0;
  WAVEHDR m_headers[kBlocks] = {};
  int m_nCurrent = 0;                // the next block to fill (worker)
  std::atomic<LONG> m_bPlaying{0};   // the callback gives counts back only while set
  HANDLE m_hStopEvent;
  HANDLE m_hBlockSemaphore;          // one count per block that may be filled
  WAVEFORMATEX m_format = {};
  int m_nBlockSize = 0;
};
