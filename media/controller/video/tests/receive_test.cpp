// A remote user's video from packet to pixels: packets as the sending engine
// makes them (a header, then a frame encoded through "Divx.dll") are queued
// in a CVideoRecvChannel, whose worker decodes them and draws them into a
// window at the control's rectangle, through DirectDraw or through DrawDib.
// The stream rules decide which packets are drawn: a receiver starts at a
// key frame, a lost, damaged or cut frame stops the picture until the next
// key frame, and a size change waits for a key frame of the new size.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "divx_library.h"
#include "standin/ddraw.h"
#include "standin/gdi.h"
#include "standin/user32.h"
#include "standin/win32.h"
#include "testing/video_frames.h"
#include "testing/video_stream.h"
#include "testing/wait.h"
#include "video_recv_channel.h"

using hall::testing::MovingPattern;
using hall::testing::Psnr;
using hall::testing::RgbImage;

namespace {

using Packet = hall::testing::VideoStreamPacket;

// Frames first_frame.. of the moving pattern at width x height, encoded and
// framed as the sending engine does: key frames every key_interval frames.
std::vector<Packet> EncodeStream(int width, int height, int count, int key_interval, int first_frame = 0) {
  std::vector<Packet> out = hall::testing::EncodeVideoStream(width, height, count, key_interval, 80, first_frame);
  EXPECT_EQ(out.size(), static_cast<size_t>(count)) << "the encoder opens and takes every frame";
  return out;
}

// A picture shrunk to 320 x 240 by taking every n-th pixel.
RgbImage Shrunk(const RgbImage& image) {
  RgbImage out;
  out.width = 320;
  out.height = 240;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) out.pixels.push_back(image.At(x * image.width / 320, y * image.height / 240));
  }
  return out;
}

class ReceiveTest : public ::testing::Test {
 protected:
  static constexpr RECT kVideoRect{40, 30, 360, 270};  // 320 x 240 inside a 400 x 300 window

  void SetUp() override {
    standin::win32::ResetUser();
    standin::gdi::Reset();
    standin::ddraw::Reset();
    ASSERT_EQ(LoadDivx(nullptr), 1);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "RemoteVideoHost";
    RegisterClassA(&wc);
    hwnd_ = CreateWindowExA(0, "RemoteVideoHost", "", WS_POPUP | WS_VISIBLE, 10, 10, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    channel_.reset();
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    EXPECT_EQ(standin::ddraw::Live().Total(), 0);
    UnloadDivx();
    standin::ddraw::Reset();
    standin::gdi::Reset();
    standin::win32::ResetUser();
  }

  CVideoRecvChannel& Start() {
    channel_ = std::make_unique<CVideoRecvChannel>();
    channel_->StartReceiver(hwnd_);
    channel_->SetClientRect(&kVideoRect);
    return *channel_;
  }

  void Push(const Packet& p) { channel_->PushFrame(p.bytes.data(), static_cast<DWORD>(p.bytes.size())); }

  // Waits until the worker has handled every queued packet and waits for
  // the next.
  void WaitIdle() {
    ASSERT_TRUE(hall::testing::WaitUntil([&] {
      DWORD id = channel_->GetWorkerThreadId();
      return channel_->GetFreeCount() == channel_->GetCount() && id && standin::win32::IsThreadWaiting(id);
    }));
  }
  // Pushes one packet at a time, each handled before the next.
  void Feed(const std::vector<Packet>& packets) {
    for (const Packet& p : packets) {
      Push(p);
      WaitIdle();
    }
  }

  size_t Blits() const { return standin::ddraw::Blts().size(); }

  // The video rectangle of the window as it shows now (320 x 240).
  RgbImage Shown() const {
    standin::gdi::Image img = standin::gdi::ReadWindow(hwnd_);
    RgbImage out;
    out.width = kVideoRect.right - kVideoRect.left;
    out.height = kVideoRect.bottom - kVideoRect.top;
    for (int y = kVideoRect.top; y < kVideoRect.bottom; ++y) {
      for (int x = kVideoRect.left; x < kVideoRect.right; ++x) out.pixels.push_back(img.At(x, y) & 0xFFFFFF);
    }
    return out;
  }

  HWND hwnd_ = nullptr;
  std::unique_ptr<CVideoRecvChannel> channel_;
};

// Measured: 38.2 dB in 32 bits and 33.4 dB in 5-6-5 for this pattern (see
// divx_test.cpp); the floors leave about 2 dB.
TEST_F(ReceiveTest, DecodedFramesAppearAtTheRectangleThroughDirectDrawOrDrawDib) {
  struct Case {
    const char* name;
    bool hardware;
    bool stretch;
    int depth;
    bool blits;
    double min_psnr;
  };
  const Case cases[] = {
      {"directdraw", true, true, 32, true, 36.0},
      {"directdraw_565", true, true, 16, true, 31.5},
      {"drawdib_without_directdraw", false, true, 32, false, 36.0},
      {"drawdib_without_stretching", true, false, 32, false, 36.0},
  };
  std::vector<Packet> packets = EncodeStream(320, 240, 6, 15);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin::ddraw::Reset();
    standin::ddraw::SetHardwarePresent(c.hardware);
    standin::ddraw::SetStretchSupported(c.stretch);
    standin::gdi::SetDisplayDepth(c.depth);
    Start();
    Feed(packets);
    EXPECT_EQ(Blits(), c.blits ? packets.size() : 0u);
    EXPECT_GT(Psnr(Shown(), MovingPattern(5, 320, 240)), c.min_psnr);
    // Nothing outside the rectangle.
    standin::gdi::Image img = standin::gdi::ReadWindow(hwnd_);
    EXPECT_EQ(img.At(kVideoRect.left - 1, kVideoRect.top + 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(img.At(kVideoRect.right, kVideoRect.bottom - 10) & 0xFFFFFF, 0u);
    EXPECT_TRUE(standin::gdi::SavePng(img, std::string("remote_video_") + c.name + ".png"));
    channel_.reset();
    standin::gdi::SetDisplayDepth(32);
  }
}

TEST_F(ReceiveTest, TheStreamRulesDecideWhichPacketsAreDrawn) {
  std::vector<Packet> small = EncodeStream(320, 240, 20, 15);  // key frames at 0 and 15
  std::vector<Packet> large = EncodeStream(640, 480, 3, 15, 100);
  auto damaged = small[1];
  damaged.bytes[damaged.bytes.size() / 2] ^= 0x08;
  auto cut = small[1];
  cut.bytes.resize(cut.bytes.size() / 2);
  // A packet that announces 320 x 240 but carries a 640 x 480 key frame.
  auto mislabelled = large[0];
  VideoPacketHeader h;
  ReadVideoPacketHeader(mislabelled.bytes, &h);
  h.wWidth = 320;
  h.wHeight = 240;
  h.bKeySequence = 9;
  WriteVideoPacketHeader(h, mislabelled.bytes);
  VideoPacketHeader after_small, after_large;
  ReadVideoPacketHeader(small[1].bytes, &after_small);
  ReadVideoPacketHeader(large[2].bytes, &after_large);
  ASSERT_FALSE(large[2].key);
  ASSERT_EQ(after_large.bKeySequence, after_small.bKeySequence);
  ASSERT_EQ(after_large.bFramesSinceKey, after_small.bFramesSinceKey + 1);
  auto pick = [&](std::initializer_list<int> frames) {
    std::vector<Packet> out;
    for (int f : frames) out.push_back(small[f]);
    return out;
  };
  auto join = [](std::vector<Packet> a, const std::vector<Packet>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    std::vector<Packet> packets;
    size_t drawn;
    int last_frame;  // the frame the window shows at the end
    int width;       // of that frame, shown stretched to 320 x 240
    double min_psnr = 34.0;
  };
  const Case cases[] = {
      {"a late joiner starts at the next key frame", pick({5, 6, 7, 14, 15, 16, 17}), 3, 17, 320},
      {"a lost frame stops the picture until the next key frame", pick({0, 1, 2, 3, 5, 6, 15, 16}), 6, 16, 320},
      {"a damaged frame", join(join(pick({0}), {damaged}), pick({2, 3, 15})), 2, 15, 320},
      {"a cut frame", join(join(pick({0}), {cut}), pick({2, 15, 16})), 3, 16, 320},
      {"a size change waits for a key frame of the new size", join(pick({0, 1}), {large[1], large[2]}), 2, 1, 320},
      // large[2] is next in sequence after small[1]: only its size keeps it
      // out, and the old stream goes on as if it had never come.
      {"a non-key frame of a new size leaves the picture running", join(join(pick({0, 1}), {large[2]}), pick({2, 3})),
       4, 3, 320},
      // Shrunk to the rectangle by dropping pixels, so sharp edges land a
      // pixel apart from the reference's.
      {"a key frame of a new size changes it", join(pick({0, 1}), {large[0], large[1]}), 4, 101, 640, 24.0},
      {"a frame of another size than announced", join(pick({0, 1}), {mislabelled, small[2]}), 2, 1, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin::ddraw::Reset();
    Start();
    Feed(c.packets);
    EXPECT_EQ(Blits(), c.drawn);
    EXPECT_GT(Psnr(Shown(), Shrunk(MovingPattern(c.last_frame, c.width, c.width * 3 / 4))), c.min_psnr);
    channel_.reset();
  }
}

// Frames since a key frame count to 255; the frame after that never
// follows, so the picture waits for the next key frame.
TEST_F(ReceiveTest, TheFrameAfterTheTwoHundredFiftyFifthSinceAKeyFrameWaitsForTheNext) {
  std::vector<Packet> packets = EncodeStream(64, 48, 258, 300);
  ASSERT_FALSE(packets[256].key);
  Start();
  Feed(packets);
  EXPECT_EQ(Blits(), 256u);
}

TEST_F(ReceiveTest, GarbageIsDroppedWithoutDrawing) {
  std::vector<Packet> packets = EncodeStream(320, 240, 2, 15);
  Start();
  std::mt19937 random(11);
  std::vector<Packet> garbage;
  for (size_t length : {1u, 8u, 9u, 64u, 5000u}) {
    Packet p;
    for (size_t i = 0; i < length; ++i) p.bytes.push_back(static_cast<uint8_t>(random()));
    garbage.push_back(p);
  }
  // Well-formed headers around nonsense: sizes 0 and above 2048, and a key
  // frame of a good size whose frame is noise.
  for (auto [w, hgt] :
       {std::pair{0, 240}, std::pair{320, 0}, std::pair{4000, 240}, std::pair{320, 2100}, std::pair{320, 240}}) {
    Packet p;
    p.bytes.resize(3000);
    for (auto& b : p.bytes) b = static_cast<uint8_t>(random());
    VideoPacketHeader h;
    h.bKeySequence = 3;
    h.bFlags = 1 | kVideoKeyFrameFlag;
    h.wWidth = static_cast<WORD>(w);
    h.wHeight = static_cast<WORD>(hgt);
    WriteVideoPacketHeader(h, p.bytes);
    garbage.push_back(p);
  }
  Feed(garbage);
  EXPECT_EQ(Blits(), 0u);
  Feed(packets);
  EXPECT_EQ(Blits(), 2u);
}

TEST_F(ReceiveTest, HiddenFramesAreDecodedSoThePictureResumesAtOnce) {
  std::vector<Packet> packets = EncodeStream(320, 240, 6, 15);
  Start();
  Feed({packets[0], packets[1]});
  channel_->SetVisible(0);
  Feed({packets[2], packets[3]});
  EXPECT_EQ(Blits(), 2u);
  channel_->SetVisible(1);
  Feed({packets[4]});
  EXPECT_EQ(Blits(), 3u);
  EXPECT_GT(Psnr(Shown(), MovingPattern(4, 320, 240)), 36.0);
}

TEST_F(ReceiveTest, ANewRectangleTakesTheNextFrame) {
  std::vector<Packet> packets = EncodeStream(320, 240, 3, 15);
  Start();
  Feed({packets[0]});
  RECT whole{0, 0, 400, 300};
  channel_->SetClientRect(&whole);
  Feed({packets[1]});
  std::vector<standin::ddraw::BltRecord> blts = standin::ddraw::Blts();
  ASSERT_EQ(blts.size(), 2u);
  EXPECT_EQ(blts[1].dest.right - blts[1].dest.left, 400);
  standin::gdi::Image img = standin::gdi::ReadWindow(hwnd_);
  EXPECT_NE(img.At(5, 5) & 0xFFFFFF, 0u);
}

TEST_F(ReceiveTest, ARestartedReceiverWaitsForTheNextKeyFrame) {
  std::vector<Packet> packets = EncodeStream(320, 240, 17, 15);
  Start();
  Feed({packets[0], packets[1]});
  EXPECT_EQ(channel_->IsReceived(), 1);
  channel_->StopReceiver();
  EXPECT_EQ(channel_->IsReceived(), 0);
  EXPECT_EQ(standin::ddraw::Live().Total(), 0);
  channel_->StartReceiver(hwnd_);
  channel_->SetClientRect(&kVideoRect);
  Feed({packets[2], packets[3], packets[15], packets[16]});
  EXPECT_EQ(Blits(), 4u);
}

TEST_F(ReceiveTest, AFullQueueMakesRoomByDroppingItsOldestPackets) {
  std::vector<Packet> packets = EncodeStream(320, 240, 5, 15);
  Packet junk{std::vector<uint8_t>(20, 0x77), 0, false};
  struct Case {
    const char* name;
    std::vector<Packet> pushed;
    size_t drawn;
  };
  const Case cases[] = {
      {"the key frame is among the newest three", {junk, junk, packets[0], packets[1], packets[2]}, 3},
      {"the key frame was the oldest", {packets[0], packets[1], packets[2], packets[3], packets[4]}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin::ddraw::Reset();
    channel_ = std::make_unique<CVideoRecvChannel>();
    for (const Packet& p : c.pushed) Push(p);  // no worker yet: the queue fills
    EXPECT_EQ(channel_->GetFilledCount(), 3u);
    channel_->StartReceiver(hwnd_);
    channel_->SetClientRect(&kVideoRect);
    WaitIdle();
    EXPECT_EQ(Blits(), c.drawn);
    channel_.reset();
  }
}

TEST_F(ReceiveTest, AGoneWindowGetsNothingAndTheChannelStopsWhenDeleted) {
  std::vector<Packet> packets = EncodeStream(320, 240, 4, 15);
  Start();
  Feed({packets[0], packets[1]});
  DestroyWindow(hwnd_);
  Feed({packets[2], packets[3]});
  EXPECT_EQ(Blits(), 2u);
  // Deleting a running channel ends its worker first.
  Push(packets[0]);
  channel_.reset();
}

}  // namespace
