#pragma once
// Mixing the remote users into one playback block: the engine's MixAudio is
//   CLockGuard guard(&audioMapLock);
//   MixChannels(audioMap, mixBuffer, output, bytes);
// on the player worker, with the output block already zeroed.

#include <windows.h>

#include <map>
#include <memory>

#include "audio_recv_channel.h"

// The receive channels by remote user id, each owned by the map.
using AudioChannelMap = std::map<DWORD, std::unique_ptr<CAudioRecvChannel>>;

// Samples of the engine's mix buffer (960 bytes).
constexpr int kMixBufferSamples = kAudioBlockBytes / 2;

// For every channel in ascending user order, reads the next samples into the
// mix buffer and adds them to the output with saturation. At most 960 bytes
// of the output are touched, whatever `bytes` says; users without data add
// nothing.
void MixChannels(AudioChannelMap& channels, short (&mixBuffer)[kMixBufferSamples], BYTE* output, int bytes);

// output[i] + input[i], kept within [-32767, 32767].
void AddSaturated(short* output, const short* input, int samples);
