// "Divx.dll" through its two entry points, loaded by name as Mavrion loads
// it: frames encoded and decoded back keep the picture, every key frame
// starts a stream, and the decoder refuses what does not belong to its
// output: damaged, cut or foreign frames and streams of another size.

#include "divx.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "divx/xvid_format.h"
#include "testing/video_frames.h"

using hall::testing::FromDib;
using hall::testing::MovingPattern;
using hall::testing::Psnr;
using hall::testing::RgbImage;
using hall::testing::ToDib;

namespace {

// Bitmap formats as the camera and the display give them: a header with its
// three colour masks after it.
struct Format {
  // The masks are declared right after the header, so a pointer to header also carries the masks
  // that follow it, as a BI_BITFIELDS format needs.
  BITMAPINFOHEADER header{};
  DWORD masks[3] = {};
};

// An uncompressed bitmap format. biSizeImage is DibRowBytes for the width and depth, times the
// height, which is the picture size the tests allocate.
Format Rgb(int width, int height, int bit_count) {
  Format f;
  f.header.biSize = sizeof(BITMAPINFOHEADER);
  f.header.biWidth = width;
  f.header.biHeight = height;
  f.header.biPlanes = 1;
  f.header.biBitCount = static_cast<WORD>(bit_count);
  f.header.biCompression = BI_RGB;
  f.header.biSizeImage = static_cast<DWORD>(hall::testing::DibRowBytes(width, bit_count) * height);
  return f;
}

// biSize 52 is the 40-byte header plus the three 4-byte masks. The masks give red the top five
// bits, green the middle six and blue the low five.
Format Rgb565(int width, int height) {
  Format f = Rgb(width, height, 16);
  f.header.biSize = 52;
  f.header.biCompression = BI_BITFIELDS;
  f.masks[0] = 0xF800;
  f.masks[1] = 0x07E0;
  f.masks[2] = 0x001F;
  return f;
}

// Loads the library by file name and resolves both exports. If either is missing, ok() is false
// and SetUp stops the test. The destructor frees the module, so the two entry pointers are usable
// only while this object lives.
class DivxLibrary {
 public:
  DivxLibrary() {
    module_ = LoadLibraryA("Divx.dll");
    if (!module_) return;
    encore_ = reinterpret_cast<DIVX_ENTRY>(GetProcAddress(module_, "encore"));
    decore_ = reinterpret_cast<DIVX_ENTRY>(GetProcAddress(module_, "decore"));
  }
  ~DivxLibrary() {
    if (module_) FreeLibrary(module_);
  }
  bool ok() const { return encore_ && decore_; }
  DIVX_ENTRY encore_ = nullptr;
  DIVX_ENTRY decore_ = nullptr;

 private:
  HMODULE module_ = nullptr;
};

// The rate is 15 / 1 frames per second and the bitrate 400000. Tests that ask for DIVX_RC_BITRATE
// pass 0 as the quantizer.
DivxEncoderSettings Settings(int rate_mode, float quantizer, int key_interval) {
  DivxEncoderSettings s{};
  s.rate_mode = rate_mode;
  s.bitrate = 400000;
  s.quantizer = quantizer;
  s.frame_rate = 15;
  s.frame_rate_base = 1;
  s.key_interval = key_interval;
  s.effort = 5;
  return s;
}

// One encoded frame: its bytes, and whether the encoder reported it as an 'I' frame.
struct Encoded {
  std::vector<uint8_t> bytes;
  bool key = false;
};

class DivxTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib_.ok()); }

  // Frames 0..count-1 of the moving pattern, encoded from 24-bit bitmaps.
  std::vector<Encoded> EncodePattern(int width, int height, int count, const DivxEncoderSettings& settings) {
    // EXPECT rather than ASSERT here, because gtest's ASSERT macros only work in functions
    // returning void.
    Format in = Rgb(width, height, 24);
    void* enc = nullptr;
    EXPECT_EQ(lib_.encore_(&enc, ENC_OPT_INIT, &in.header, const_cast<DivxEncoderSettings*>(&settings)), DIVX_OK);
    std::vector<Encoded> out;
    // One 512 KiB output buffer is reused for every frame. Each frame's bytes are copied out
    // before the next call overwrites it.
    std::vector<uint8_t> buffer(512 * 1024);
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> dib = ToDib(MovingPattern(i, width, height), 24);
      DivxEncodeFrame frame{dib.data(), buffer.data(), static_cast<int32_t>(buffer.size()), 0};
      DivxEncodeResult result{};
      EXPECT_EQ(lib_.encore_(enc, ENC_OPT_ENCODE, &frame, &result), DIVX_OK);
      // The encoder writes the length back into frame.length and also reports it in result.length.
      // The two must agree.
      EXPECT_EQ(result.length, frame.length);
      out.push_back({std::vector<uint8_t>(buffer.begin(), buffer.begin() + frame.length), result.frame_type == 'I'});
    }
    EXPECT_EQ(lib_.encore_(enc, ENC_OPT_RELEASE, nullptr, nullptr), DIVX_OK);
    return out;
  }

  // Creates a decoder from an all-zero DivxDecoderCreate, then sets the output format. The masks
  // follow the header, so a 5-6-5 output reaches the decoder whole.
  void* NewDecoder(const Format& out) {
    void* dec = nullptr;
    DivxDecoderCreate create{};
    EXPECT_EQ(lib_.decore_(&dec, DEC_OPT_CREATE, &create, nullptr), DIVX_OK);
    EXPECT_EQ(lib_.decore_(dec, DEC_OPT_SETOUTPUT, const_cast<BITMAPINFOHEADER*>(&out.header), nullptr), DIVX_OK);
    return dec;
  }

  // Callers pass the width in pixels as the stride. The picture must hold at least the output's
  // image size. Returns the decoder's status unchanged.
  int DecodeInto(void* dec, const std::vector<uint8_t>& frame, std::vector<uint8_t>* picture, int stride) {
    DivxDecodeFrame f{picture->data(), frame.data(), static_cast<int32_t>(frame.size()), 1, stride};
    return lib_.decore_(dec, DEC_OPT_DECODE, &f, nullptr);
  }

  DivxLibrary lib_;
};

TEST_F(DivxTest, AnswersAVersionDateTheLoaderAccepts) {
  // The version needs no handle: the entry point answers ENC_OPT_VERSION before anything else.
  EXPECT_GE(lib_.encore_(nullptr, ENC_OPT_VERSION, nullptr, nullptr), DIVX_VERSION_OLDEST_USABLE);
}

// The picture survives the round trip in every output format the display
// can have. Measured on the moving pattern at quantizer 7.2 (quality 80),
// worst frame of 20: 38.2 dB at 320 x 240 and 40.0 dB at 640 x 480 in 24 and
// 32 bits; 5-6-5 output adds its own rounding, 33.4 dB. The floors sit about
// 2 dB below.
TEST_F(DivxTest, FramesComeBackCloseToTheOriginalInEveryDisplayFormat) {
  struct Case {
    const char* name;
    int width, height;
    Format out;
    int bit_count;
    double min_psnr;
  };
  const Case cases[] = {
      {"320x240 to 32 bits", 320, 240, Rgb(320, 240, 32), 32, 36.0},
      {"640x480 to 32 bits", 640, 480, Rgb(640, 480, 32), 32, 38.0},
      {"320x240 to 24 bits", 320, 240, Rgb(320, 240, 24), 24, 36.0},
      {"320x240 to 5-6-5", 320, 240, Rgb565(320, 240), 16, 31.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 20 frames at quantizer 7.2 with a key interval of 15, so frames 0 and 15 are key frames.
    std::vector<Encoded> frames = EncodePattern(c.width, c.height, 20, Settings(DIVX_RC_QUANTIZER, 7.2f, 15));
    void* dec = NewDecoder(c.out);
    // Row bytes of the output depth times the height, the same size the decoder writes.
    size_t bytes = hall::testing::DibRowBytes(c.width, c.bit_count) * c.height;
    std::vector<uint8_t> picture(bytes);
    // Starts above any measured PSNR, so the first frame replaces it.
    double worst = 100;
    for (size_t i = 0; i < frames.size(); ++i) {
      ASSERT_EQ(DecodeInto(dec, frames[i].bytes, &picture, c.width), DIVX_OK) << i;
      RgbImage got = FromDib(picture.data(), c.width, c.height, c.bit_count);
      worst = std::min(worst, Psnr(got, MovingPattern(static_cast<int>(i), c.width, c.height)));
    }
    EXPECT_GT(worst, c.min_psnr);
    EXPECT_EQ(lib_.decore_(dec, DEC_OPT_RELEASE, nullptr, nullptr), DIVX_OK);
  }
}

TEST_F(DivxTest, KeyFramesComeAtTheIntervalAndEachStartsAStream) {
  // 31 frames at an interval of 15 give key frames at 0, 15 and 30. Every other frame must be
  // predicted.
  std::vector<Encoded> frames = EncodePattern(320, 240, 31, Settings(DIVX_RC_BITRATE, 0, 15));
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].key, i % 15 == 0) << i;

  // A decoder that joins at frame 5 refuses the predicted frames until the
  // key frame at 15, then follows the stream.
  Format out = Rgb(320, 240, 32);
  void* dec = NewDecoder(out);
  std::vector<uint8_t> picture(out.header.biSizeImage);
  // Frames 5 to 14 are predicted from frames this decoder never saw, so each of them must fail.
  for (size_t i = 5; i < 15; ++i) EXPECT_NE(DecodeInto(dec, frames[i].bytes, &picture, 320), DIVX_OK) << i;
  for (size_t i = 15; i < frames.size(); ++i) {
    ASSERT_EQ(DecodeInto(dec, frames[i].bytes, &picture, 320), DIVX_OK) << i;
    EXPECT_GT(Psnr(FromDib(picture.data(), 320, 240, 32), MovingPattern(static_cast<int>(i), 320, 240)), 28.0);
  }
  // Released without checking the result; the stream checks above are what this test is about.
  lib_.decore_(dec, DEC_OPT_RELEASE, nullptr, nullptr);
}

// Whatever comes in, the decoder writes nothing outside the picture and
// refuses what it cannot show.
TEST_F(DivxTest, DamagedCutAndForeignFramesAreRefusedWithoutWritingPastThePicture) {
  // Two streams from separate encoders: 320 x 240 to match the output, and 640 x 480 for the size
  // cases.
  std::vector<Encoded> small = EncodePattern(320, 240, 3, Settings(DIVX_RC_QUANTIZER, 7.2f, 15));
  std::vector<Encoded> large = EncodePattern(640, 480, 2, Settings(DIVX_RC_QUANTIZER, 7.2f, 15));
  Format out = Rgb(320, 240, 32);
  const size_t image = out.header.biSizeImage;
  const size_t guard = 4096;

  auto damaged = small[1].bytes;
  // Flips one bit in the middle of the frame, so its trailing check value no longer matches.
  damaged[damaged.size() / 2] ^= 0x40;
  auto cut = small[1].bytes;
  // Keeps two thirds of the frame; for example, 3000 bytes become 2000.
  cut.resize(cut.size() * 2 / 3);
  // Only the last four bytes, the check value, with no body in front of it.
  auto tail_only = std::vector<uint8_t>(small[1].bytes.end() - 4, small[1].bytes.end());
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    int expected;
  };
  const Case cases[] = {
      {"one byte changed", damaged, DIVX_ERR_CORRUPT},
      {"cut short", cut, DIVX_ERR_CORRUPT},
      {"check value only", tail_only, DIVX_ERR_PARAM},
      {"a key frame of 640 x 480", large[0].bytes, DIVX_ERR_SIZE},
      {"a predicted frame after it", large[1].bytes, DIVX_ERR_SIZE},
  };
  void* dec = NewDecoder(out);
  // Every byte starts as 0xA5, the picture included. Only the guard is checked at the end.
  std::vector<uint8_t> picture(image + guard, 0xA5);
  // A matching key frame first, so every case below meets a decoder that is already following a
  // stream.
  ASSERT_EQ(DecodeInto(dec, small[0].bytes, &picture, 320), DIVX_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeInto(dec, c.frame, &picture, 320), c.expected);
  }
  // Back on the right size from its next key frame.
  EXPECT_EQ(DecodeInto(dec, small[0].bytes, &picture, 320), DIVX_OK);

  // Noise that carries a correct check value reaches the MPEG-4 decoder: it
  // may be refused or give a picture, but never more than the picture.
  std::mt19937 random(7);
  // 200 rounds cycle through the three small frames and change 1 to 16 body bytes each (1 + round
  // % 16). The fixed seed 7 makes every run the same.
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> noise = small[round % 3].bytes;
    // The body is everything except the 4-byte check value at the end.
    size_t body = noise.size() - 4;
    for (int k = 0; k < 1 + round % 16; ++k) noise[random() % body] = static_cast<uint8_t>(random());
    // The same CRC-32 as CheckValue, computed over the body only. It is stored low byte first, so
    // 0x11223344 becomes 44 33 22 11.
    uint32_t check = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), noise.data(), static_cast<uInt>(body)));
    for (int i = 0; i < 4; ++i) noise[body + i] = static_cast<uint8_t>(check >> (8 * i));
    // The result is ignored: noise may be decoded or refused. Only the guard is checked.
    DecodeInto(dec, noise, &picture, 320);
  }
  // Each guard byte must still be 0xA5.
  for (size_t i = image; i < picture.size(); ++i) ASSERT_EQ(picture[i], 0xA5) << "written past the picture at " << i;
  lib_.decore_(dec, DEC_OPT_RELEASE, nullptr, nullptr);
}

// Quantizer 2.0 gives a large key frame that must not fit in 999 bytes.
TEST_F(DivxTest, AFrameThatDoesNotFitTheOutputFailsWritesNothingAndTheNextIsAKeyFrame) {
  Format in = Rgb(320, 240, 24);
  DivxEncoderSettings s = Settings(DIVX_RC_QUANTIZER, 2.0f, 15);
  void* enc = nullptr;
  ASSERT_EQ(lib_.encore_(&enc, ENC_OPT_INIT, &in.header, &s), DIVX_OK);
  std::vector<uint8_t> dib = ToDib(MovingPattern(0, 320, 240), 24);
  // The buffer is 1000 bytes but only 999 are offered, so the byte past the offered room is
  // checked as well.
  std::vector<uint8_t> out(1000, 0x5A);
  DivxEncodeFrame frame{dib.data(), out.data(), 999, 0};
  DivxEncodeResult result{};
  EXPECT_EQ(lib_.encore_(enc, ENC_OPT_ENCODE, &frame, &result), DIVX_ERR_OVERFLOW);
  // After a failure the returned length is 0 and no byte of the buffer has changed.
  EXPECT_EQ(frame.length, 0);
  for (uint8_t b : out) ASSERT_EQ(b, 0x5A);
  // The frame after a lost one is a key frame, so a decoder can follow.
  std::vector<uint8_t> room(512 * 1024);
  for (int i = 1; i < 3; ++i) {
    dib = ToDib(MovingPattern(i, 320, 240), 24);
    DivxEncodeFrame next{dib.data(), room.data(), static_cast<int32_t>(room.size()), 0};
    ASSERT_EQ(lib_.encore_(enc, ENC_OPT_ENCODE, &next, &result), DIVX_OK);
    // Frame 1 must be a key frame even though an interval of 15 would make it predicted. Frame 2
    // is predicted again.
    EXPECT_EQ(result.frame_type, i == 1 ? 'I' : 'P');
  }
  lib_.encore_(enc, ENC_OPT_RELEASE, nullptr, nullptr);
}

TEST_F(DivxTest, HandlesAreCheckedOnEveryCall) {
  Format in = Rgb(64, 48, 24);
  DivxEncoderSettings s = Settings(DIVX_RC_BITRATE, 0, 15);
  void* enc = nullptr;
  ASSERT_EQ(lib_.encore_(&enc, ENC_OPT_INIT, &in.header, &s), DIVX_OK);
  ASSERT_EQ(lib_.encore_(enc, ENC_OPT_RELEASE, nullptr, nullptr), DIVX_OK);
  // The address of a local int, a pointer the library never handed out.
  int stranger = 0;
  std::vector<uint8_t> dib(in.header.biSizeImage), buffer(65536);
  DivxEncodeFrame frame{dib.data(), buffer.data(), 65536, 0};
  // A released encoder handle is refused for ENC_OPT_ENCODE, and a second release of it is refused
  // too.
  EXPECT_EQ(lib_.encore_(enc, ENC_OPT_ENCODE, &frame, nullptr), DIVX_ERR_HANDLE);
  EXPECT_EQ(lib_.encore_(enc, ENC_OPT_RELEASE, nullptr, nullptr), DIVX_ERR_HANDLE);
  EXPECT_EQ(lib_.encore_(&stranger, ENC_OPT_ENCODE, &frame, nullptr), DIVX_ERR_HANDLE);

  Format out = Rgb(64, 48, 32);
  void* dec = NewDecoder(out);
  ASSERT_EQ(lib_.decore_(dec, DEC_OPT_RELEASE, nullptr, nullptr), DIVX_OK);
  // Checks decoder handles the same way as encoder handles above: a released one, a stranger and
  // null must all be refused.
  DivxDecodeFrame f{buffer.data(), dib.data(), 100, 1, 64};
  EXPECT_EQ(lib_.decore_(dec, DEC_OPT_DECODE, &f, nullptr), DIVX_ERR_HANDLE);
  EXPECT_EQ(lib_.decore_(&stranger, DEC_OPT_DECODE, &f, nullptr), DIVX_ERR_HANDLE);
  EXPECT_EQ(lib_.decore_(nullptr, DEC_OPT_RELEASE, nullptr, nullptr), DIVX_ERR_HANDLE);
}

TEST_F(DivxTest, FormatsTheLibraryCannotTakeAreRefused) {
  struct Case {
    const char* name;
    Format format;
  };
  Format eight = Rgb(320, 240, 8);
  // Two pixels wider than DIVX_MAX_EDGE.
  Format wide = Rgb(DIVX_MAX_EDGE + 2, 240, 32);
  Format empty = Rgb(0, 240, 32);
  Format odd_masks = Rgb565(320, 240);
  // 0x0F00 is not the 5-6-5 red mask 0xF800.
  odd_masks.masks[0] = 0x0F00;
  Format short_header = Rgb565(320, 240);
  // BI_BITFIELDS with a 40-byte header, which leaves no room for the masks.
  short_header.header.biSize = 40;
  const Case cases[] = {{"8 bits", eight},
                        {"wider than the largest edge", wide},
                        {"no width", empty},
                        {"unknown masks", odd_masks},
                        {"bit fields in a 40-byte header", short_header}};
  DivxEncoderSettings s = Settings(DIVX_RC_BITRATE, 0, 15);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts non-null, so the EXPECT below shows that a refused init writes null back.
    void* enc = reinterpret_cast<void*>(1);
    EXPECT_EQ(lib_.encore_(&enc, ENC_OPT_INIT, const_cast<BITMAPINFOHEADER*>(&c.format.header), &s), DIVX_ERR_FORMAT);
    EXPECT_EQ(enc, nullptr);
    void* dec = nullptr;
    DivxDecoderCreate create{};
    // Each of the same formats must also be refused as decoder output.
    ASSERT_EQ(lib_.decore_(&dec, DEC_OPT_CREATE, &create, nullptr), DIVX_OK);
    EXPECT_EQ(lib_.decore_(dec, DEC_OPT_SETOUTPUT, const_cast<BITMAPINFOHEADER*>(&c.format.header), nullptr),
              DIVX_ERR_FORMAT);
    lib_.decore_(dec, DEC_OPT_RELEASE, nullptr, nullptr);
  }
}

TEST_F(DivxTest, PostProcessingOptionsAreQueriedAndSet) {
  void* dec = NewDecoder(Rgb(64, 48, 32));
  for (int32_t k = 0; k < 4; ++k) {
    // DIVX_OPTION_QUERY + k reads option k into value; plain k sets it from on. value starts at 7
    // so the read must overwrite it. Options 0 to 3 start at 0, and 4 is not an option.
    int32_t query = DIVX_OPTION_QUERY + k, value = 7;
    EXPECT_EQ(lib_.decore_(dec, DEC_OPT_OPTION, &query, &value), DIVX_OK);
    EXPECT_EQ(value, 0);
    int32_t set = k, on = 1;
    EXPECT_EQ(lib_.decore_(dec, DEC_OPT_OPTION, &set, &on), DIVX_OK);
    EXPECT_EQ(lib_.decore_(dec, DEC_OPT_OPTION, &query, &value), DIVX_OK);
    EXPECT_EQ(value, 1);
  }
  int32_t unknown = 4, value = 0;
  EXPECT_EQ(lib_.decore_(dec, DEC_OPT_OPTION, &unknown, &value), DIVX_ERR_OPERATION);
  lib_.decore_(dec, DEC_OPT_RELEASE, nullptr, nullptr);
}

// Encoders and decoders on several threads at once stay apart.
TEST_F(DivxTest, InstancesOnSeveralThreadsWorkSideBySide) {
  std::vector<std::thread> threads;
  // One slot per thread, written only by its own thread and read only after every join.
  std::vector<double> worst(3, 100);
  for (int t = 0; t < 3; ++t) {
    // [&, t] shares the fixture and worst, but copies t, which the loop goes on changing.
    threads.emplace_back([&, t] {
      std::vector<Encoded> frames = EncodePattern(160, 120, 10, Settings(DIVX_RC_QUANTIZER, 5.0f, 5));
      Format out = Rgb(160, 120, 32);
      void* dec = NewDecoder(out);
      std::vector<uint8_t> picture(out.header.biSizeImage);
      for (size_t i = 0; i < frames.size(); ++i) {
        if (DecodeInto(dec, frames[i].bytes, &picture, 160) != DIVX_OK) {
          // A failed decode sets the thread's worst to 0, so the final check fails for that
          // thread.
          worst[t] = 0;
          continue;
        }
        worst[t] = std::min(worst[t],
                            Psnr(FromDib(picture.data(), 160, 120, 32), MovingPattern(static_cast<int>(i), 160, 120)));
      }
      lib_.decore_(dec, DEC_OPT_RELEASE, nullptr, nullptr);
    });
  }
  for (auto& th : threads) th.join();
  // Each thread's worst frame must stay above 30 dB.
  for (double w : worst) EXPECT_GT(w, 30.0);
}

}  // namespace
