// Playback: packets queued for three users are decoded and mixed with
// saturation into 960-byte blocks paced by the recording speaker; start
// failures; refused writes do not starve the player.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "audio_fixture.h"
#include "audio_mixer.h"
#include "audio_player.h"
#include "base/log_file.h"
#include "standin/wave.h"
#include "standin/win32.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "wave_device_fixture.h"

namespace {

namespace sw = standin::win32;
namespace wv = standin::wave;
using hall::testing::WaitUntil;
using mavrion_test::DecodeRun;
using mavrion_test::MakePackets;
using mavrion_test::Packet;
using mavrion_test::Tone;

// A player whose blocks are the mix of its channels, as the engine's
// MixAudio makes them.
class MixPlayer : public CAudioPlayer {
 public:
  // Stopping here means a failing assertion still closes the device that TearDown checks for.
  ~MixPlayer() override { Stop(); }

  int Start() {
    const WAVEFORMATEX format = VoiceFormat();
    return CAudioPlayer::Start(0, &format, kAudioBlockBytes);
  }
  // The channel is created and stored under the lock OnData takes, so a mix never sees a map that
  // is halfway changed; storing a user again replaces the old channel.
  void AddUser(DWORD user) {
    CLockGuard guard(&lock_);
    auto channel = std::make_unique<CAudioRecvChannel>();
    channel->StartChannel(user);
    channels_[user] = std::move(channel);
  }
  // As a network thread queues a received packet.
  void Receive(DWORD user, const Packet& p) {
    CLockGuard guard(&lock_);
    auto it = channels_.find(user);
    if (it != channels_.end()) it->second->PushPacket(p.data(), static_cast<int>(p.size()));
  }
  // The player worker calls this for each block it plays; mix_ is scratch space for MixChannels,
  // and the result goes straight into the device's block.
  void OnData(short* samples, int bytes) override {
    CLockGuard guard(&lock_);
    MixChannels(channels_, mix_, reinterpret_cast<BYTE*>(samples), bytes);
  }

 private:
  CCritSection lock_;
  AudioChannelMap channels_;
  short mix_[kMixBufferSamples] = {};
};

// Reinterprets a written block as 16-bit samples; an odd trailing byte would be dropped.
std::vector<int16_t> BlockSamples(const wv::WrittenBlock& b) {
  std::vector<int16_t> v(b.data.size() / 2);
  std::memcpy(v.data(), b.data.data(), v.size() * 2);
  return v;
}

class AudioPlayerTest : public mavrion_test::WaveDeviceTest {
 protected:
  AudioPlayerTest() : WaveDeviceTest(20000) {}
  static bool Blocks(size_t n) { return wv::SpeakerBlocks(0).size() >= n; }
};

TEST_F(AudioPlayerTest, ThreeUsersAreMixedWithSaturationIntoBlocksPacedByTheSpeaker) {
  // Two loud users in phase (their sum passes 16 bits) and one that never
  // gets going.
  const std::vector<Packet> one = MakePackets(Tone(480 * 16, 300, 24000));
  const std::vector<Packet> two = MakePackets(Tone(480 * 16, 300, 16000), 100);
  const std::vector<Packet> three = MakePackets(Tone(480 * 4, 700, 9000));
  MixPlayer player;
  // Users are added out of order; the expected blocks below add user 1 before user 2.
  for (DWORD user : {3u, 1u, 2u}) player.AddUser(user);
  for (int i = 0; i < 15; ++i) player.Receive(1, one[i]);
  for (int i = 0; i < 16; ++i) player.Receive(2, two[i]);  // the 16th drops packets 0 to 4
  for (int i = 0; i < 4; ++i) player.Receive(3, three[i]);  // below the start threshold

  // The clock is manual and does not move during Start, so the first five blocks are stamped with
  // this reading.
  const uint32_t t0 = timeGetTime();
  ASSERT_EQ(player.Start(), 1);
  EXPECT_EQ(sw::ThreadPriorityOf(player.GetThreadId()), THREAD_PRIORITY_HIGHEST);
  // Five blocks at once, then one for every block the speaker has played.
  ASSERT_TRUE(WaitUntil([] { return Blocks(5); }));
  // Fifteen blocks carry user 1 and eleven carry user 2, so blocks 15 and 16 check that dry
  // channels give silence.
  constexpr size_t kTotal = 17;
  for (size_t n = 6; n <= kTotal; ++n) {
    sw::AdvanceClock(60);
    wv::WaitForDevices();
    ASSERT_TRUE(WaitUntil([n] { return Blocks(n); })) << n;
  }
  player.Stop();

  const std::vector<int16_t> user1 = DecodeRun(std::vector<Packet>(one.begin(), one.begin() + 15));
  // The overflow dropped packets 0 to 4, so the reference decoder starts at packet 5, as the
  // channel's decoder does.
  const std::vector<int16_t> user2 = DecodeRun(std::vector<Packet>(two.begin() + 5, two.begin() + 16));
  const auto blocks = wv::SpeakerBlocks(0);
  ASSERT_GE(blocks.size(), kTotal);
  bool saturated = false;
  for (size_t b = 0; b < kTotal; ++b) {
    SCOPED_TRACE(b);
    std::vector<short> expected(480, 0);
    if (b < 15) AddSaturated(expected.data(), &user1[b * 480], 480);
    if (b < 11) AddSaturated(expected.data(), &user2[b * 480], 480);
    const std::vector<int16_t> got = BlockSamples(blocks[b]);
    ASSERT_EQ(got.size(), 480u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
    // Peaks of 24000 and 16000 in phase sum to about 40000, so some samples must be clamped to
    // 32767.
    saturated = saturated || std::count(got.begin(), got.end(), 32767) > 0;
    // After the first five blocks, each one waits for 60 ms of play; for example, block 5 is
    // stamped t0+60 and block 16 is stamped t0+720.
    EXPECT_EQ(blocks[b].written_at, b < 5 ? t0 : t0 + 60 * (b - 4));
  }
  EXPECT_TRUE(saturated);
  EXPECT_NE(Log().find("start audio player success,id = 0.\r\n"), std::string::npos);
  EXPECT_NE(Log().find("stop audio player success.\r\n"), std::string::npos);
}

TEST_F(AudioPlayerTest, AFailedStartIsReportedAndLeavesNothingOpen) {
  struct Case {
    const char* name;
    wv::Call call;
    const char* logged;
  };
  const Case cases[] = {
      {"open", wv::Call::OutOpen, "<CAudioPlayer::Start>,waveOutOpen failed,DeviceID = 0,BlockSize = 960\r\n"},
      {"prepare", wv::Call::OutPrepare, "<CAudioPlayer::Start>,CreateWaveBuffer failed,DeviceID = 0,BlockSize = 960\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixPlayer player;
    wv::FailNext(c.call, MMSYSERR_NOMEM);
    EXPECT_EQ(player.Start(), 0);
    // A failed start leaves no stream open, and the start that follows succeeds, so the failure
    // kept no state behind.
    EXPECT_EQ(wv::LiveStreams(), 0);
    EXPECT_NE(Log().find(c.logged), std::string::npos);
    ASSERT_EQ(player.Start(), 1);
    player.Stop();
  }
}

TEST_F(AudioPlayerTest, RefusedWritesDoNotStarveThePlayer) {
  MixPlayer player;
  // Every one of the five blocks is refused once; each keeps its count.
  wv::FailNext(wv::Call::OutWrite, MMSYSERR_NOMEM, 5);
  ASSERT_EQ(player.Start(), 1);
  // Eight blocks on the speaker means writing went on past the five refused first writes.
  EXPECT_TRUE(WaitUntil([] {
    sw::AdvanceClock(10);
    wv::WaitForDevices();
    return Blocks(8);
  }));
  player.Stop();
  const size_t stopped = wv::SpeakerBlocks(0).size();
  // Once the player is stopped, no further blocks reach the speaker, even after 600 ms pass.
  sw::AdvanceClock(600);
  EXPECT_EQ(wv::SpeakerBlocks(0).size(), stopped);
}

TEST_F(AudioPlayerTest, StopAndStartAgain) {
  MixPlayer player;
  // Stop on a player that was never started must simply return.
  player.Stop();  // never started
  ASSERT_EQ(player.Start(), 1);
  ASSERT_TRUE(WaitUntil([] { return Blocks(5); }));
  player.Stop();
  EXPECT_EQ(wv::LiveStreams(), 0);
  // The speaker count is cleared, so Blocks(5) below counts only blocks from the second start.
  wv::ClearSpeaker(0);
  ASSERT_EQ(player.Start(), 1);
  ASSERT_TRUE(WaitUntil([] { return Blocks(5); }));
  // A sixth block appears only after the clock moves, so pacing by the speaker resumes after the
  // restart.
  sw::AdvanceClock(60);
  wv::WaitForDevices();
  EXPECT_TRUE(WaitUntil([] { return Blocks(6); }));
}

}  // namespace
