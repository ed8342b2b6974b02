// The iLBC adapter: speech through the 30 ms mode keeps its shape (segmental
// SNR), the frames decode the same through libavcodec's own iLBC decoder,
// lost frames are concealed, and the adapter's edges.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "ilbc_codec.h"
#include "speech.h"

namespace {

using mavrion_test::Passage;
using mavrion_test::SegmentalSnr;

// Measured with the fixed passage: 3.4 dB (the decoder without its
// enhancer). The codec high-passes its input and its output, which shifts
// the phase of the low voice frequencies and so caps any waveform SNR (two
// steady tones of 300 and 1100 Hz come back at about 4 dB); a frame decoded
// out of place, a wrong sample scale or a wrong mode falls to 0 dB or below.
constexpr double kMinSegmentalSnr = 2.5;
// Our decoder against libavcodec's on the same frames: measured identical
// sample for sample; one step of rounding is allowed.
constexpr int kDecoderTolerance = 1;

std::vector<int16_t> Frames240(const std::vector<int16_t>& speech) {
  return std::vector<int16_t>(speech.begin(), speech.begin() + speech.size() / BLOCKL_30MS * BLOCKL_30MS);
}

std::vector<uint8_t> Encode(const std::vector<int16_t>& speech) {
  iLBC_Enc_Inst_t enc;
  EXPECT_EQ(initEncode(&enc, 30), NO_OF_BYTES_30MS);
  std::vector<uint8_t> bits;
  for (size_t at = 0; at + BLOCKL_30MS <= speech.size(); at += BLOCKL_30MS) {
    float block[BLOCKL_30MS];
    for (int i = 0; i < BLOCKL_30MS; ++i) block[i] = speech[at + i];
    uint8_t frame[NO_OF_BYTES_30MS];
    iLBC_encode(frame, block, &enc);
    bits.insert(bits.end(), frame, frame + NO_OF_BYTES_30MS);
  }
  return bits;
}

int16_t Truncated(float v) { return static_cast<int16_t>(std::fmax(-32768.0f, std::fmin(32767.0f, v))); }

// Decodes every frame; the frames whose index is in `lost` are concealed.
std::vector<int16_t> Decode(const std::vector<uint8_t>& bits, const std::vector<bool>& lost = {}) {
  iLBC_Dec_Inst_t dec;
  EXPECT_EQ(initDecode(&dec, 30, 0), BLOCKL_30MS);
  std::vector<int16_t> out;
  for (size_t f = 0; f * NO_OF_BYTES_30MS < bits.size(); ++f) {
    float block[BLOCKL_30MS];
    const bool gone = f < lost.size() && lost[f];
    iLBC_decode(block, gone ? nullptr : &bits[f * NO_OF_BYTES_30MS], &dec, gone ? 0 : 1);
    for (float v : block) out.push_back(Truncated(v));
  }
  return out;
}

// The same frames through libavcodec's native iLBC decoder.
std::vector<int16_t> DecodeWithLibavcodec(const std::vector<uint8_t>& bits) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ILBC);
  if (!codec) return {};
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = 8000;
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->block_align = NO_OF_BYTES_30MS;
  std::vector<int16_t> out;
  if (avcodec_open2(ctx, codec, nullptr) == 0) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (size_t at = 0; at < bits.size(); at += NO_OF_BYTES_30MS) {
      av_new_packet(packet, NO_OF_BYTES_30MS);
      std::copy_n(&bits[at], NO_OF_BYTES_30MS, packet->data);
      if (avcodec_send_packet(ctx, packet) != 0) break;
      av_packet_unref(packet);
      while (avcodec_receive_frame(ctx, frame) == 0) {
        for (int i = 0; i < frame->nb_samples; ++i) {
          if (frame->format == AV_SAMPLE_FMT_S16) {
            out.push_back(reinterpret_cast<const int16_t*>(frame->data[0])[i]);
          } else if (frame->format == AV_SAMPLE_FMT_FLT) {
            out.push_back(Truncated(reinterpret_cast<const float*>(frame->data[0])[i] * 32768.0f));
          }
        }
        av_frame_unref(frame);
      }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avcodec_free_context(&ctx);
  return out;
}

double Energy(const std::vector<int16_t>& s, size_t from, size_t n) {
  double e = 0;
  for (size_t i = from; i < from + n; ++i) e += static_cast<double>(s[i]) * s[i];
  return e / n;
}

class IlbcCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    speech_ = Frames240(Passage());
    ASSERT_GT(speech_.size(), 8u * mavrion_test::kVoiceRate) << "espeak-ng gave no speech";
  }
  std::vector<int16_t> speech_;
};

TEST_F(IlbcCodecTest, SpeechSurvivesTheRoundTrip) {
  const std::vector<uint8_t> bits = Encode(speech_);
  ASSERT_EQ(bits.size(), speech_.size() / BLOCKL_30MS * NO_OF_BYTES_30MS);
  const std::vector<int16_t> decoded = Decode(bits);
  ASSERT_EQ(decoded.size(), speech_.size());
  const double snr = SegmentalSnr(speech_, decoded);
  std::printf("segmental SNR of the round trip: %.2f dB over %zu samples\n", snr, speech_.size());
  EXPECT_GT(snr, kMinSegmentalSnr);
}

TEST_F(IlbcCodecTest, LibavcodecDecodesTheFramesToTheSameSamples) {
  const std::vector<uint8_t> bits = Encode(speech_);
  const std::vector<int16_t> ours = Decode(bits);
  const std::vector<int16_t> theirs = DecodeWithLibavcodec(bits);
  ASSERT_EQ(theirs.size(), ours.size()) << "libavcodec has no iLBC decoder or refused the frames";
  int worst = 0;
  size_t differing = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const int d = std::abs(ours[i] - theirs[i]);
    worst = std::max(worst, d);
    if (d) ++differing;
  }
  std::printf("our decoder against libavcodec's: %zu of %zu samples differ, by at most %d\n", differing,
              ours.size(), worst);
  EXPECT_LE(worst, kDecoderTolerance);
}

TEST_F(IlbcCodecTest, LostFramesAreConcealedNotSilenced) {
  const std::vector<uint8_t> bits = Encode(speech_);
  const size_t frames = bits.size() / NO_OF_BYTES_30MS;
  std::vector<bool> lost(frames, false);
  for (size_t f = 3; f < frames; f += 7) lost[f] = true;
  const std::vector<int16_t> whole = Decode(bits);
  const std::vector<int16_t> patched = Decode(bits, lost);
  int concealed = 0, voiced = 0;
  for (size_t f = 0; f < frames; ++f) {
    if (!lost[f]) continue;
    const size_t at = f * BLOCKL_30MS;
    const double before = Energy(whole, at - BLOCKL_30MS, BLOCKL_30MS);
    if (before < 1e5) continue;  // concealing silence gives silence
    ++voiced;
    // Concealment carries the voice on from the frame before.
    if (Energy(patched, at, BLOCKL_30MS) > 0.05 * before) ++concealed;
  }
  ASSERT_GT(voiced, 10);
  EXPECT_GE(concealed, voiced * 9 / 10) << concealed << " of " << voiced;
  // Concealed speech still follows the original, if less closely.
  EXPECT_GT(SegmentalSnr(speech_, patched), 0.0);
}

TEST(IlbcAdapterTest, ModesAndZeroedInstances) {
  iLBC_Enc_Inst_t enc;
  EXPECT_EQ(initEncode(&enc, 25), -1);
  EXPECT_EQ(enc.mode, 0);
  uint8_t frame[NO_OF_BYTES_MAX];
  std::fill(std::begin(frame), std::end(frame), 0xAB);
  float block[BLOCKL_MAX] = {};
  iLBC_encode(frame, block, &enc);  // zeroed: writes nothing
  EXPECT_EQ(frame[0], 0xAB);

  EXPECT_EQ(initEncode(&enc, 20), NO_OF_BYTES_20MS);
  EXPECT_EQ(enc.blockl, BLOCKL_20MS);
  EXPECT_EQ(initEncode(&enc, 30), NO_OF_BYTES_30MS);
  enc.Clear();
  EXPECT_EQ(enc.codec, nullptr);

  iLBC_Dec_Inst_t dec;
  EXPECT_EQ(initDecode(&dec, 10, 0), -1);
  for (float& v : block) v = 5;
  iLBC_decode(block, frame, &dec, 1);  // zeroed: silence
  EXPECT_EQ(block[BLOCKL_MAX - 1], 0.0f);
  EXPECT_EQ(initDecode(&dec, 30, 0), BLOCKL_30MS);
  EXPECT_EQ(dec.use_enhancer, 0);
}

TEST(IlbcAdapterTest, SamplesOutsideSixteenBitsAndGarbageFrames) {
  iLBC_Enc_Inst_t enc;
  ASSERT_EQ(initEncode(&enc, 30), NO_OF_BYTES_30MS);
  iLBC_Dec_Inst_t dec;
  ASSERT_EQ(initDecode(&dec, 30, 0), BLOCKL_30MS);
  // A loud square wave beyond 16 bits and NaN encode as clipped samples.
  float block[BLOCKL_30MS];
  for (int i = 0; i < BLOCKL_30MS; ++i) block[i] = (i / 20) % 2 ? 90000.0f : -90000.0f;
  block[7] = std::nanf("");
  uint8_t frame[NO_OF_BYTES_30MS];
  for (int round = 0; round < 4; ++round) iLBC_encode(frame, block, &enc);
  float out[BLOCKL_30MS];
  iLBC_decode(out, frame, &dec, 1);
  float peak = 0;
  for (float v : out) peak = std::fmax(peak, std::fabs(v));
  EXPECT_GT(peak, 5000.0f);
  EXPECT_LE(peak, 32768.0f);
  // Any 50 bytes decode to something within 16 bits.
  const uint8_t fills[] = {0x00, 0xFF, 0x55};
  for (uint8_t fill : fills) {
    SCOPED_TRACE(static_cast<int>(fill));
    std::fill(std::begin(frame), std::end(frame), fill);
    iLBC_decode(out, frame, &dec, 1);
    for (float v : out) ASSERT_TRUE(v >= -32768.0f && v <= 32767.0f);
  }
}

}  // namespace
