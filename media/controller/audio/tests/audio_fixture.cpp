/*
 * Makes test signals and packets the way the sender does, and decodes packet runs the way a fresh
 * receiver would, so tests have a reference to compare device and channel output against.
 * MakePackets keeps one encoder for all blocks and DecodeRun one decoder for all packets, so each
 * result depends on the order of its input.
 */
#include "audio_fixture.h"

#include <cmath>
#include <numbers>

#include "audio_recv_channel.h"

namespace mavrion_test {

std::vector<int16_t> Tone(size_t samples, double hz, double amplitude) {
  std::vector<int16_t> out(samples);
  for (size_t i = 0; i < samples; ++i) {
    // The phase advances by 2π·hz/8000 per sample and is rounded to the nearest integer, so an
    // amplitude of 12000 gives peaks of about ±12000.
    out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / 8000.0)));
  }
  return out;
}

std::vector<Packet> MakePackets(const std::vector<int16_t>& signal, uint16_t first_sequence) {
  iLBC_Enc_Inst_t encoder;
  initEncode(&encoder, 30);
  AudioPacketHeader header;
  header.sequence = first_sequence;
  std::vector<Packet> packets;
  const size_t block = kAudioBlockBytes / 2;
  // Only whole 480-sample blocks are encoded and a trailing part is dropped; for example, 1000
  // samples give two packets.
  for (size_t at = 0; at + block <= signal.size(); at += block) {
    Packet p(kAudioPacketBufferSize);
    int n = EncodeAudioPacket(&encoder, &header, &signal[at], kAudioBlockBytes, p.data(), kAudioPacketBufferSize);
    p.resize(static_cast<size_t>(n));
    packets.push_back(p);
  }
  return packets;
}

std::vector<int16_t> DecodeRun(const std::vector<Packet>& packets) {
  iLBC_Dec_Inst_t decoder;
  initDecode(&decoder, 30, 0);
  std::vector<int16_t> out;
  for (const Packet& p : packets) {
    // Frames start after the header and must be whole, and only starts below 104 are taken, so at
    // most two frames are decoded: a 53-byte packet gives none, a 54-byte one gives one, and a
    // 300-byte one gives two.
    for (size_t at = kAudioHeaderSize; at + kAudioFrameBytes <= p.size() && at < kAudioPacketBytes;
         at += kAudioFrameBytes) {
      float block[BLOCKL_MAX];
      // Mode 1 decodes a received frame rather than concealing a lost one.
      iLBC_decode(block, &p[at], &decoder, 1);
      // The conversion the channel uses, so the reference matches its output sample for sample.
      for (int i = 0; i < kAudioFrameSamples; ++i) out.push_back(SampleFromFloat(block[i]));
    }
  }
  return out;
}

}  // namespace mavrion_test
