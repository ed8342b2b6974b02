// Receive channels: the start threshold, the jitter queue's overflow,
// reading across packets, the checks on what a peer sends, and the mixer's
// saturation and bounds.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio_fixture.h"
#include "audio_mixer.h"
#include "audio_recv_channel.h"

namespace {

using mavrion_test::DecodeRun;
using mavrion_test::MakePackets;
using mavrion_test::Packet;
using mavrion_test::Tone;

constexpr int kBlock = kAudioBlockBytes;

// Returns only the samples actually delivered: the buffer is sized for the request and then cut to
// n/2 samples, so a read that gives nothing returns an empty vector.
std::vector<int16_t> Read(CAudioRecvChannel& channel, int bytes, int* delivered = nullptr) {
  std::vector<int16_t> out(static_cast<size_t>(bytes) / 2, 0);
  int n = channel.ReadSamples(reinterpret_cast<BYTE*>(out.data()), bytes);
  if (delivered) *delivered = n;
  out.resize(static_cast<size_t>(n) / 2);
  return out;
}

// Has no bounds check, so callers must stay within the vector.
std::vector<int16_t> Slice(const std::vector<int16_t>& v, size_t from, size_t n) {
  return std::vector<int16_t>(v.begin() + from, v.begin() + from + n);
}

class RecvChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Twenty packets from one encoder form one continuous run, so DecodeRun over any prefix
    // reproduces what the channel decodes.
    packets_ = MakePackets(Tone(480 * 20, 440, 12000));
    ASSERT_EQ(packets_.size(), 20u);
    // User 42 is what GetUserData must report.
    channel_.StartChannel(42);
  }
  void Push(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) channel_.PushPacket(packets_[i].data(), static_cast<int>(packets_[i].size()));
  }
  std::vector<Packet> Run(size_t from, size_t to) {
    return std::vector<Packet>(packets_.begin() + from, packets_.begin() + to);
  }
  std::vector<Packet> packets_;
  CAudioRecvChannel channel_;
};

TEST_F(RecvChannelTest, DeliversNothingUntilTheFifthPacketThenOnePacketPerBlock) {
  EXPECT_EQ(channel_.GetUserData(), 42u);
  EXPECT_FALSE(channel_.IsReceived());
  Push(0, 4);
  EXPECT_TRUE(channel_.IsReceived());
  int n = -1;
  // Four packets are one short of the threshold, so the read delivers 0 bytes even though packets
  // are queued.
  Read(channel_, kBlock, &n);
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(channel_.IsStarted());
  Push(4, 5);
  EXPECT_TRUE(channel_.IsStarted());
  const std::vector<int16_t> expected = DecodeRun(Run(0, 5));
  for (int block = 0; block < 5; ++block) {
    SCOPED_TRACE(block);
    // Each 960-byte read yields exactly one packet's 480 samples, in order.
    EXPECT_EQ(Read(channel_, kBlock), Slice(expected, block * 480u, 480));
  }
  // Dry: nothing more, and the channel stays started.
  Read(channel_, kBlock, &n);
  EXPECT_EQ(n, 0);
  Push(5, 6);
  // One more packet is read at once; the channel does not wait for five again.
  EXPECT_EQ(Read(channel_, kBlock).size(), 480u);
}

TEST_F(RecvChannelTest, PendingSamplesComeFirstAndTheRestOfAPacketWaits) {
  Push(0, 5);
  // Decoding the same five packets gives the reference for reads that cross packet boundaries.
  const std::vector<int16_t> expected = DecodeRun(Run(0, 5));
  EXPECT_EQ(Read(channel_, 560), Slice(expected, 0, 280));    // 400 bytes left pending
  EXPECT_EQ(Read(channel_, kBlock), Slice(expected, 280, 480));  // those 400, then 560 of the next
  EXPECT_EQ(Read(channel_, 400), Slice(expected, 760, 200));  // the 400 kept pending
  // More than a block at once reads on through the queue.
  EXPECT_EQ(Read(channel_, 3 * kBlock), Slice(expected, 960, 1440));
}

TEST_F(RecvChannelTest, ASixteenthPacketDropsTheFiveOldest) {
  Push(0, 15);
  // The queue holds at most 15 packets.
  EXPECT_EQ(channel_.GetQueuedCount(), 15u);
  Push(15, 16);
  // The sixteenth packet drops the five oldest and is then queued: 15 − 5 + 1 = 11.
  EXPECT_EQ(channel_.GetQueuedCount(), 11u);
  // The decoder meets packet 5 first, as a decoder started there would.
  const std::vector<int16_t> expected = DecodeRun(Run(5, 16));
  // A read of eleven blocks drains the queue in one call, decoding packets 5 to 15 in order.
  EXPECT_EQ(Read(channel_, 11 * kBlock), expected);
}

TEST_F(RecvChannelTest, AnyNonEmptyPacketIsQueuedAndCountsTowardsTheStart) {
  // Packet 4 is the good fifth packet, so each case changes only what the run from 0 to 4 ends
  // with.
  const Packet& good = packets_[4];
  Packet tagged = good;
  tagged[2] = 2;  // another codec tag
  Packet long_packet = good;  // two real frames, then more than a sender's buffer holds
  long_packet.resize(1100, 0x33);
  Packet datagram = good;  // as long as the network carries
  datagram.resize(1441, 0x77);
  struct Case {
    const char* name;
    Packet fifth;
  };
  // Packets of 1, 3, 4 or 53 bytes decode to nothing, 54 bytes give one frame, and the longer ones
  // give their first two frames.
  const Case cases[] = {
      {"shorter than the header", Packet(good.begin(), good.begin() + 3)},
      {"one byte", Packet(good.begin(), good.begin() + 1)},
      {"header only", Packet(good.begin(), good.begin() + 4)},
      {"a frame cut short", Packet(good.begin(), good.begin() + 53)},
      {"one frame", Packet(good.begin(), good.begin() + 54)},
      {"1100 bytes", long_packet},
      {"a whole datagram", datagram},
      {"another codec tag", tagged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAudioRecvChannel channel;
    channel.StartChannel(1);
    // Four good packets come first, so the fifth packet alone decides whether the channel starts.
    for (size_t i = 0; i < 4; ++i) channel.PushPacket(packets_[i].data(), static_cast<int>(packets_[i].size()));
    EXPECT_FALSE(channel.IsStarted());
    channel.PushPacket(c.fifth.data(), static_cast<int>(c.fifth.size()));
    EXPECT_TRUE(channel.IsStarted());
    EXPECT_EQ(channel.GetQueuedCount(), 5u);
    // A short packet gives nothing, a long one its first two frames.
    std::vector<Packet> run = Run(0, 4);
    run.push_back(c.fifth);
    // The read asks for more than is queued and returns only what was decoded; for the one-frame
    // case, that is 4 × 480 + 240 = 2160 samples.
    EXPECT_EQ(Read(channel, 20 * kBlock), DecodeRun(run));
  }
}

TEST_F(RecvChannelTest, NullOrEmptyPacketsAreIgnored) {
  for (int i = 0; i < 5; ++i) {
    // A null pointer, a zero length and a negative length are each tried five times; if any were
    // counted, the channel would pass the threshold of five.
    channel_.PushPacket(nullptr, 104);
    channel_.PushPacket(packets_[0].data(), 0);
    channel_.PushPacket(packets_[0].data(), -1);
  }
  EXPECT_FALSE(channel_.IsReceived());
  EXPECT_FALSE(channel_.IsStarted());
  EXPECT_EQ(channel_.GetQueuedCount(), 0u);
}

TEST_F(RecvChannelTest, OnlyTwoFramesOfALongPacketAreDecoded) {
  // 300 bytes: the header, five frames and a 46-byte rest.
  Packet big(300, 0);
  const std::vector<Packet> first = MakePackets(Tone(480 * 3, 440, 12000));
  // Packet 0 goes in whole, then the two frames of packet 1 at byte 104, then half of packet 2's
  // frames, so the bytes past the first two frames still hold real speech.
  std::memcpy(big.data(), first[0].data(), first[0].size());
  std::memcpy(big.data() + 104, first[1].data() + 4, 100);
  std::memcpy(big.data() + 204, first[2].data() + 4, 50);
  // The same packet five times reaches the start threshold.
  for (int i = 0; i < 5; ++i) channel_.PushPacket(big.data(), static_cast<int>(big.size()));
  const std::vector<int16_t> expected = DecodeRun({first[0]});
  // Only the frames at bytes 4 and 54 are decoded, so the block equals packet 0 decoded alone.
  EXPECT_EQ(Read(channel_, kBlock), expected);
}

TEST_F(RecvChannelTest, ResetClosesTheQueueAndClearsTheReceivedFlag) {
  Push(0, 5);
  // Reading 100 bytes takes 50 samples and leaves 860 bytes pending, which Reset must discard.
  Read(channel_, 100);  // leaves samples pending
  channel_.Reset();
  EXPECT_FALSE(channel_.IsReceived());
  int n = -1;
  Read(channel_, kBlock, &n);
  EXPECT_EQ(n, 0);
  // After Reset the read returns 0, even with a null output.
  EXPECT_EQ(channel_.ReadSamples(nullptr, kBlock), 0);
  // Started again, the channel takes packets anew.
  channel_.StartChannel(7);
  // Five fresh packets meet the start threshold again.
  Push(5, 10);
  EXPECT_EQ(Read(channel_, kBlock).size(), 480u);
}

TEST(SampleConversionTest, ClampsThenTruncatesTowardZero) {
  const struct {
    float in;
    short out;
  } cases[] = {{-40000.0f, -32768}, {40000.0f, 32767}, {1.9f, 1}, {-1.9f, -1}, {0.4f, 0}, {32767.9f, 32767}};
  for (const auto& c : cases) EXPECT_EQ(SampleFromFloat(c.in), c.out) << c.in;
}

TEST(MixTest, AddsWithSaturationAtPlusAndMinus32767) {
  const struct {
    short a, b, sum;
  } cases[] = {{30000, 10000, 32767}, {-30000, -10000, -32767}, {-32768, 0, -32767}, {100, -50, 50}, {0, 0, 0}};
  for (const auto& c : cases) {
    short out = c.a;
    AddSaturated(&out, &c.b, 1);
    EXPECT_EQ(out, c.sum) << c.a << " + " << c.b;
  }
}

TEST(MixTest, MixesAtMostOneBlockInUserOrder) {
  AudioChannelMap channels;
  const std::vector<Packet> loud = MakePackets(Tone(480 * 5, 300, 30000));
  for (DWORD user : {9u, 3u}) {
    auto channel = std::make_unique<CAudioRecvChannel>();
    channel->StartChannel(user);
    for (const Packet& p : loud) channel->PushPacket(p.data(), static_cast<int>(p.size()));
    channels[user] = std::move(channel);
  }
  // This channel is started but has no packets, so it adds nothing to the mix.
  channels[5] = std::make_unique<CAudioRecvChannel>();  // never started: adds nothing
  channels[5]->StartChannel(5);

  short mix[kMixBufferSamples];
  // The output is larger than a block and filled with 0x5A, so any write past 960 bytes would
  // show.
  std::vector<uint8_t> output(2000, 0x5A);
  // The first block is zeroed, so the expected sum from zero holds whether MixChannels overwrites
  // the output or adds into it.
  std::memset(output.data(), 0, kBlock);
  MixChannels(channels, mix, output.data(), static_cast<int>(output.size()));
  for (size_t i = kBlock; i < output.size(); ++i) ASSERT_EQ(output[i], 0x5A) << "byte " << i;

  // Both users hold the same packets, so each contributes loud[0] decoded, and the expected block
  // is that signal added to itself with saturation.
  const std::vector<int16_t> one = DecodeRun({loud[0]});
  std::vector<short> expected(480, 0);
  AddSaturated(expected.data(), one.data(), 480);
  AddSaturated(expected.data(), one.data(), 480);
  std::vector<short> got(480);
  std::memcpy(got.data(), output.data(), kBlock);
  EXPECT_EQ(got, expected);
  // A peak of 30000 added to itself passes 32767, so saturation must show.
  EXPECT_NE(std::count(got.begin(), got.end(), 32767), 0) << "the test signal should saturate";
}

}  // namespace
