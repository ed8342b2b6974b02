// The three roads end to end over the network library and the media-server
// fixture on loopback. Host B is a page with Mavrion's two controls, driven
// through IDispatch as the hall's page drives them; the other hosts (A, and
// C where a second one is needed) are engines of their own in this process,
// each with its own network client, microphone or camera.
//
//   login  B's AVManager logs in; OnLoginResult says what the server said.
//   audio  speech into A's microphone comes out of B's speaker: aligned, it
//          is what the codec makes of A's input, bit for bit; A and C
//          talking at once are mixed with saturation.
//   video  A's camera shows in B's RemoteVideo window as decoded; UserID
//          switches to C's camera; Visible 0 stops the drawing.

#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Mavrion.h"
#include "audio_fixture.h"
#include "av_engine.h"
#include "divx_decoder.h"
#include "divx_encoder.h"
#include "divx_library.h"
#include "engine_helpers.h"
#include "page_helpers.h"
#include "speech.h"
#include "standin/com.h"
#include "standin/ddraw.h"
#include "standin/detail/wav.h"
#include "standin/dshow.h"
#include "standin/gdi.h"
#include "standin/user32.h"
#include "standin/wave.h"
#include "standin/win32.h"
#include "standin/winsock.h"
#include "testing/host_page.h"
#include "testing/media_server.h"
#include "testing/temp_dir.h"
#include "testing/video_frames.h"
#include "testing/wait.h"

namespace {

namespace sw = standin::win32;
namespace wv = standin::wave;
using hall::testing::ControlContainer;
using hall::testing::DispArg;
using hall::testing::HostPage;
using hall::testing::MediaServer;
using hall::testing::RgbImage;
using mavrion_test::Events;
using mavrion_test::EventsOf;
using mavrion_test::HasEvent;
using mavrion_test::Packet;
using mavrion_test::Short;

constexpr DWORD kRoom = 12;
constexpr DWORD kDesk = 3;
constexpr DWORD kUserA = 101;
constexpr DWORD kUserB = 202;
constexpr DWORD kUserC = 303;
constexpr UINT kMicA = 0;
constexpr UINT kMicC = 1;
constexpr UINT kSpeakerB = 0;
constexpr int kBlockSamples = 480;
constexpr RECT kManagerPlace = {0, 0, 320, 240};
constexpr RECT kVideoPlace = {320, 0, 640, 240};

// Everything the speaker was given, as samples.
std::vector<int16_t> SpeakerSamples(UINT device) {
  std::vector<int16_t> out;
  for (const wv::WrittenBlock& b : wv::SpeakerBlocks(device)) {
    for (size_t i = 0; i + 1 < b.data.size(); i += 2) {
      out.push_back(static_cast<int16_t>(b.data[i] | (b.data[i + 1] << 8)));
    }
  }
  return out;
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(count));
}

// One block of a run of samples.
const int16_t* Block(const std::vector<int16_t>& run, size_t block) { return run.data() + block * kBlockSamples; }
size_t Blocks(const std::vector<int16_t>& run) { return run.size() / kBlockSamples; }

// Whether an output block is the talkers' given blocks (nullptr: that
// talker added nothing) added one after the other, in the order of their
// user ids, each sum held within +-32767.
bool IsMix(const int16_t* out, const int16_t* a, const int16_t* c) {
  for (size_t i = 0; i < kBlockSamples; ++i) {
    int sum = std::clamp(a ? a[i] : 0, -32767, 32767);
    sum = std::clamp(sum + (c ? c[i] : 0), -32767, 32767);
    if (out[i] != sum) return false;
  }
  return true;
}

// A stretch of the speaker's output that is the talkers' decoded speech:
// where it begins in the output and in each talker's run, how many output
// blocks it covers, how many of them held both talkers.
struct MixRun {
  size_t out = 0;
  size_t a = 0, c = 0;
  size_t blocks = 0;
  size_t both = 0;
};

// Follows the output from block `at`, each talker at its next block (a
// talker whose packet was late adds nothing to a block and goes on with the
// next one), as long as every block is such a mix.
MixRun Follow(const std::vector<int16_t>& out, size_t at, const std::vector<int16_t>& a, size_t ia,
              const std::vector<int16_t>* c, size_t ic) {
  MixRun run{at, ia, ic, 0, 0};
  for (size_t b = at; b < Blocks(out); ++b) {
    const int16_t* next_a = ia < Blocks(a) ? Block(a, ia) : nullptr;
    const int16_t* next_c = c && ic < Blocks(*c) ? Block(*c, ic) : nullptr;
    if (next_a && next_c && IsMix(Block(out, b), next_a, next_c)) {
      ++ia, ++ic, ++run.both;
    } else if (next_a && IsMix(Block(out, b), next_a, nullptr)) {
      ++ia;
    } else if (next_c && IsMix(Block(out, b), nullptr, next_c)) {
      ++ic;
    } else if (!IsMix(Block(out, b), nullptr, nullptr)) {
      break;
    }
    ++run.blocks;
  }
  return run;
}

// The first stretch of the output from block `from` on that is talker A's
// run (and C's, when given) mixed: it begins at the first block where each
// talker's blocks line up exactly, and is the longest one from there. Empty
// when none does.
MixRun Anchor(const std::vector<int16_t>& out, size_t from, const std::vector<int16_t>& a,
              const std::vector<int16_t>* c) {
  MixRun best;
  for (size_t b = from; b < Blocks(out) && best.blocks == 0; ++b) {
    if (IsMix(Block(out, b), nullptr, nullptr)) continue;
    for (size_t ia = 0; ia < Blocks(a); ++ia) {
      const size_t talkers_c = c ? Blocks(*c) : 1;
      for (size_t ic = 0; ic < talkers_c; ++ic) {
        if (!IsMix(Block(out, b), Block(a, ia), c ? Block(*c, ic) : nullptr)) continue;
        MixRun r = Follow(out, b, a, ia, c, ic);
        if (r.blocks > best.blocks) best = r;
      }
    }
  }
  return best;
}

// Every stretch of the output that is the talkers' runs mixed. A stretch
// ends where a block was lost on the way (the receiver's queue was full) or
// the sender's capture had to drop one of the microphone's blocks; the next
// begins where the blocks line up again, once the decoder (or encoder) has
// settled. The first blocks a receiver decodes after joining a stream
// differ in the same way, so no stretch begins there.
std::vector<MixRun> FindMixes(const std::vector<int16_t>& out, const std::vector<int16_t>& a,
                              const std::vector<int16_t>* c) {
  std::vector<MixRun> runs;
  for (size_t b = 0; b < Blocks(out);) {
    MixRun r = Anchor(out, b, a, c);
    if (r.blocks == 0) break;
    runs.push_back(r);
    b = r.out + r.blocks;
  }
  return runs;
}

// Totals over the stretches of a few blocks or more (a shorter one could
// line up by chance).
MixRun Total(const std::vector<MixRun>& runs) {
  MixRun total;
  for (const MixRun& r : runs) {
    if (r.blocks < 4) continue;
    total.blocks += r.blocks;
    total.both += r.both;
  }
  return total;
}

MixRun Longest(const std::vector<MixRun>& runs) {
  MixRun longest;
  for (const MixRun& r : runs) {
    if (r.blocks > longest.blocks) longest = r;
  }
  return longest;
}

RgbImage WindowPicture(HWND hwnd) {
  standin::gdi::Image image = standin::gdi::ReadWindow(hwnd);
  RgbImage out{image.width, image.height, {}};
  for (uint32_t p : image.pixels) out.pixels.push_back(p & 0xFFFFFF);
  return out;
}

// The share of a picture's pixels that are white.
double WhiteShare(const RgbImage& picture) {
  if (picture.Empty()) return 0;
  return static_cast<double>(std::count(picture.pixels.begin(), picture.pixels.end(), 0xFFFFFFu)) /
         static_cast<double>(picture.pixels.size());
}

// What a receiver makes of a camera's stream: the frames encoded as the
// sending engine encodes them (the same encoder and settings give the same
// stream) and decoded again.
std::vector<RgbImage> DecodedStream(const std::vector<RgbImage>& frames) {
  BITMAPINFOHEADER in{};
  in.biSize = sizeof in;
  in.biWidth = frames[0].width;
  in.biHeight = frames[0].height;
  in.biPlanes = 1;
  in.biBitCount = 24;
  in.biCompression = BI_RGB;
  in.biSizeImage = static_cast<DWORD>(hall::testing::DibRowBytes(in.biWidth, 24) * in.biHeight);
  EncoderParams params{0, 15, 15, 80, 80, 100000};
  CDivxEncoder encoder;
  EXPECT_EQ(encoder.Open(&in, &params), 1);
  CDivxDecoder decoder;
  EXPECT_EQ(decoder.Open(&in, nullptr), 1);
  std::vector<uint8_t> packet(524288);
  std::vector<uint8_t> picture(in.biSizeImage);
  std::vector<RgbImage> out;
  for (const RgbImage& frame : frames) {
    std::vector<uint8_t> dib = hall::testing::ToDib(frame, 24);
    VideoCodecFrame e{dib.data(), static_cast<DWORD>(dib.size()), packet.data(), static_cast<DWORD>(packet.size()), 0};
    EXPECT_EQ(encoder.Process(&e), 1);
    VideoCodecFrame d{packet.data(), e.dwOutputLength, picture.data(), static_cast<DWORD>(picture.size()), 0};
    EXPECT_EQ(decoder.Process(&d), 1);
    out.push_back(hall::testing::FromDib(picture.data(), in.biWidth, in.biHeight, 24));
  }
  return out;
}

class RoadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::com::UseRegistryFile("");
    standin::com::Reset();
    sw::ResetKernel();
    sw::ResetKernelFiles();
    sw::ResetUser();
    standin::gdi::Reset();
    standin::ddraw::Reset();
    standin::dshow::Reset();
    wv::Reset();
    wv::SetInputDevices({"Mic A", "Mic C"});
    wv::SetOutputDevices({"Speaker B"});
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(LoadDivx(nullptr), 1) << "the other hosts' codec";
    ASSERT_NE(mavrion_test::MavrionModule(), nullptr);
    ASSERT_EQ(mavrion_test::MavrionExport("DllRegisterServer")(), S_OK);
    server_ = std::make_unique<MediaServer>();
  }
  void TearDown() override {
    for (auto& host : hosts_) EXPECT_TRUE(mavrion_test::DeleteWhileTimePasses(std::move(host)));
    hosts_.clear();
    page_.reset();
    sw::PumpUntilIdle();
    EXPECT_TRUE(server_->Violations().empty());
    server_.reset();
    EXPECT_EQ(mavrion_test::MavrionExport("DllCanUnloadNow")(), S_OK);
    EXPECT_EQ(wv::LiveStreams(), 0);
    EXPECT_EQ(standin::dshow::Live().Total(), 0);
    UnloadDivx();
    CoUninitialize();
    standin::dshow::Reset();
    standin::ddraw::Reset();
    sw::ResetKernel();
  }

  // Host B: the page with both controls, logged in.
  void OpenHostB() {
    page_ = std::make_unique<HostPage>(640, 240);
    HRESULT hr = E_FAIL;
    manager_ = &page_->Place(CLSID_AVManager, kManagerPlace, &hr);
    ASSERT_EQ(hr, S_OK);
    video_ = &page_->Place(CLSID_RemoteVideo, kVideoPlace, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(Login(kUserB), 1);
    ASSERT_TRUE(sw::PumpUntil([&] { return HasEvent(*manager_, 1, {1}); }));
    // The page painted once: a first paint still due would erase the first
    // frames drawn.
    sw::PumpUntilIdle();
  }
  // B's AVManager.Login through IDispatch; its pVal.
  LONG Login(DWORD user) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(manager_->Call(L"Login",
                             {DispArg(static_cast<LONG>(kRoom)), DispArg(static_cast<LONG>(kDesk)),
                              DispArg(static_cast<LONG>(user)), DispArg(L"127.0.0.1"),
                              Short(static_cast<SHORT>(server_->port()))},
                             &v),
              S_OK);
    return v.vt == VT_I4 ? v.lVal : -1;
  }
  LONG CallB(const wchar_t* member, const std::vector<DispArg>& args) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(manager_->Call(member, args, &v), S_OK) << member;
    return v.vt == VT_I4 ? v.lVal : -1;
  }
  HRESULT PutVideo(const wchar_t* property, LONG value) {
    return video_->Call(property, {DispArg(value)}, nullptr, DISPATCH_PROPERTYPUT);
  }

  // Another host: an engine of its own, logged in as `user`.
  mavrion_test::CountingEngine& OpenHost(DWORD user) {
    auto owned = std::make_unique<mavrion_test::CountingEngine>();
    mavrion_test::CountingEngine& host = *owned;
    hosts_.push_back(std::move(owned));
    EXPECT_EQ(host.Login(kRoom, kDesk, user, L"127.0.0.1", static_cast<short>(server_->port()), nullptr, 0), S_OK);
    EXPECT_TRUE(hall::testing::WaitUntil([&] { return server_->IsLoggedIn(user); }));
    return host;
  }

  std::unique_ptr<MediaServer> server_;
  std::unique_ptr<HostPage> page_;
  ControlContainer* manager_ = nullptr;
  ControlContainer* video_ = nullptr;
  std::vector<std::unique_ptr<CAVEngine>> hosts_;
  hall::testing::TempDir dir_;
};

// ---- Login ---------------------------------------------------------------------------------

TEST_F(RoadsTest, LoginThroughTheManagerFiresTheServersAnswer) {
  struct Case {
    const char* name;
    MediaServer::LoginAnswer answer;
    LONG result;
  };
  const Case cases[] = {{"accepted", MediaServer::LoginAnswer::Accept, 1},
                        {"refused", MediaServer::LoginAnswer::Refuse, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->SetLoginAnswer(c.answer);
    page_ = std::make_unique<HostPage>(320, 240);
    HRESULT hr = E_FAIL;
    manager_ = &page_->Place(CLSID_AVManager, kManagerPlace, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(Login(kUserB), 1) << "the client opened";
    ASSERT_TRUE(sw::PumpUntil([&] { return !manager_->Events().empty(); }));
    EXPECT_EQ(EventsOf(*manager_), (Events{{1, {c.result}}}));
    page_.reset();
  }
}

// ---- Audio ---------------------------------------------------------------------------------

class AudioRoadTest : public RoadsTest {
 protected:
  static constexpr size_t kSpokenBlocks = 100;  // 6 s of sound
  // What must line up at B's speaker, bit for bit: 5.4 s of it, all but
  // the blocks B holds back before it plays and a few for its decoder,
  // which joined the stream late, to settle.
  static constexpr size_t kMatchedBlocks = 90;
  static constexpr uint32_t kBlockMs = 60;
  // How long the requests and the peer links may take to settle.
  static constexpr size_t kSettleBlocks = 400;

  void SetUp() override {
    RoadsTest::SetUp();
    // The clock moves by hand, one block at a time, and only once the last
    // block has made its way: so the microphones, the network and the
    // speaker stay in step however busy the machine is.
    sw::SetManualTime(10000);
  }

  // B listens to the talkers (user and microphone). Each microphone is
  // silent until B has heard from every talker, however long the requests
  // and the peer links take to settle; then `speak` sets what the
  // microphones say, given the samples of silence each has recorded so far,
  // and the talk goes on until B's speaker has been given kSpokenBlocks
  // more blocks. Returns B's speaker output.
  std::vector<int16_t> Talk(const std::vector<std::pair<DWORD, UINT>>& talkers,
                            const std::function<void(size_t silent)>& speak) {
    OpenHostB();
    EXPECT_EQ(CallB(L"StartAudioPlayer", {DispArg(static_cast<LONG>(kSpeakerB))}), 1);
    std::vector<mavrion_test::CountingEngine*> hosts;
    for (auto [user, mic] : talkers) {
      wv::PlaySilence(mic);
      EXPECT_EQ(CallB(L"StartRecvAudio", {DispArg(static_cast<LONG>(user))}), 1);
      hosts.push_back(&OpenHost(user));
    }
    for (size_t t = 0; t < talkers.size(); ++t) EXPECT_EQ(hosts[t]->StartAudioCapture(talkers[t].second), S_OK);
    auto heard = [&] {
      for (auto [user, mic] : talkers) {
        if (!HasEvent(*manager_, 2, {static_cast<LONG>(user), 1})) return false;
      }
      return true;
    };
    size_t blocks = 0;
    for (; !heard(); ++blocks) {
      if (blocks == kSettleBlocks || !StepBlock(hosts)) {
        ADD_FAILURE() << "B did not hear every talker within " << blocks << " blocks";
        return {};
      }
    }
    speak(blocks * kBlockSamples);
    const size_t played = wv::SpeakerBlocks(kSpeakerB).size();
    for (size_t step = 0; wv::SpeakerBlocks(kSpeakerB).size() < played + kSpokenBlocks; ++step) {
      if (!StepBlock(hosts)) {
        ADD_FAILURE() << "the road stopped at block " << step;
        break;
      }
    }
    return SpeakerSamples(kSpeakerB);
  }

  // One block of time: each talker's microphone gives a block, which its
  // capture worker sends; the network carries it to B, which queues it; B's
  // speaker plays a block and its player gives it the next. False when a
  // stage does not finish within the bound.
  bool StepBlock(const std::vector<mavrion_test::CountingEngine*>& talkers) {
    std::vector<size_t> taken;
    for (const auto* t : talkers) taken.push_back(t->BlocksTaken() + 1);
    sw::AdvanceClock(kBlockMs);
    wv::WaitForDevices();
    auto sent = [&] {
      for (size_t i = 0; i < talkers.size(); ++i) {
        if (talkers[i]->BlocksTaken() < taken[i]) return false;
      }
      return true;
    };
    // The server first: what it relays is at B before B's readers are
    // looked at.
    auto arrived = [&] { return server_->Settled() && standin::winsock::DatagramsSettled(); };
    auto fed = [] {
      const std::vector<wv::WrittenBlock> blocks = wv::SpeakerBlocks(kSpeakerB);
      const auto done = std::count_if(blocks.begin(), blocks.end(), [](const auto& b) { return b.done; });
      return blocks.size() >= static_cast<size_t>(done) + CAudioPlayer::kBlocks;
    };
    return sw::PumpUntil(sent) && sw::PumpUntil(arrived) && sw::PumpUntil(fed);
  }

  // What B's channel decodes of a talker's microphone: its packets as the
  // talker's encoder made them from the first block on, decoded in turn.
  static std::vector<int16_t> Decoded(const std::vector<int16_t>& spoken) {
    return mavrion_test::DecodeRun(mavrion_test::MakePackets(spoken));
  }
  // A talker's whole microphone signal: the silence it recorded first, then
  // what it says.
  static std::vector<int16_t> AfterSilence(size_t silent, const std::vector<int16_t>& says) {
    std::vector<int16_t> out(silent, 0);
    out.insert(out.end(), says.begin(), says.end());
    return out;
  }
};

TEST_F(AudioRoadTest, SpeechFromAsMicrophoneIsWhatBsSpeakerPlaysBitExactAfterTheCodec) {
  const std::vector<int16_t>& speech = mavrion_test::Passage();
  ASSERT_GT(speech.size(), (kSpokenBlocks + 20) * kBlockSamples) << "espeak-ng gave no speech";
  std::vector<int16_t> spoken;
  const std::vector<int16_t> out = Talk({{kUserA, kMicA}}, [&](size_t silent) {
    spoken = AfterSilence(silent, speech);
    standin::detail::WavFileSink wav;
    ASSERT_TRUE(wav.Open(dir_.File("speech.wav"), 8000, 1));
    wav.Append(spoken.data(), static_cast<uint32_t>(spoken.size()));
    wav.Close();
    ASSERT_TRUE(wv::PlayWavFile(kMicA, dir_.File("speech.wav"), false));
  });
  EXPECT_TRUE(HasEvent(*manager_, 2, {static_cast<LONG>(kUserA), 1})) << "OnRecvAudioResult";

  const std::vector<int16_t> decoded = Decoded(spoken);
  const std::vector<MixRun> runs = FindMixes(out, decoded, nullptr);
  ASSERT_GE(Total(runs).blocks, kMatchedBlocks) << "B's speaker does not play A's decoded speech";
  const MixRun run = Longest(runs);

  // The level is the speech's, through the codec.
  const size_t count = run.blocks * kBlockSamples;
  const double played = Rms(out, run.out * kBlockSamples, count);
  const double said = Rms(spoken, run.a * kBlockSamples, count);
  EXPECT_GT(said, 500.0);
  EXPECT_NEAR(20 * std::log10(played / said), 0.0, 2.0) << played << " against " << said;
}

TEST_F(AudioRoadTest, TwoTalkersAreMixedWithSaturationAtBsSpeaker) {
  // Two stretches of the passage, each made four times louder (and held
  // within 30000), so that together they often go past 16 bits.
  const std::vector<int16_t>& speech = mavrion_test::Passage();
  const size_t length = (kSpokenBlocks + 30) * kBlockSamples;
  ASSERT_GT(speech.size(), length + 60 * kBlockSamples) << "espeak-ng gave no speech";
  auto loud = [&](size_t from) {
    std::vector<int16_t> out;
    for (size_t i = from; i < from + length; ++i) out.push_back(static_cast<int16_t>(std::clamp(speech[i] * 4, -30000, 30000)));
    return out;
  };
  std::vector<int16_t> a, c;
  const std::vector<int16_t> out = Talk({{kUserA, kMicA}, {kUserC, kMicC}}, [&](size_t silent) {
    a = AfterSilence(silent, loud(0));
    c = AfterSilence(silent, loud(speech.size() - length));  // what A says later
    wv::PlaySamples(kMicA, a, 8000, false);
    wv::PlaySamples(kMicC, c, 8000, false);
  });

  const std::vector<int16_t> decoded_a = Decoded(a);
  const std::vector<int16_t> decoded_c = Decoded(c);
  const std::vector<MixRun> runs = FindMixes(out, decoded_a, &decoded_c);
  ASSERT_GE(Total(runs).blocks, kMatchedBlocks) << "B's speaker does not play A and C mixed";
  EXPECT_GE(Total(runs).both, kMatchedBlocks / 2) << "both talkers at once";
  int16_t peak = 0;
  for (const MixRun& r : runs) {
    const auto first = out.begin() + static_cast<long>(r.out * kBlockSamples);
    peak = std::max(peak, *std::max_element(first, first + static_cast<long>(r.blocks * kBlockSamples)));
  }
  EXPECT_EQ(peak, 32767) << "the peaks are held at 16 bits";
}

// ---- Video ---------------------------------------------------------------------------------

class VideoRoadTest : public RoadsTest {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  void SetUp() override {
    RoadsTest::SetUp();
    standin::dshow::Camera a;
    a.friendly_name = L"Camera A";
    a.capabilities = {{standin::dshow::PixelFormat::Rgb24, kWidth, kHeight}};
    a.stepped = true;
    a.source = standin::dshow::Camera::Source::HandedIn;
    standin::dshow::Camera c = a;
    c.friendly_name = L"Camera C";
    standin::dshow::SetCameras({a, c});
  }

  // Hands the camera its next picture and steps it.
  void Show(int camera, const RgbImage& picture) {
    standin::dshow::HandFrame(camera, picture);
    ASSERT_TRUE(standin::dshow::StepCamera(camera));
  }
  // The RemoteVideo window shows the picture (as decoded).
  bool Shows(const RgbImage& expected) { return hall::testing::Psnr(WindowPicture(video_->ControlWindow()), expected) > 40; }
  bool WaitShows(const RgbImage& expected, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    return sw::PumpUntil([&] { return Shows(expected); }, bound);
  }

  // Streams the pictures from the host's camera to B's RemoteVideo, which
  // shows `user`: first the camera runs until B hears from the user (B's
  // requests and the link settle meanwhile), then the host's encoder starts
  // over (so the next frame is a key frame) and every picture must show in
  // turn as decoded.
  void Stream(CAVEngine& host, int camera, DWORD user, const std::vector<RgbImage>& pictures,
              const std::vector<RgbImage>& decoded) {
    const std::vector<LONG> heard = {static_cast<LONG>(user), 1};
    for (int i = 0; i < 100 && !HasEvent(*manager_, 3, heard); ++i) {
      Show(camera, hall::testing::MovingPattern(1000 + i, kWidth, kHeight));
      sw::PumpUntil([&] { return HasEvent(*manager_, 3, heard); }, std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(HasEvent(*manager_, 3, heard)) << "OnRecvVideoResult: B never heard from the user";
    ASSERT_EQ(host.SetVideoEncoderParam(0, 80, 100000), S_OK);  // the settings the stream began with
    for (size_t i = 0; i < pictures.size(); ++i) {
      Show(camera, pictures[i]);
      ASSERT_TRUE(WaitShows(decoded[i])) << "picture " << i;
    }
  }
};

TEST_F(VideoRoadTest, AsCameraShowsInBsRemoteVideoAndUserIdAndVisibleSteerIt) {
  constexpr int kFrames = 20;
  std::vector<RgbImage> from_a, from_c;
  for (int i = 0; i < kFrames; ++i) {
    from_a.push_back(hall::testing::MovingPattern(i, kWidth, kHeight));
    from_c.push_back(hall::testing::MovingPattern(500 + 3 * i, kWidth, kHeight));
  }
  const std::vector<RgbImage> decoded_a = DecodedStream(from_a);
  const std::vector<RgbImage> decoded_c = DecodedStream(from_c);
  ASSERT_LT(hall::testing::Psnr(decoded_a.back(), decoded_c.back()), 20) << "the two cameras show different things";

  OpenHostB();
  CAVEngine& a = OpenHost(kUserA);
  ASSERT_EQ(a.StartVideoCapture(0, kWidth, kHeight, nullptr), S_OK);
  ASSERT_EQ(PutVideo(L"UserID", static_cast<LONG>(kUserA)), S_OK);
  Stream(a, 0, kUserA, from_a, decoded_a);
  EXPECT_GT(hall::testing::Psnr(WindowPicture(video_->ControlWindow()), from_a.back()), 30) << "A's camera picture";
  EXPECT_TRUE(standin::gdi::SavePng(standin::gdi::ReadWindow(video_->ControlWindow()), "remote_video_a.png"));

  // Another user: C's camera replaces A's in the window.
  ASSERT_EQ(a.StopVideoCapture(), S_OK);
  CAVEngine& c = OpenHost(kUserC);
  ASSERT_EQ(c.StartVideoCapture(1, kWidth, kHeight, nullptr), S_OK);
  ASSERT_EQ(PutVideo(L"UserID", static_cast<LONG>(kUserC)), S_OK);
  Stream(c, 1, kUserC, from_c, decoded_c);
  EXPECT_TRUE(standin::gdi::SavePng(standin::gdi::ReadWindow(video_->ControlWindow()), "remote_video_c.png"));

  // Hidden: the window goes white and nothing is drawn while frames go on
  // arriving (they are decoded); shown again, the next frame is drawn at
  // once.
  const size_t blits = standin::ddraw::Blts().size();
  ASSERT_EQ(PutVideo(L"Visible", 0), S_OK);
  sw::PumpUntilIdle();
  EXPECT_GT(WhiteShare(WindowPicture(video_->ControlWindow())), 0.95) << "hidden";
  for (int i = 0; i < 3; ++i) Show(1, hall::testing::MovingPattern(700 + i, kWidth, kHeight));
  sw::PumpUntilIdle();
  EXPECT_EQ(standin::ddraw::Blts().size(), blits) << "nothing drawn while hidden";
  EXPECT_GT(WhiteShare(WindowPicture(video_->ControlWindow())), 0.95) << "still hidden";
  ASSERT_EQ(PutVideo(L"Visible", 1), S_OK);
  const RgbImage next = hall::testing::MovingPattern(703, kWidth, kHeight);
  Show(1, next);
  EXPECT_TRUE(sw::PumpUntil([&] { return hall::testing::Psnr(WindowPicture(video_->ControlWindow()), next) > 30; }));
}

}  // namespace
