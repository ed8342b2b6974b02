#pragma once
// Voice test helpers: packets made from a signal the way the sender makes
// them, and the samples a fresh decoder gives for a run of packets.

#include <cstdint>
#include <vector>

#include "audio_packet.h"

namespace mavrion_test {

using Packet = std::vector<uint8_t>;

// A tone of `hz` and peak `amplitude` at 8000 Hz.
std::vector<int16_t> Tone(size_t samples, double hz, double amplitude);

// One 104-byte packet per 480 samples of the signal, numbered from
// `first_sequence`.
std::vector<Packet> MakePackets(const std::vector<int16_t>& signal, uint16_t first_sequence = 0);

// What a decoder started on the first of these packets gives for each, in
// order, as 16-bit samples (480 per 104-byte packet).
std::vector<int16_t> DecodeRun(const std::vector<Packet>& packets);

}  // namespace mavrion_test
