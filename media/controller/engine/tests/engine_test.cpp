// The AV engine over a recording network library: login and logout, the
// receive operations and their first-data notices, the voice send road from
// the scripted microphone, the video send road from a scripted camera, the
// encoder's settings, mixing, the video receivers, and one engine shared by
// every control.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio_fixture.h"
#include "av_engine.h"
#include "base/log_file.h"
#include "divx_decoder.h"
#include "divx_library.h"
#include "engine_helpers.h"
#include "fake_linkora.h"
#include "standin/com.h"
#include "standin/dshow.h"
#include "standin/user32.h"
#include "standin/wave.h"
#include "standin/win32.h"
#include "testing/video_frames.h"
#include "testing/wait.h"

namespace {

namespace sw = standin::win32;
namespace wv = standin::wave;
using fake_linkora::Medium;
using hall::testing::WaitUntil;
using mavrion_test::Packet;
using standin::dshow::Camera;
using standin::dshow::PixelFormat;

// The message id handed to Login as the notify message, so library login results and the engine's
// first-data notices both reach window_ with it.
constexpr UINT kNotifyMessage = WM_USER + 100;

// One posted notice: wParam as the code and lParam as the user id. The defaulted comparison lets
// whole vectors of notices be compared in one EXPECT_EQ.
struct Notice {
  WPARAM code;
  LPARAM user;
  bool operator==(const Notice&) const = default;
};

// A function-local static, because NotifyProc is a plain callback with no test object to reach. It
// outlives every test, so SetUp clears it.
std::vector<Notice>& Notices() {
  static std::vector<Notice> notices;
  return notices;
}

// Window procedure of the EngineNotify class. Notices are recorded only when this thread
// dispatches messages, so tests pump before they look. Other messages get default handling so that
// creating and destroying the window work.
LRESULT CALLBACK NotifyProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == kNotifyMessage) {
    Notices().push_back({wparam, lparam});
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

// A camera with one RGB24 capability whose frames come only on StepCamera, so a test knows exactly
// how many frames went through. Frame times are in 100 ns units: the default 666666 gives 10000000
// / 666666 = 15 frames a second.
Camera SteppedCamera(int width, int height, int64_t frame_time = 666666) {
  Camera c;
  c.capabilities = {{PixelFormat::Rgb24, width, height, frame_time}};
  c.stepped = true;
  return c;
}

class EngineTest : public ::testing::Test {
 protected:
  // Every piece of the environment is reset before anything is made. The engine is created last,
  // after COM, the codec, the log and the window it will notify, so it never sees state left by an
  // earlier test.
  void SetUp() override {
    sw::ResetKernel();
    sw::ResetKernelFiles();
    sw::ResetUser();
    wv::Reset();
    fake_linkora::Reset();
    standin::com::UseRegistryFile("");
    standin::com::Reset();
    standin::dshow::Reset();
    Notices().clear();
    // COM is initialised on this thread before any camera capture is started.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // The video encoder needs the codec loaded. The no-codec test unloads it to show what happens
    // without one.
    ASSERT_EQ(LoadDivx(nullptr), 1);
    // Log lines go to debug output, which Logged and CountLogged read back.
    g_pLogFile = new CLogFile(LOG_TO_DEBUGGER, 2, nullptr, 0);
    WNDCLASSA wc{};
    wc.lpfnWndProc = NotifyProc;
    wc.lpszClassName = "EngineNotify";
    RegisterClassA(&wc);
    // This window is the notify target and, in some tests, a video receiver's window.
    window_ = CreateWindowExA(0, "EngineNotify", "", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    engine_ = std::make_unique<mavrion_test::CountingEngine>();
  }
  // The engine ends first; the checks then show it closed every client, wave stream and capture
  // object. The window is destroyed only after that, because the engine holds it as its notify
  // window.
  void TearDown() override {
    Shutdown();
    EXPECT_EQ(fake_linkora::OpenClients(), 0);
    EXPECT_EQ(wv::LiveStreams(), 0);
    EXPECT_EQ(standin::dshow::Live().Total(), 0);
    DestroyWindow(window_);
    delete g_pLogFile;
    g_pLogFile = nullptr;
    UnloadDivx();
    CoUninitialize();
    standin::dshow::Reset();
    wv::Reset();
    sw::ResetKernel();
  }

  // engine_ is moved out and is null afterwards. A false result means the engine did not finish
  // ending within the bound.
  void Shutdown() { EXPECT_TRUE(mavrion_test::DeleteWhileTimePasses(std::move(engine_))); }

  // The port is a short, so a caller wanting 40000 passes static_cast<short>(40000), which is
  // -25536. The engine must hand the library its 16 bits unchanged.
  HRESULT LogIn(short port = 5000) {
    return engine_->Login(7, 3, 1001, L"127.0.0.1", port, window_, kNotifyMessage);
  }

  // Exact whole-line matching against all debug output so far, so expected strings carry the line
  // ends the engine writes, or none.
  bool Logged(const std::string& line) {
    std::vector<std::string> out = sw::DebugOutput();
    return std::find(out.begin(), out.end(), line) != out.end();
  }
  size_t CountLogged(const std::string& line) {
    std::vector<std::string> out = sw::DebugOutput();
    return static_cast<size_t>(std::count(out.begin(), out.end(), line));
  }

  // The packets the last client wrote, of that medium.
  std::vector<Packet> Written(Medium medium) {
    // Clients lists every client this test opened, closed ones too. back() is the latest login,
    // whose packets stay readable after logout.
    std::vector<fake_linkora::Client> clients = fake_linkora::Clients();
    if (clients.empty()) return {};
    return medium == Medium::Audio ? clients.back().audio : clients.back().video;
  }

  // Lets `blocks` blocks of 60 ms of the microphone pass, each taken by the
  // voice send road (and sent, or dropped) before the next.
  void SpeakBlocks(size_t blocks) {
    // The target is taken before the clock moves, so the wait is for the block this step releases.
    // At the 8000 Hz the tests play, 60 ms is 480 samples. Without the wait, the next advance
    // could bring another block before this one is sent.
    for (size_t i = 0; i < blocks; ++i) {
      const size_t target = engine_->BlocksTaken() + 1;
      sw::AdvanceClock(60);
      wv::WaitForDevices();
      ASSERT_TRUE(WaitUntil([&] { return engine_->BlocksTaken() >= target; }));
    }
  }

  // Notify window of the engine, created in SetUp and destroyed in TearDown after the engine.
  HWND window_ = nullptr;
  // Held as CountingEngine so SpeakBlocks can read BlocksTaken.
  std::unique_ptr<mavrion_test::CountingEngine> engine_;
};

// ---- Login -------------------------------------------------------------------------

TEST_F(EngineTest, LoginOpensOneClientAndASecondLoginClosesTheFirstWithItsAudioChannels) {
  ASSERT_EQ(LogIn(static_cast<short>(40000)), S_OK);
  std::vector<fake_linkora::Client> clients = fake_linkora::Clients();
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0].room, 7u);
  EXPECT_EQ(clients[0].desk, 3u);
  EXPECT_EQ(clients[0].user, 1001u);
  EXPECT_EQ(clients[0].server, "127.0.0.1");
  // 40000 reached the engine as the short -25536.
  EXPECT_EQ(clients[0].port, 40000) << "a port above 32767 passes as its 16 bits";
  EXPECT_EQ(clients[0].window, window_);
  EXPECT_EQ(clients[0].message, kNotifyMessage);
  EXPECT_TRUE(Logged(
      "Login Server,RoomID = 7,DeskID = 3,UserID = 1001,ServerIP = 127.0.0.1,ServerPort = 40000.\r\n"));
  EXPECT_TRUE(engine_->IsLoggedIn());

  ASSERT_EQ(engine_->StartRecvAudio(5), S_OK);
  EXPECT_TRUE(engine_->HasAudioChannel(5));
  // A second login on a logged-in engine closes the first client before opening the new one, as
  // the recorded call order shows.
  ASSERT_EQ(LogIn(), S_OK);
  EXPECT_FALSE(engine_->HasAudioChannel(5)) << "the second login dropped the first one's channels";
  EXPECT_EQ(fake_linkora::Calls(), (std::vector<std::string>{"Open", "StartRecvAudio 5", "Close", "Open"}));
  EXPECT_EQ(fake_linkora::OpenClients(), 1);

  ASSERT_EQ(engine_->Logout(), S_OK);
  EXPECT_FALSE(engine_->IsLoggedIn());
  EXPECT_EQ(fake_linkora::OpenClients(), 0);
  EXPECT_TRUE(Logged("Start to Logout server.\r\n"));
  EXPECT_TRUE(Logged("Logout server success.\r\n"));
}

TEST_F(EngineTest, ALoginTheLibraryRefusesFailsAndLeavesTheEngineLoggedOut) {
  // The library's next open returns no handle, so Login fails.
  fake_linkora::FailNextOpen();
  EXPECT_EQ(LogIn(), E_FAIL);
  EXPECT_FALSE(engine_->IsLoggedIn());
  // A null address reaches the library as null (which refuses it) and is
  // logged without being read.
  EXPECT_EQ(engine_->Login(1, 2, 3, nullptr, 5000, window_, kNotifyMessage), E_FAIL);
  // The null address is printed as "(null)" in the log line.
  EXPECT_TRUE(Logged("Login Server,RoomID = 1,DeskID = 2,UserID = 3,ServerIP = (null),ServerPort = 5000.\r\n"));
  EXPECT_FALSE(engine_->IsLoggedIn());
}

TEST_F(EngineTest, ReceiveOperationsFailWithoutLoginAndCallNothing) {
  struct Case {
    const char* name;
    // A pointer to member lets one loop drive all four operations with the same user.
    HRESULT (CAVEngine::*op)(DWORD);
  };
  const Case cases[] = {{"StartRecvAudio", &CAVEngine::StartRecvAudio},
                        {"StopRecvAudio", &CAVEngine::StopRecvAudio},
                        {"StartRecvVideo", &CAVEngine::StartRecvVideo},
                        {"StopRecvVideo", &CAVEngine::StopRecvVideo}};
  for (const Case& c : cases) EXPECT_EQ((engine_.get()->*c.op)(9), E_FAIL) << c.name;
  // No library call at all was made, not even for the stops.
  EXPECT_TRUE(fake_linkora::Calls().empty());
  EXPECT_FALSE(engine_->HasAudioChannel(9));
}

TEST_F(EngineTest, AudioChannelsAreOnePerUserAndStoppingAnUnknownUserSucceeds) {
  ASSERT_EQ(LogIn(), S_OK);
  // Stopping a user with no channel still reaches the library, as the first recorded call shows,
  // and succeeds.
  EXPECT_EQ(engine_->StopRecvAudio(4), S_OK) << "no channel, still logged in";
  ASSERT_EQ(engine_->StartRecvAudio(4), S_OK);
  // A second start for the same user calls the library again but keeps one channel, since one stop
  // removes it.
  ASSERT_EQ(engine_->StartRecvAudio(4), S_OK);
  EXPECT_TRUE(engine_->HasAudioChannel(4));
  EXPECT_TRUE(Logged("Start to recv audio 4.\r\n"));
  ASSERT_EQ(engine_->StopRecvAudio(4), S_OK);
  EXPECT_FALSE(engine_->HasAudioChannel(4));
  ASSERT_EQ(engine_->StartRecvVideo(4), S_OK);
  ASSERT_EQ(engine_->StopRecvVideo(4), S_OK);
  EXPECT_FALSE(engine_->HasVideoReceiver(4)) << "receiving video makes no receiver by itself";
  EXPECT_TRUE(Logged("Start to recv video 4.\r\n"));
  EXPECT_TRUE(Logged("Stop to recv video 4.\r\n"));
  EXPECT_EQ(fake_linkora::Calls(),
            (std::vector<std::string>{"Open", "StopRecvAudio 4", "StartRecvAudio 4", "StartRecvAudio 4",
                                      "StopRecvAudio 4", "StartRecvVideo 4", "StopRecvVideo 4"}));
}

// ---- First-data notices --------------------------------------------------------------

TEST_F(EngineTest, TheFirstPacketOfAUserIsNoticedOnceUntilItsChannelStartsAgain) {
  ASSERT_EQ(LogIn(), S_OK);
  // The tone is split into voice packets of 480 samples. Delivering them runs the receive callback
  // that was registered for user 9.
  const std::vector<Packet> voice = mavrion_test::MakePackets(mavrion_test::Tone(480 * 3, 440, 8000));
  ASSERT_EQ(engine_->StartRecvAudio(9), S_OK);
  for (const Packet& p : voice) ASSERT_TRUE(fake_linkora::Deliver(Medium::Audio, 9, p));
  // Notices are posted messages, so they appear only after this thread pumps them.
  sw::PumpUntilIdle();
  EXPECT_EQ(Notices(), (std::vector<Notice>{{AVN_RECV_AUDIO_SUCCESS, 9}}));
  EXPECT_EQ(CountLogged("Recv 9 Audio Data Success."), 1u);

  ASSERT_EQ(engine_->StopRecvAudio(9), S_OK);
  // Restarting creates a new channel whose first packet is noticed again.
  ASSERT_EQ(engine_->StartRecvAudio(9), S_OK);
  ASSERT_TRUE(fake_linkora::Deliver(Medium::Audio, 9, voice[0]));
  sw::PumpUntilIdle();
  EXPECT_EQ(Notices().size(), 2u) << "a new channel notices again";

  // Video: only a user with a receiver is noticed.
  Notices().clear();
  ASSERT_EQ(engine_->StartRecvVideo(11), S_OK);
  const Packet frame(200, 0x33);
  // User 11 receives video but has no receiver yet, so this packet brings no notice.
  ASSERT_TRUE(fake_linkora::Deliver(Medium::Video, 11, frame));
  sw::PumpUntilIdle();
  EXPECT_TRUE(Notices().empty());
  ASSERT_EQ(engine_->AttachVideoReceiver(11, window_), 1);
  // Of the two packets that arrive once a receiver exists, only the first is noticed.
  ASSERT_TRUE(fake_linkora::Deliver(Medium::Video, 11, frame));
  ASSERT_TRUE(fake_linkora::Deliver(Medium::Video, 11, frame));
  sw::PumpUntilIdle();
  EXPECT_EQ(Notices(), (std::vector<Notice>{{AVN_RECV_VIDEO_SUCCESS, 11}}));
  EXPECT_EQ(CountLogged("Recv 11 Video Data Success."), 1u);

  // A user without a channel, and empty packets, are ignored.
  engine_->OnAudioPacket(12, voice[0].data(), static_cast<int>(voice[0].size()));
  engine_->OnAudioPacket(9, nullptr, 104);
  engine_->OnVideoPacket(11, frame.data(), 0);
  sw::PumpUntilIdle();
  EXPECT_EQ(Notices().size(), 1u);
}

// ---- The voice send road ----------------------------------------------------------------

TEST_F(EngineTest, MicrophoneBlocksGoOutAsNumberedVoicePacketsOnlyWhileSendingAndLoggedIn) {
  // The clock is manual from 5000 ms, so the microphone yields a block only when a test advances
  // it.
  sw::SetManualTime(5000);
  const std::vector<int16_t> voice = mavrion_test::Tone(480 * 40, 300, 12000);
  // Device 0 plays these samples at 8000 Hz as microphone input.
  wv::PlaySamples(0, voice, 8000, false);
  ASSERT_EQ(LogIn(), S_OK);
  ASSERT_EQ(engine_->StartAudioCapture(0), S_OK);
  SpeakBlocks(6);
  std::vector<Packet> sent = Written(Medium::Audio);
  ASSERT_EQ(sent.size(), 6u);
  // The expected packets are encoded from the same samples by a fresh encoder. Equality shows the
  // send road starts with fresh encoder state and sequence 0.
  const std::vector<Packet> expected =
      mavrion_test::MakePackets(std::vector<int16_t>(voice.begin(), voice.begin() + 480 * 6));
  EXPECT_EQ(sent, expected) << "104 bytes each, numbered from 0, the microphone's samples encoded";

  // Not sending: the microphone runs on, nothing goes out.
  ASSERT_EQ(engine_->EnableSendAudio(0), S_OK);
  SpeakBlocks(3);
  EXPECT_EQ(Written(Medium::Audio).size(), 6u);
  EXPECT_EQ(wv::LiveStreams(), 1);
  EXPECT_TRUE(Logged("Enable send audio 0.\r\n"));
  // Sending again, the numbers go on where they stopped.
  ASSERT_EQ(engine_->EnableSendAudio(1), S_OK);
  SpeakBlocks(1);
  sent = Written(Medium::Audio);
  ASSERT_EQ(sent.size(), 7u);
  auto header = ReadAudioHeader(sent.back());
  ASSERT_TRUE(header);
  // The sequence is 6, not 9: the three blocks dropped while not sending never reached the
  // encoder, so they did not advance the header.
  EXPECT_EQ(header->sequence, 6);

  // Logged out, blocks are dropped without a client to send them.
  ASSERT_EQ(engine_->Logout(), S_OK);
  // With no handle the send road returns before encoding. The closed client, still last in
  // Clients, keeps its seven packets.
  SpeakBlocks(3);
  EXPECT_EQ(fake_linkora::Clients().back().audio.size(), 7u);
}

TEST_F(EngineTest, ABlockLongerThanTwentyFramesGoesOutAsTwentyFrames) {
  ASSERT_EQ(LogIn(), S_OK);
  // The encoder is opened directly, with no microphone, so each block below goes straight to
  // EncodeAndSendAudio.
  ASSERT_EQ(engine_->OpenAudioEncoder(), 1);
  struct Case {
    size_t samples;
    size_t packet;
  };
  // Whole frames of 240 samples, at most 20; a shorter rest is left out.
  const Case cases[] = {{480, 104}, {4800, 1004}, {7200, 1004}, {100, 4}};
  // Each 240-sample frame becomes 50 bytes after a 4-byte header. 480 samples give 4 + 2 * 50 =
  // 104. 7200 samples are cut to 9600 bytes, which is 4800 samples or 20 frames, giving 1004. 100
  // samples give no whole frame, so only the header goes out.
  for (const Case& c : cases) {
    std::vector<int16_t> block = mavrion_test::Tone(c.samples, 400, 9000);
    engine_->EncodeAndSendAudio(block.data(), static_cast<int>(c.samples * 2));
    ASSERT_FALSE(Written(Medium::Audio).empty());
    EXPECT_EQ(Written(Medium::Audio).back().size(), c.packet) << c.samples << " samples";
  }
  // Closes the encoder that this test opened.
  engine_->CloseAudioEncoder();
}

TEST_F(EngineTest, ARestartedMicrophoneNumbersItsPacketsFromZeroAgain) {
  sw::SetManualTime(5000);
  wv::PlayTone(0, 500, 9000);
  ASSERT_EQ(LogIn(), S_OK);
  ASSERT_EQ(engine_->StartAudioCapture(0), S_OK);
  SpeakBlocks(3);
  // Restarting stops the microphone first; the device acknowledges the stop
  // with its next block, so the clock moves while it waits.
  std::atomic<HRESULT> restarted{E_PENDING};
  // The start blocks until the old stream's stop is acknowledged, and that needs the clock to
  // move. So it runs on another thread while this one advances the clock. E_PENDING marks "not
  // returned yet", since the start yields S_OK or E_FAIL.
  std::thread starter([&] { restarted = engine_->StartAudioCapture(0); });
  EXPECT_TRUE(WaitUntil([&] {
    sw::AdvanceClock(10);
    wv::WaitForDevices();
    return restarted.load() != E_PENDING;
  }));
  starter.join();
  ASSERT_EQ(restarted.load(), S_OK);
  const size_t before = Written(Medium::Audio).size();
  SpeakBlocks(2);
  std::vector<Packet> sent = Written(Medium::Audio);
  // At least two packets follow the restart; blocks taken during the restart may add more.
  ASSERT_GE(sent.size(), before + 2);
  // The first packets after the restart are numbered from 0 again.
  EXPECT_EQ(ReadAudioHeader(sent[before])->sequence, 0);
  EXPECT_EQ(ReadAudioHeader(sent[before + 1])->sequence, 1);
}

TEST_F(EngineTest, AMicrophoneOrSpeakerThatCannotOpenFailsItsStart) {
  // Only the next open fails with this error, so the player's second start below succeeds.
  wv::FailNext(wv::Call::InOpen, MMSYSERR_BADDEVICEID);
  EXPECT_EQ(engine_->StartAudioCapture(0), E_FAIL);
  wv::FailNext(wv::Call::OutOpen, MMSYSERR_BADDEVICEID);
  EXPECT_EQ(engine_->StartAudioPlayer(0), E_FAIL);
  EXPECT_EQ(engine_->StartAudioPlayer(0), S_OK);
  EXPECT_EQ(engine_->StopAudioPlayer(), S_OK);
}

// ---- Mixing ----------------------------------------------------------------------------

TEST_F(EngineTest, TwoTalkersAreMixedWithSaturation) {
  ASSERT_EQ(LogIn(), S_OK);
  // The amplitudes 30000 and 20000 together go past 16 bits at many samples.
  const std::vector<Packet> loud = mavrion_test::MakePackets(mavrion_test::Tone(480 * 6, 200, 30000));
  const std::vector<Packet> other = mavrion_test::MakePackets(mavrion_test::Tone(480 * 6, 200, 20000));
  ASSERT_EQ(engine_->StartRecvAudio(1), S_OK);
  ASSERT_EQ(engine_->StartRecvAudio(2), S_OK);
  for (size_t i = 0; i < loud.size(); ++i) {
    ASSERT_TRUE(fake_linkora::Deliver(Medium::Audio, 1, loud[i]));
    ASSERT_TRUE(fake_linkora::Deliver(Medium::Audio, 2, other[i]));
  }
  // The expected mix is built from each talker's packets decoded on their own.
  const std::vector<int16_t> a = mavrion_test::DecodeRun(loud);
  const std::vector<int16_t> b = mavrion_test::DecodeRun(other);
  bool clipped = false;
  for (size_t block = 0; block < 6; ++block) {
    short out[480] = {};
    // MixAudio takes a byte count: sizeof out is 960 bytes, one 60 ms block of 480 samples from
    // each channel.
    engine_->MixAudio(out, sizeof out);
    for (size_t i = 0; i < 480; ++i) {
      const int sum = a[block * 480 + i] + b[block * 480 + i];
      // Saturation is to ±32767, not -32768. For example, a sum of 40000 is expected as 32767.
      const int expected = std::clamp(sum, -32767, 32767);
      clipped = clipped || expected != sum;
      ASSERT_EQ(out[i], expected) << "block " << block << " sample " << i;
    }
  }
  // This guards that the clamp was really exercised, not just a plain sum.
  EXPECT_TRUE(clipped) << "the two talkers together go past 16 bits";
}

// ---- The video send road ----------------------------------------------------------------

TEST_F(EngineTest, CameraFramesGoOutAsNumberedVideoPacketsThatDecodeToThePicture) {
  standin::dshow::SetCameras({SteppedCamera(320, 240)});
  ASSERT_EQ(LogIn(), S_OK);
  ASSERT_EQ(engine_->StartVideoCapture(0, 320, 240, nullptr), S_OK);
  EXPECT_TRUE(engine_->IsCapturing());
  const int frames = 4;
  // Each step delivers one frame to the streaming thread, which encodes and sends it before the
  // step returns. So the count can be checked at once.
  for (int i = 0; i < frames; ++i) ASSERT_TRUE(standin::dshow::StepCamera(0));
  std::vector<Packet> sent = Written(Medium::Video);
  ASSERT_EQ(sent.size(), static_cast<size_t>(frames));

  BITMAPINFOHEADER out{};
  out.biSize = sizeof out;
  out.biWidth = 320;
  out.biHeight = 240;
  out.biPlanes = 1;
  out.biBitCount = 24;
  out.biCompression = BI_RGB;
  // 320 * 240 * 3 = 230400 bytes of 24-bit output.
  out.biSizeImage = 320 * 240 * 3;
  CDivxDecoder decoder;
  ASSERT_EQ(decoder.Open(&out, nullptr), 1);
  std::vector<uint8_t> picture(out.biSizeImage);
  for (int i = 0; i < frames; ++i) {
    SCOPED_TRACE(i);
    VideoPacketHeader h;
    ASSERT_TRUE(ReadVideoPacketHeader(sent[i], &h));
    // StartVideoHeader leaves the key sequence at 0, and the first key frame advances it to 1.
    EXPECT_EQ(h.bKeySequence, 1) << "the first key frame after the encoder opens carries 1";
    EXPECT_EQ(h.bFramesSinceKey, i);
    EXPECT_EQ(h.EncoderId(), 1);
    EXPECT_EQ(h.IsKeyFrame(), i == 0);
    EXPECT_EQ(h.bFlags & 0xE0, 0);
    EXPECT_EQ(h.bReserved, 0);
    EXPECT_EQ(h.wWidth, 320);
    EXPECT_EQ(h.wHeight, 240);
    // The encoded data starts after the kVideoHeaderBytes header.
    VideoCodecFrame f{sent[i].data() + kVideoHeaderBytes, static_cast<DWORD>(sent[i].size() - kVideoHeaderBytes),
                      picture.data(), static_cast<DWORD>(picture.size()), 0};
    ASSERT_EQ(decoder.Process(&f), 1);
    // The decoded picture must be within 30 dB PSNR of the camera's pattern for frame i.
    EXPECT_GT(hall::testing::Psnr(hall::testing::FromDib(picture.data(), 320, 240, 24),
                                  hall::testing::MovingPattern(i, 320, 240)),
              30.0);
  }

  // Not sending: frames are dropped before the encoder.
  ASSERT_EQ(engine_->EnableSendVideo(0), S_OK);
  // With sending off, the frame is dropped before it is copied or encoded.
  ASSERT_TRUE(standin::dshow::StepCamera(0));
  EXPECT_EQ(Written(Medium::Video).size(), static_cast<size_t>(frames));
  EXPECT_TRUE(Logged("Enable send video 0.\r\n"));

  // New settings reopen the encoder: the stream starts again with a key frame.
  ASSERT_EQ(engine_->EnableSendVideo(1), S_OK);
  // Reopening the encoder calls StartVideoHeader, which sets the key sequence back to 0. So the
  // next key frame carries 1 again.
  ASSERT_EQ(engine_->SetVideoEncoderParam(1, 60, 200000), S_OK);
  EXPECT_TRUE(Logged("Set Video Encoder Param,EncodeMode = 1,Quality = 60,Bitrate = 200000.\r\n"));
  EXPECT_EQ(engine_->GetEncoderParams().lEncoderMode, 1);
  EXPECT_EQ(engine_->GetEncoderParams().lBitrate, 200000);
  ASSERT_TRUE(standin::dshow::StepCamera(0));
  sent = Written(Medium::Video);
  ASSERT_EQ(sent.size(), static_cast<size_t>(frames + 1));
  VideoPacketHeader h;
  ASSERT_TRUE(ReadVideoPacketHeader(sent.back(), &h));
  EXPECT_TRUE(h.IsKeyFrame());
  EXPECT_EQ(h.bKeySequence, 1);

  ASSERT_EQ(engine_->StopVideoCapture(), S_OK);
  EXPECT_FALSE(engine_->IsCapturing());
  // Stopping releases every capture object the camera made.
  EXPECT_EQ(standin::dshow::Live().Total(), 0);
}

TEST_F(EngineTest, TheFrameRateComesFromTheCamerasFrameTime) {
  struct Case {
    int64_t frame_time;
    LONG rate;
  };
  // The rate is 10000000 / frame_time with integer division. 333333 gives 30 and 666666 gives 15.
  // A zero time takes the default 15. 20000000 gives 0, because 10000000 / 20000000 is 0.
  const Case cases[] = {{333333, 30}, {666666, 15}, {0, 15}, {20000000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame_time);
    standin::dshow::SetCameras({SteppedCamera(176, 144, c.frame_time)});
    // No login is needed: the encoder opens from the camera's format alone.
    ASSERT_EQ(engine_->StartVideoCapture(0, 176, 144, nullptr), S_OK) << "a rate of 0 still opens the encoder";
    EXPECT_EQ(engine_->GetEncoderParams().lFrameRate, c.rate);
    EXPECT_EQ(engine_->GetEncoderParams().lFrameRate2, c.rate);
  }
}

// PictureBytes rounds each row up to whole 32-bit words. For 321 pixels at 24 bits: (7704 + 31) /
// 32 = 241 words, so 964 bytes a row. For 2 pixels at 32 bits: 8 bytes a row, so 16 bytes for two
// rows.
TEST(VideoRoadRules, PicturesAndHeadersFollowTheCamerasFormat) {
  struct Case {
    const char* name;
    LONG width, height;
    WORD bits;
    DWORD image;       // the header's image size
    DWORD bytes;       // PictureBytes
    WORD header_height;
  };
  const Case cases[] = {
      {"image size given", 320, 240, 24, 230400, 230400, 240},
      {"no image size", 320, 240, 24, 0, 230400, 240},
      {"rows padded to 4 bytes", 321, 240, 24, 0, 964 * 240, 240},
      {"top-down", 176, -144, 24, 0, 176 * 3 * 144, 144},
      {"top-down, 32 bits", 2, -2, 32, 0, 16, 2},
      {"no width", 0, 240, 24, 0, 0, 240},
      {"a height no camera gives", 320, INT_MIN, 24, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biBitCount = c.bits;
    h.biSizeImage = c.image;
    EXPECT_EQ(PictureBytes(h), c.bytes);
    VideoPacketHeader header;
    // The header starts out filled with nonzero values, so the checks below prove StartVideoHeader
    // clears or replaces each field.
    header.bKeySequence = 9;
    header.bFramesSinceKey = 4;
    header.bFlags = 0xFF;
    header.bReserved = 7;
    StartVideoHeader(&header, h);
    EXPECT_EQ(header.bKeySequence, 0);
    EXPECT_EQ(header.bFramesSinceKey, 0);
    EXPECT_EQ(header.bFlags, kVideoKeyFrameFlag | kVideoEncoderDivx) << "bit 4 kept, bits 5-7 cleared, DivX";
    EXPECT_EQ(header.bReserved, 0);
    EXPECT_EQ(header.wWidth, static_cast<WORD>(c.width));
    EXPECT_EQ(header.wHeight, c.header_height);
  }
  EXPECT_EQ(FrameRate(333333), 30);
  EXPECT_EQ(FrameRate(0), 15);
  // A negative frame time also takes the default rate.
  EXPECT_EQ(FrameRate(-5), 15);
  EXPECT_EQ(FrameRate(20000000), 0);
}

TEST_F(EngineTest, WithoutAUsableCodecTheCameraRunsAndNothingIsSent) {
  // Unloading the codec loaded in SetUp makes the encoder fail to open.
  UnloadDivx();
  standin::dshow::SetCameras({SteppedCamera(320, 240)});
  ASSERT_EQ(LogIn(), S_OK);
  // The start fails, but the camera keeps running. With no buffers, each frame returns from the
  // send road before encoding.
  EXPECT_EQ(engine_->StartVideoCapture(0, 320, 240, window_), E_FAIL);
  EXPECT_TRUE(engine_->IsCapturing()) << "the camera and its preview run on";
  ASSERT_TRUE(standin::dshow::StepCamera(0));
  EXPECT_TRUE(Written(Medium::Video).empty());
  EXPECT_EQ(engine_->SetVideoEncoderParam(0, 80, 100000), E_FAIL) << "reopening fails the same way";
}

TEST_F(EngineTest, AFrameTooLongForTheNetworkOrTheBufferIsDropped) {
  // Noise at the best quality hardly compresses: at 560 x 420 a key frame
  // needs more than the 255 fragments the network library sends; at
  // 640 x 480 more than the packet buffer holds, which the encoder is told.
  struct Case {
    int width, height;
    size_t log_lines;
  };
  const Case cases[] = {{560, 420, 1}, {640, 480, 0}};
  ASSERT_EQ(LogIn(), S_OK);
  // Mode 0 at quality 100 is set before any capture, so each encoder opened below uses it.
  ASSERT_EQ(engine_->SetVideoEncoderParam(0, 100, 100000), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Clearing the kernel files clears the log, so each case counts only its own "too long" line.
    sw::ResetKernelFiles();  // the log so far
    Camera camera = SteppedCamera(c.width, c.height);
    camera.source = Camera::Source::HandedIn;
    standin::dshow::SetCameras({camera});
    // A fixed seed keeps the noise, and so the encoded sizes, the same on every run.
    std::mt19937 random(7);
    hall::testing::RgbImage noise{c.width, c.height, {}};
    for (int i = 0; i < c.width * c.height; ++i) noise.pixels.push_back(random() & 0xFFFFFF);
    const size_t before = Written(Medium::Video).size();
    ASSERT_EQ(engine_->StartVideoCapture(0, c.width, c.height, nullptr), S_OK);
    standin::dshow::HandFrame(0, noise);
    ASSERT_TRUE(standin::dshow::StepCamera(0));
    // At 560 x 420 the encoder's output fits the buffer but is over the network limit, so one line
    // is logged. At 640 x 480 the encoder fails against the buffer size, so it never reaches the
    // size check and logs nothing.
    EXPECT_EQ(Written(Medium::Video).size(), before);
    std::vector<std::string> out = sw::DebugOutput();
    EXPECT_EQ(static_cast<size_t>(std::count_if(out.begin(), out.end(), [](const std::string& l) {
                return l.find("too long to send, dropped.") != std::string::npos;
              })),
              c.log_lines);
    // The next frame that fits is sent.
    standin::dshow::HandFrame(0, hall::testing::MovingPattern(0, c.width, c.height));
    ASSERT_TRUE(standin::dshow::StepCamera(0));
    ASSERT_EQ(Written(Medium::Video).size(), before + 1);
  }
  // The frame the network could not take was counted: the next key frame
  // (the picture changed completely) carries the sequence after it.
  std::vector<Packet> sent = Written(Medium::Video);
  // sent[0] is the frame sent after the 560 x 420 drop. FrameVideoPacket advanced the header for
  // the dropped key frame before its size check, so this key frame carries 2.
  VideoPacketHeader h;
  ASSERT_TRUE(ReadVideoPacketHeader(sent[0], &h));
  EXPECT_TRUE(h.IsKeyFrame());
  EXPECT_EQ(h.bKeySequence, 2);
}

// ---- Video receivers ----------------------------------------------------------------------

TEST_F(EngineTest, AReceiverIsOnePerUserAndIsRemovedOnlyFromItsOwnWindow) {
  HWND other = CreateWindowExA(0, "EngineNotify", "", WS_POPUP | WS_VISIBLE, 0, 0, 160, 120, nullptr, nullptr,
                               nullptr, nullptr);
  // Attaching user 5 again, with another window, moves its one receiver there.
  ASSERT_EQ(engine_->AttachVideoReceiver(5, window_), 1);
  ASSERT_EQ(engine_->AttachVideoReceiver(5, other), 1) << "moves to the other window";
  // The receiver is not in window_ any more, so detaching it from window_ changes nothing.
  engine_->DetachVideoReceiver(5, window_);
  EXPECT_TRUE(engine_->HasVideoReceiver(5)) << "it no longer draws into the first window";
  engine_->SetVideoVisible(5, 0);
  EXPECT_TRUE(Logged("Enable video render,userid = 5,enable = 0.\r\n"));
  // User 6 has no receiver, so nothing is logged for it.
  engine_->SetVideoVisible(6, 0);
  EXPECT_FALSE(Logged("Enable video render,userid = 6,enable = 0.\r\n")) << "an unknown user is ignored";
  engine_->DetachVideoReceiver(5, other);
  EXPECT_FALSE(engine_->HasVideoReceiver(5));

  ASSERT_EQ(engine_->AttachVideoReceiver(5, window_), 1);
  ASSERT_EQ(engine_->AttachVideoReceiver(6, other), 1);
  ASSERT_EQ(LogIn(), S_OK);
  // ShutdownWork removes all receivers and logs out; TearDown still deletes the engine later.
  engine_->ShutdownWork();
  EXPECT_FALSE(engine_->HasVideoReceiver(5));
  EXPECT_FALSE(engine_->HasVideoReceiver(6));
  EXPECT_FALSE(engine_->IsLoggedIn());
  // The window is destroyed only after no receiver draws into it.
  DestroyWindow(other);
}

// ---- The process's engine -------------------------------------------------------------------

TEST_F(EngineTest, ControlsOnTwoThreadsShareOneEngineThatTheLastReleaseDeletes) {
  // The fixture's engine is separate from the process's one engine, which does not exist yet.
  EXPECT_EQ(GetEngine(), nullptr);
  std::atomic<int> ready{0};
  auto take = [&] {
    // A spin barrier makes both threads call AcquireEngine at almost the same moment. That tests
    // that the lock lets only one of them create the engine.
    ++ready;
    while (ready.load() < 2) {
    }
    AcquireEngine();
  };
  std::thread first(take), second(take);
  first.join();
  second.join();
  CAVEngine* engine = GetEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(EngineUsers(), 2);
  // The first release leaves one user, so the engine stays. The second brings the count to 0, then
  // shuts the engine down and deletes it.
  ReleaseEngine();
  EXPECT_EQ(GetEngine(), engine);
  ReleaseEngine();
  EXPECT_EQ(GetEngine(), nullptr);
  EXPECT_EQ(EngineUsers(), 0);
}

}  // namespace
