// The codec adapters: "Divx.dll" found beside the module and accepted only
// when whole and new enough, the settings the encoder hands it, and frames
// through both DivX adapters and both xvidcore adapters.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/log_file.h"
#include "divx_decoder.h"
#include "divx_encoder.h"
#include "divx_library.h"
#include "standin/win32.h"
#include "testing/video_frames.h"
#include "xvid_codec.h"

using hall::testing::DibRowBytes;
using hall::testing::FromDib;
using hall::testing::MovingPattern;
using hall::testing::Psnr;
using hall::testing::ToDib;

namespace {

// The test program's folder in Windows form, ending in '\'.
std::string ProgramFolder() {
  // The path buffer holds MAX_PATH characters; the call returns the length without the terminator,
  // so the string is built from exactly n characters.
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n);
  // Keeps everything up to and including the last backslash, so "C:\\tests\\codec.exe" gives
  // "C:\\tests\\"; with no backslash, find_last_of returns npos, npos + 1 wraps to 0, and the
  // result is empty.
  return s.substr(0, s.find_last_of('\\') + 1);
}

// The three bit-field masks sit right after the 40-byte header, so a header whose biSize is 52 is
// followed in memory by its masks.
struct Format {
  BITMAPINFOHEADER header{};
  DWORD masks[3] = {};
};

// biSizeImage is the DibRowBytes row length times the height; the frame loops size their picture
// buffers and check decoder output against it.
Format Bitmap(int width, int height, int bit_count, DWORD compression = BI_RGB) {
  Format f;
  f.header.biSize = sizeof(BITMAPINFOHEADER);
  f.header.biWidth = width;
  f.header.biHeight = height;
  f.header.biPlanes = 1;
  f.header.biBitCount = static_cast<WORD>(bit_count);
  f.header.biCompression = compression;
  f.header.biSizeImage = static_cast<DWORD>(DibRowBytes(width, bit_count) * height);
  return f;
}

EncoderParams Params(LONG mode, LONG quality, LONG bitrate) {
  // The two 15s are what the settings test reads back as frame rate and key interval, and 80 is
  // passed in every call.
  return EncoderParams{mode, 15, 15, quality, 80, bitrate};
}

class CodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::win32::ResetKernelFiles();
    g_DivxLibrary.Unload();
  }
  void TearDown() override {
    g_DivxLibrary.Unload();
    // Only the logging test creates a log file; deleting a null pointer is harmless, so every
    // other test passes through here unchanged.
    delete g_pLogFile;
    g_pLogFile = nullptr;
  }
};

TEST_F(CodecTest, TheLibraryIsUsableOnlyWhenWholeAndNewEnough) {
  struct Case {
    const char* folder;  // below the program's folder
    int usable;
  };
  // Only the program's own folder holds a usable library; the other three are a library that is
  // too old, one without the decore entry and a folder that does not exist.
  const Case cases[] = {{"", 1}, {"divx_too_old\\", 0}, {"divx_no_decore\\", 0}, {"no_such_folder\\", 0}};
  Format in = Bitmap(64, 48, 24);
  EncoderParams params = Params(0, 80, 100000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Unloads before each load so a success in an earlier case cannot make a later one look
    // usable.
    g_DivxLibrary.Unload();
    EXPECT_EQ(g_DivxLibrary.LoadFrom((ProgramFolder() + c.folder).c_str()), c.usable);
    EXPECT_EQ(g_DivxLibrary.IsUsable(), c.usable == 1);
    CDivxEncoder encoder;
    CDivxDecoder decoder;
    // Both adapters open only when the library loaded, so their results follow the usable flag of
    // the case.
    EXPECT_EQ(encoder.Open(&in.header, &params), c.usable);
    Format out = Bitmap(64, 48, 32);
    EXPECT_EQ(decoder.Open(&out.header, nullptr), c.usable);
  }
  // Through the module handle: the program's own folder.
  g_DivxLibrary.Unload();
  EXPECT_EQ(LoadDivx(nullptr), 1);
  UnloadDivx();
  EXPECT_FALSE(g_DivxLibrary.IsUsable());
  // Forward slashes separate folders as well; a path that does not fit is
  // refused.
  std::string forward = ProgramFolder();
  for (char& ch : forward) {
    if (ch == '\\') ch = '/';
  }
  EXPECT_EQ(g_DivxLibrary.LoadFrom(forward.c_str()), 1);
  g_DivxLibrary.Unload();
  // The added part alone is MAX_PATH characters long, so the whole path exceeds MAX_PATH whatever
  // the program's folder is.
  EXPECT_EQ(g_DivxLibrary.LoadFrom((ProgramFolder() + std::string(MAX_PATH, 'x') + "\\").c_str()), 0);
}

TEST_F(CodecTest, TheEncoderHandsTheLibraryItsSettingsWithinBounds) {
  ASSERT_EQ(LoadDivx(nullptr), 1);
  struct Case {
    const char* name;
    EncoderParams params;
    int32_t rate_mode;
    float quantizer;
    int32_t bitrate;
  };
  // The case order matters: the unknown mode 7 comes right after the bit rate case, and with the
  // same encoder it expects that case's DIVX_RC_BITRATE and 128000 rather than its own bitrate of
  // -5.
  const Case cases[] = {
      {"quality 80", Params(0, 80, 100000), DIVX_RC_QUANTIZER, 7.2f, 100000},
      {"quality 0 is lowered to 31", Params(0, 0, 100000), DIVX_RC_QUANTIZER, 31.0f, 100000},
      {"quality 200 is raised to 1", Params(0, 200, 100000), DIVX_RC_QUANTIZER, 1.0f, 100000},
      {"bit rate mode, rate 0 becomes 128000", Params(1, 80, 0), DIVX_RC_BITRATE, 7.2f, 128000},
      {"an unknown mode keeps the last one", Params(7, 80, -5), DIVX_RC_BITRATE, 7.2f, 128000},
  };
  Format in = Bitmap(320, 240, 24);
  CDivxEncoder encoder;  // one encoder, so the unknown mode sees the mode before it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(encoder.Open(&in.header, &c.params), 1);
    const DivxEncoderSettings& s = encoder.Settings();
    EXPECT_EQ(s.rate_mode, c.rate_mode);
    EXPECT_NEAR(s.quantizer, c.quantizer, 1e-4);
    EXPECT_EQ(s.bitrate, c.bitrate);
    EXPECT_EQ(s.frame_rate, 15);
    EXPECT_EQ(s.frame_rate_base, 1);
    EXPECT_EQ(s.key_interval, 15);
    EXPECT_EQ(s.effort, 5);
  }
  // The record as bytes: nothing set but the named fields.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&encoder.Settings());
  // From offset 32 to the end of the record, every byte except those at 72 through 75 must be
  // zero; the first 32 bytes are not checked here.
  for (size_t i = 32; i < sizeof(DivxEncoderSettings); ++i) {
    if (i < 72 || i >= 76) {
      EXPECT_EQ(bytes[i], 0) << i;
    }
  }
}

TEST_F(CodecTest, OpeningTheEncoderIsLoggedWithItsFormatAndSettings) {
  ASSERT_EQ(LoadDivx(nullptr), 1);
  standin::win32::ResetKernelFiles();
  g_pLogFile = new CLogFile(LOG_TO_DEBUGGER, 2, nullptr, 0);
  CDivxEncoder encoder;
  EncoderParams params = Params(0, 80, 100000);
  Format in = Bitmap(320, 240, 24);
  ASSERT_EQ(encoder.Open(&in.header, &params), 1);
  std::vector<std::string> out = standin::win32::DebugOutput();
  // Only the last debug line is compared, so any earlier output, such as lines from loading the
  // library, does not matter.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(),
            "Open Divx Encoder,Width = 320,Height = 240,BitCount = 24,Compression = 0,EncoderMode = 0,Bitrate = "
            "100000,VBRQuality = 80.\r\n");
}

// Frames encoded through "Divx.dll" and decoded back: the threshold and the
// measured figures are those of the library's own test (divx_test.cpp).
TEST_F(CodecTest, FramesThroughBothDivxAdaptersKeepThePicture) {
  ASSERT_EQ(LoadDivx(nullptr), 1);
  // Each size has its own PSNR floor: 36 dB at 320 x 240 and 38 dB at 640 x 480.
  for (auto [width, height, min_psnr] : {std::tuple{320, 240, 36.0}, std::tuple{640, 480, 38.0}}) {
    SCOPED_TRACE(width);
    Format in = Bitmap(width, height, 24);
    Format out = Bitmap(width, height, 32);
    CDivxEncoder encoder;
    CDivxDecoder decoder;
    EncoderParams params = Params(0, 80, 100000);
    ASSERT_EQ(encoder.Open(&in.header, &params), 1);
    ASSERT_EQ(decoder.Open(&out.header, nullptr), 1);
    std::vector<uint8_t> packet(524280), picture(out.header.biSizeImage);
    for (int i = 0; i < 16; ++i) {
      std::vector<uint8_t> dib = ToDib(MovingPattern(i, width, height), 24);
      VideoCodecFrame enc{dib.data(), static_cast<DWORD>(dib.size()), packet.data(), static_cast<DWORD>(packet.size()),
                          0};
      ASSERT_EQ(encoder.Process(&enc), 1);
      // With the key interval of 15 from Params, frames 0 and 15 of the 16 are key frames and all
      // the others are not.
      EXPECT_EQ(enc.bKeyFrame, i % 15 == 0 ? 1 : 0) << i;
      // The decoder reads only the bytes the encoder reported in dwOutputLength, not the whole
      // packet buffer.
      VideoCodecFrame dec{packet.data(), enc.dwOutputLength, picture.data(), static_cast<DWORD>(picture.size()), 0};
      ASSERT_EQ(decoder.Process(&dec), 1);
      EXPECT_EQ(dec.dwOutputLength, out.header.biSizeImage);
      EXPECT_GT(Psnr(FromDib(picture.data(), width, height, 32), MovingPattern(i, width, height)), min_psnr) << i;
    }
  }
}

TEST_F(CodecTest, TheDivxAdaptersRefuseWhatTheyCannotHoldOrRead) {
  ASSERT_EQ(LoadDivx(nullptr), 1);
  Format in = Bitmap(320, 240, 24);
  Format out = Bitmap(320, 240, 32);
  CDivxEncoder encoder;
  CDivxDecoder decoder;
  std::vector<uint8_t> dib = ToDib(MovingPattern(0, 320, 240), 24), packet(524280), picture(out.header.biSizeImage);
  // Processing before Open fails on both adapters.
  VideoCodecFrame closed{dib.data(), static_cast<DWORD>(dib.size()), packet.data(), 524280, 0};
  EXPECT_EQ(encoder.Process(&closed), 0);
  EXPECT_EQ(decoder.Process(&closed), 0);
  // An encoder open without parameters is refused.
  EXPECT_EQ(encoder.Open(&in.header, nullptr), 0);

  EncoderParams params = Params(0, 95, 100000);
  ASSERT_EQ(encoder.Open(&in.header, &params), 1);
  ASSERT_EQ(decoder.Open(&out.header, nullptr), 1);
  // An input one byte short of the full DIB is refused.
  VideoCodecFrame short_input{dib.data(), static_cast<DWORD>(dib.size() - 1), packet.data(), 524280, 0};
  EXPECT_EQ(encoder.Process(&short_input), 0);
  // A 100-byte output buffer is refused as too small for the encoded frame.
  VideoCodecFrame small_output{dib.data(), static_cast<DWORD>(dib.size()), packet.data(), 100, 0};
  EXPECT_EQ(encoder.Process(&small_output), 0);

  VideoCodecFrame enc{dib.data(), static_cast<DWORD>(dib.size()), packet.data(), 524280, 0};
  ASSERT_EQ(encoder.Process(&enc), 1);
  VideoCodecFrame small_picture{packet.data(), enc.dwOutputLength, picture.data(),
                                static_cast<DWORD>(picture.size() - 1), 0};
  EXPECT_EQ(decoder.Process(&small_picture), 0);
  // Half a packet is refused, and the whole packet after it still decodes, so neither failure
  // leaves the decoder unable to go on.
  VideoCodecFrame cut{packet.data(), enc.dwOutputLength / 2, picture.data(), static_cast<DWORD>(picture.size()), 0};
  EXPECT_EQ(decoder.Process(&cut), 0);
  VideoCodecFrame whole{packet.data(), enc.dwOutputLength, picture.data(), static_cast<DWORD>(picture.size()), 0};
  EXPECT_EQ(decoder.Process(&whole), 1);
}

TEST_F(CodecTest, TheXvidAdaptersOpenForTheFormatsOfTheTableAndKeepThePicture) {
  // The shared xvidcore state must be started before any xvid adapter opens.
  ASSERT_EQ(g_XvidGlobal.Start(), 1);
  struct Case {
    const char* name;
    Format format;
    int opens;
  };
  Format rgb555 = Bitmap(64, 48, 16, BI_BITFIELDS);
  // 52 is the 40-byte header plus three 4-byte masks, which Format keeps directly after the
  // header.
  rgb555.header.biSize = 52;
  rgb555.masks[0] = 0x7C00;
  rgb555.masks[1] = 0x03E0;
  rgb555.masks[2] = 0x001F;
  Format rgb565 = rgb555;
  rgb565.masks[0] = 0xF800;
  rgb565.masks[1] = 0x07E0;
  // Copies the 5-5-5 masks but widens the red mask to 0xFF00 so it overlaps green; this layout
  // matches neither table entry and is refused.
  Format other = rgb555;
  other.masks[0] = 0xFF00;
  const Case cases[] = {
      {"16 bits", Bitmap(64, 48, 16), 1},
      {"24 bits", Bitmap(64, 48, 24), 1},
      {"32 bits", Bitmap(64, 48, 32), 1},
      {"5-5-5 bit fields", rgb555, 1},
      {"5-6-5 bit fields", rgb565, 1},
      {"other bit fields", other, 0},
      {"I420", Bitmap(64, 48, 12, MAKEFOURCC('I', '4', '2', '0')), 1},
      {"IYUV", Bitmap(64, 48, 12, MAKEFOURCC('I', 'Y', 'U', 'V')), 1},
      {"YV12", Bitmap(64, 48, 12, MAKEFOURCC('Y', 'V', '1', '2')), 1},
      {"YUY2", Bitmap(64, 48, 16, MAKEFOURCC('Y', 'U', 'Y', '2')), 1},
      {"YUYV", Bitmap(64, 48, 16, MAKEFOURCC('Y', 'U', 'Y', 'V')), 1},
      {"UYVY", Bitmap(64, 48, 16, MAKEFOURCC('U', 'Y', 'V', 'Y')), 1},
      {"YVYU", Bitmap(64, 48, 16, MAKEFOURCC('Y', 'V', 'Y', 'U')), 1},
      {"MJPG", Bitmap(64, 48, 24, MAKEFOURCC('M', 'J', 'P', 'G')), 0},
      {"8 bits", Bitmap(64, 48, 8), 0},
  };
  EncoderParams params = Params(0, 80, 100000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXvidEncoder encoder;
    // Only the listed RGB and YUV layouts open; MJPG and 8 bits are refused.
    EXPECT_EQ(encoder.Open(&c.format.header, &params), c.opens);
  }

  // Both rate modes are run at a bit rate of 800000.
  for (LONG mode : {0, 1}) {
    SCOPED_TRACE(mode);
    CXvidEncoder encoder;
    CXvidDecoder decoder;
    EncoderParams p = Params(mode, 80, 800000);
    Format in = Bitmap(320, 240, 24);
    Format out = Bitmap(320, 240, 32);
    ASSERT_EQ(encoder.Open(&in.header, &p), 1);
    ASSERT_EQ(decoder.Open(&out.header, nullptr), 1);
    std::vector<uint8_t> packet(524280), picture(out.header.biSizeImage);
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> dib = ToDib(MovingPattern(i, 320, 240), 24);
      VideoCodecFrame enc{dib.data(), static_cast<DWORD>(dib.size()), packet.data(), 524280, 0};
      ASSERT_EQ(encoder.Process(&enc), 1);
      // Within these five frames, only the first is a key frame.
      EXPECT_EQ(enc.bKeyFrame, i == 0 ? 1 : 0);
      VideoCodecFrame dec{packet.data(), enc.dwOutputLength, picture.data(), static_cast<DWORD>(picture.size()), 0};
      ASSERT_EQ(decoder.Process(&dec), 1);
      EXPECT_GT(Psnr(FromDib(picture.data(), 320, 240, 32), MovingPattern(i, 320, 240)), 30.0) << i;
    }
    // A stream of another size is decoded without being written.
    CXvidDecoder small;
    Format small_out = Bitmap(160, 120, 32);
    ASSERT_EQ(small.Open(&small_out.header, nullptr), 1);
    std::vector<uint8_t> dib = ToDib(MovingPattern(9, 320, 240), 24);
    // A new encoder, so the frame it produces is a key frame of 320 x 240 that the 160 x 120
    // decoder can start from.
    CXvidEncoder fresh;
    ASSERT_EQ(fresh.Open(&in.header, &p), 1);
    VideoCodecFrame enc{dib.data(), static_cast<DWORD>(dib.size()), packet.data(), 524280, 0};
    ASSERT_EQ(fresh.Process(&enc), 1);
    // The buffer is 64 bytes longer than the small image and filled with 0x33, so any write, even
    // one past the image, would change a byte.
    std::vector<uint8_t> small_picture(small_out.header.biSizeImage + 64, 0x33);
    VideoCodecFrame dec{packet.data(), enc.dwOutputLength, small_picture.data(),
                        static_cast<DWORD>(small_picture.size()), 0};
    // Decoding reports failure because the stream's size differs from the opened format.
    EXPECT_EQ(small.Process(&dec), 0);
    // Every byte is still 0x33, so nothing was written to the buffer.
    for (uint8_t b : small_picture) ASSERT_EQ(b, 0x33);
  }
}

}  // namespace
