/*
 * Sums the receive channels' decoded samples into one playback block, clamping each sum to a
 * symmetric range.
 */
#include "audio_mixer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMixMax = 32767;

}  // namespace

void AddSaturated(short* output, const short* input, int samples) {
  for (int i = 0; i < samples; ++i) {
    // The addition happens in int, so it cannot wrap before the clamp: 30000 + 10000 gives 32767.
    output[i] = static_cast<short>(std::clamp(output[i] + input[i], -kMixMax, kMixMax));
  }
}

void MixChannels(AudioChannelMap& channels, short (&mixBuffer)[kMixBufferSamples], BYTE* output, int bytes) {
  if (!output || bytes <= 0) return;
  const int wanted = std::min(bytes, static_cast<int>(sizeof mixBuffer));
  short block[kMixBufferSamples];
  // The existing output is the starting sum, and the mix buffer is zeroed before each channel
  // reads into it.
  std::memcpy(block, output, static_cast<size_t>(wanted));
  for (auto& [user, channel] : channels) {
    if (!channel) continue;
    std::memset(mixBuffer, 0, sizeof mixBuffer);
    const int n = channel->ReadSamples(reinterpret_cast<BYTE*>(mixBuffer), wanted);
    AddSaturated(block, mixBuffer, n / 2);
  }
  std::memcpy(output, block, static_cast<size_t>(wanted));
}
