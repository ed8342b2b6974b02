/*
 * Builds the voice packet: the header is serialized through the wire reader and writer, and whole
 * frames are iLBC-encoded behind it.
 */
#include "audio_packet.h"

#include "wire.h"

WAVEFORMATEX VoiceFormat() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 8000;
  // 8000 samples times 2 bytes.
  format.nAvgBytesPerSec = 16000;
  format.nBlockAlign = 2;
  format.wBitsPerSample = 16;
  format.cbSize = 18;
  return format;
}

bool WriteAudioHeader(const AudioPacketHeader& header, std::span<uint8_t> out) {
  wire::Writer w(out);
  w.U16(header.sequence).U8(header.codec).U8(header.reserved);
  return w.ok();
}

std::optional<AudioPacketHeader> ReadAudioHeader(std::span<const uint8_t> packet) {
  wire::Reader r(packet);
  AudioPacketHeader header;
  header.sequence = r.U16();
  header.codec = r.U8();
  header.reserved = r.U8();
  if (!r.ok()) return std::nullopt;
  return header;
}

int EncodeAudioPacket(iLBC_Enc_Inst_t* encoder, AudioPacketHeader* header, const short* samples, int bytes,
                      BYTE* packet, int capacity) {
  if (!samples || !packet || bytes < 0) return 0;
  // 960 bytes give 2 frames and a 104-byte packet; 0 bytes give a header-only packet of 4 bytes.
  const int frames = bytes / 2 / kAudioFrameSamples;
  const int length = kAudioHeaderSize + frames * kAudioFrameBytes;
  if (length > capacity) return 0;
  float block[kAudioFrameSamples];
  for (int f = 0; f < frames; ++f) {
    const short* in = samples + f * kAudioFrameSamples;
    for (int i = 0; i < kAudioFrameSamples; ++i) block[i] = in[i];
    iLBC_encode(packet + kAudioHeaderSize + f * kAudioFrameBytes, block, encoder);
  }
  // The header is written last. Its result is not checked because the length already fits in the
  // capacity and is at least 4.
  WriteAudioHeader(*header, std::span<uint8_t>(packet, kAudioHeaderSize));
  // Wraps from 65535 to 0 through uint16_t.
  ++header->sequence;
  return length;
}
