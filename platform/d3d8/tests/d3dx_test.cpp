// D3DX: texture loading from each image file format, sizes, formats and
// colour keys, failure cases, saving a surface as BMP, and the matrices.

#include <png.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/d3d_test.h"
#include "testing/temp_dir.h"

namespace d3dtest {
namespace {

using standin::d3d8::Op;

// Fixture over DeviceTest's device dev_. Load wraps the in-memory Ex loader with the arguments
// most cases want, and Desc reads one level's description.
class D3dxTest : public DeviceTest {
 protected:
  // Uses the default size, one level, no colour key, no filter and the managed pool. The texture
  // comes back through tex, and the file's description through info when info is given.
  HRESULT Load(const std::string& file, D3DFORMAT format, IDirect3DTexture8** tex, D3DXIMAGE_INFO* info = nullptr,
               UINT w = D3DX_DEFAULT, UINT h = D3DX_DEFAULT, D3DCOLOR key = 0, DWORD filter = D3DX_FILTER_NONE,
               UINT levels = 1) {
    return D3DXCreateTextureFromFileInMemoryEx(dev_, file.data(), static_cast<UINT>(file.size()), w, h, levels, 0,
                                               format, D3DPOOL_MANAGED, filter, D3DX_DEFAULT, key, info, nullptr, tex);
  }
  // Ignores the result of GetLevelDesc, so a failed call returns a zeroed description.
  static D3DSURFACE_DESC Desc(IDirect3DTexture8* t, UINT level = 0) {
    D3DSURFACE_DESC d{};
    t->GetLevelDesc(level, &d);
    return d;
  }
};

// The 8-bit value of an n-bit channel written by truncation, as D3DX widens it.
uint32_t Quantised(uint32_t v, int bits) {
  // Worked example for 200 at 4 bits: max is 15, q = 3000 / 255 = 11, and widening gives (2805 +
  // 7) / 15 = 187.
  uint32_t max = (1u << bits) - 1, q = v * max / 255;
  return (q * 255 + max / 2) / max;
}

// Every encoding must load into a 13x7 A8R8G8B8 texture with exactly its picture's pixels.
// info.Format must report the file's own pixel format, and describing the file alone must agree
// with it.
TEST_F(D3dxTest, EachFileFormatLoadsWithItsInfo) {
  // At 13 pixels wide, a 24-bit row is 39 bytes, which is not a multiple of four.
  Picture opaque = Pattern(13, 7, false);
  Picture alpha = Pattern(13, 7, true);
  Picture few = Pattern(13, 7, false);
  // Uses only five distinct colours, (i % 5) times 0x332211, so the palette encodings can hold the
  // picture exactly.
  for (size_t i = 0; i < few.argb.size(); ++i) few.argb[i] = 0xFF000000u | ((i % 5) * 0x332211u);
  struct Case {
    const char* name;
    std::string file;
    const Picture* picture;
    D3DXIMAGE_FILEFORMAT type;
    D3DFORMAT file_format;
    bool keeps_alpha;
  };
  const Case cases[] = {
      {"BMP 24", EncodeBmp(opaque, 24), &opaque, D3DXIFF_BMP, D3DFMT_R8G8B8, false},
      {"BMP 24 top-down", EncodeBmp(opaque, 24, true), &opaque, D3DXIFF_BMP, D3DFMT_R8G8B8, false},
      {"BMP 32", EncodeBmp(opaque, 32), &opaque, D3DXIFF_BMP, D3DFMT_X8R8G8B8, false},
      {"BMP 32 with alpha", EncodeBmp(alpha, 32, false, true), &alpha, D3DXIFF_BMP, D3DFMT_A8R8G8B8, true},
      {"BMP 8 palette", EncodeBmp(few, 8), &few, D3DXIFF_BMP, D3DFMT_P8, false},
      {"DIB 24", EncodeDib(opaque, 24), &opaque, D3DXIFF_DIB, D3DFMT_R8G8B8, false},
      {"PPM binary", EncodePpm(opaque, false), &opaque, D3DXIFF_PPM, D3DFMT_R8G8B8, false},
      {"PPM text", EncodePpm(opaque, true), &opaque, D3DXIFF_PPM, D3DFMT_R8G8B8, false},
      {"TGA 24", EncodeTga(opaque, 24, false, false), &opaque, D3DXIFF_TGA, D3DFMT_R8G8B8, false},
      {"TGA 32 top-down", EncodeTga(alpha, 32, false, true), &alpha, D3DXIFF_TGA, D3DFMT_A8R8G8B8, true},
      {"TGA 32 RLE", EncodeTga(few, 32, true, false), &few, D3DXIFF_TGA, D3DFMT_A8R8G8B8, true},
      {"TGA 24 RLE", EncodeTga(opaque, 24, true, true), &opaque, D3DXIFF_TGA, D3DFMT_R8G8B8, false},
      {"DDS A8R8G8B8", EncodeDds(alpha, D3DFMT_A8R8G8B8), &alpha, D3DXIFF_DDS, D3DFMT_A8R8G8B8, true},
      {"PNG RGBA", EncodePng(alpha, true), &alpha, D3DXIFF_PNG, D3DFMT_A8R8G8B8, true},
      {"PNG RGB", EncodePng(opaque, false), &opaque, D3DXIFF_PNG, D3DFMT_X8R8G8B8, false},
      {"PNG palette", EncodePalettePng(few), &few, D3DXIFF_PNG, D3DFMT_X8R8G8B8, false},
  };
  for (const Case& c : cases) {
    IDirect3DTexture8* tex = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(c.file, D3DFMT_A8R8G8B8, &tex, &info), D3D_OK) << c.name;
    EXPECT_EQ(info.Width, 13u) << c.name;
    EXPECT_EQ(info.Height, 7u) << c.name;
    EXPECT_EQ(info.ImageFileFormat, c.type) << c.name;
    EXPECT_EQ(info.Format, c.file_format) << c.name;
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(Desc(tex).Format, D3DFMT_A8R8G8B8);
    standin::d3d8::Image img = standin::d3d8::ReadTexture(tex);
    ASSERT_EQ(img.width, 13) << c.name;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        uint32_t want = c.picture->At(x, y);
        // Files without alpha must read back fully opaque, whatever alpha the source picture had.
        if (!c.keeps_alpha) want |= 0xFF000000u;
        ASSERT_EQ(img.At(x, y), want) << c.name << " at " << x << "," << y;
      }
    // Describing the file without loading it must report the same file format.
    D3DXIMAGE_INFO only{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(c.file.data(), static_cast<UINT>(c.file.size()), &only), D3D_OK);
    EXPECT_EQ(only.Format, c.file_format) << c.name;
    tex->Release();
  }
}

// JPEG is lossy, so instead of exact pixels the mean absolute error over the three colour channels
// must stay under 6 at quality 95. Every pixel must also be opaque.
TEST_F(D3dxTest, JpegLoadsCloseToItsPicture) {
  Picture p = Pattern(24, 16, false);
  std::string file = EncodeJpeg(p, 95);
  IDirect3DTexture8* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(file, D3DFMT_A8R8G8B8, &tex, &info), D3D_OK);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
  EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(info.Width, 24u);
  standin::d3d8::Image img = standin::d3d8::ReadTexture(tex);
  double error = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      EXPECT_EQ(img.At(x, y) >> 24, 255u);
      for (int s = 0; s < 24; s += 8)
        error += std::abs(static_cast<int>(Channel(img.At(x, y), s)) - static_cast<int>(Channel(p.At(x, y), s)));
    }
  // 24 * 16 pixels times 3 channels is 1152 samples.
  EXPECT_LT(error / (24 * 16 * 3), 6.0);
  tex->Release();
}

// With D3DFMT_UNKNOWN the texture takes the file's own format, and all three DDS formats are in
// the default texture list. A 24-bit BMP becomes X8R8G8B8 instead.
TEST_F(D3dxTest, UnknownFormatTakesTheFilesOwnFormat) {
  Picture alpha = Pattern(8, 4, true);
  Picture opaque = Pattern(8, 4, false);
  const std::tuple<const char*, std::string, D3DFORMAT> cases[] = {
      {"DDS A4R4G4B4", EncodeDds(alpha, D3DFMT_A4R4G4B4), D3DFMT_A4R4G4B4},
      {"DDS R5G6B5", EncodeDds(opaque, D3DFMT_R5G6B5), D3DFMT_R5G6B5},
      {"DDS A1R5G5B5", EncodeDds(alpha, D3DFMT_A1R5G5B5), D3DFMT_A1R5G5B5},
      {"PNG RGBA", EncodePng(alpha, true), D3DFMT_A8R8G8B8},
      {"BMP 24 (no 24-bit textures)", EncodeBmp(opaque, 24), D3DFMT_X8R8G8B8},
  };
  for (const auto& [name, file, format] : cases) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(Load(file, D3DFMT_UNKNOWN, &tex), D3D_OK) << name;
    EXPECT_EQ(Desc(tex).Format, format) << name;
    tex->Release();
  }
  // DDS pixels in their own format are kept bit for bit.
  IDirect3DTexture8* tex = nullptr;
  std::string dds = EncodeDds(alpha, D3DFMT_A4R4G4B4);
  ASSERT_EQ(Load(dds, D3DFMT_UNKNOWN, &tex), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, dds.data() + 128 + y * 16, 16), 0) << y;
  tex->UnlockRect(0);
  standin::d3d8::Image img = standin::d3d8::ReadTexture(tex);
  uint32_t c = alpha.At(3, 2);
  // Reading back widens the 4-bit alpha, so it must equal the quantised source alpha, not the
  // original.
  EXPECT_EQ(img.At(3, 2) >> 24, Quantised(c >> 24, 4));
  tex->Release();
}

// Limiting textures to two 32-bit formats makes an A4R4G4B4 DDS loaded in its own format fail and
// leave tex null. Asking for A8R8G8B8 then converts the pixels.
TEST_F(D3dxTest, AStoredFormatTheDeviceRefusesFailsAndLoadsAs32BitOnTheSecondAttempt) {
  standin::d3d8::SetTextureFormats({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8});
  Picture p = Pattern(8, 8, true);
  std::string dds = EncodeDds(p, D3DFMT_A4R4G4B4);
  IDirect3DTexture8* tex = nullptr;
  EXPECT_TRUE(FAILED(Load(dds, D3DFMT_UNKNOWN, &tex)));
  EXPECT_EQ(tex, nullptr);
  ASSERT_EQ(Load(dds, D3DFMT_A8R8G8B8, &tex), D3D_OK);
  EXPECT_EQ(Desc(tex).Format, D3DFMT_A8R8G8B8);
  uint32_t c = p.At(5, 6);
  // Alpha, red, green and blue each pass through Quantised at 4 bits and are repacked as ARGB.
  uint32_t want = (Quantised(c >> 24, 4) << 24) | (Quantised(Channel(c, 16), 4) << 16) |
                  (Quantised(Channel(c, 8), 4) << 8) | Quantised(Channel(c, 0), 4);
  EXPECT_EQ(standin::d3d8::ReadTexture(tex).At(5, 6), want);
  tex->Release();
  // A test can also fail the first attempt of any file.
  standin::d3d8::FailNext(Op::D3DXLoadTexture);
  std::string png = EncodePng(p, true);
  // The first load consumes the armed failure, so the same load then succeeds.
  EXPECT_EQ(Load(png, D3DFMT_A8R8G8B8, &tex), D3DXERR_INVALIDDATA);
  ASSERT_EQ(Load(png, D3DFMT_A8R8G8B8, &tex), D3D_OK);
  tex->Release();
}

// Without the power-of-two limit, the 100x37 PNG keeps its width. With the limit, default sizes
// round up, 100 to 128 and 37 to 64, while info still reports the file's 100x37.
TEST_F(D3dxTest, DefaultSizesRoundUpToPowersOfTwoWhenTheDeviceNeedsThem) {
  Picture p = Pattern(100, 37, true);
  std::string png = EncodePng(p, true);
  IDirect3DTexture8* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(png, D3DFMT_A8R8G8B8, &tex, &info), D3D_OK);
  EXPECT_EQ(Desc(tex).Width, 100u);
  tex->Release();
  standin::d3d8::SetPow2TexturesOnly(true);
  ASSERT_EQ(Load(png, D3DFMT_A8R8G8B8, &tex, &info), D3D_OK);
  EXPECT_EQ(info.Width, 100u);
  EXPECT_EQ(info.Height, 37u);
  EXPECT_EQ(Desc(tex).Width, 128u);
  EXPECT_EQ(Desc(tex).Height, 64u);
  // No filter: the image sits at the top-left, the rest is transparent black.
  standin::d3d8::Image img = standin::d3d8::ReadTexture(tex);
  EXPECT_EQ(img.At(99, 36), p.At(99, 36));
  // Checks the first column past the image and the first row below it.
  EXPECT_EQ(img.At(100, 0), 0u);
  EXPECT_EQ(img.At(0, 37), 0u);
  tex->Release();
  // Point filtering scales the image to the texture instead.
  Picture small = Pattern(3, 3, false);
  // A 3x3 picture rounds up to 4x4. With point filtering, corners map to corners, so (3, 3) holds
  // the source's (2, 2).
  ASSERT_EQ(Load(EncodePng(small, false), D3DFMT_A8R8G8B8, &tex, nullptr, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                 D3DX_FILTER_POINT),
            D3D_OK);
  EXPECT_EQ(Desc(tex).Width, 4u);
  img = standin::d3d8::ReadTexture(tex);
  EXPECT_EQ(img.At(0, 0), small.At(0, 0));
  EXPECT_EQ(img.At(3, 3), small.At(2, 2));
  tex->Release();
}

TEST_F(D3dxTest, ColourKeyBecomesTransparentBlack) {
  Picture p = Pattern(6, 6, false);
  // Index i * 7 in a 6-wide picture is (i, i), so the key colour lies on the diagonal. Keying it
  // must zero exactly those six pixels.
  for (int i = 0; i < 6; ++i) p.argb[static_cast<size_t>(i) * 7] = 0xFFFF00FF;
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(Load(EncodeBmp(p, 24), D3DFMT_A8R8G8B8, &tex, nullptr, D3DX_DEFAULT, D3DX_DEFAULT, 0xFFFF00FF), D3D_OK);
  standin::d3d8::Image img = standin::d3d8::ReadTexture(tex);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(img.At(x, y), x == y ? 0u : p.At(x, y)) << x << "," << y;
  tex->Release();
}

// D3DX_DEFAULT levels take the DDS file's 5 levels. Levels 0 on an 8x8 PNG build the full chain 8,
// 4, 2, 1, which is 4 levels, and a flat colour survives to the 1x1 level.
TEST_F(D3dxTest, MipLevelsComeFromTheFileOrAreMade) {
  Picture p = Pattern(16, 16, true);
  IDirect3DTexture8* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(EncodeDds(p, D3DFMT_A8R8G8B8, 5), D3DFMT_UNKNOWN, &tex, &info, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                 D3DX_FILTER_NONE, D3DX_DEFAULT),
            D3D_OK);
  EXPECT_EQ(info.MipLevels, 5u);
  ASSERT_EQ(tex->GetLevelCount(), 5u);
  // The file's level 2 holds the pixel at (4x, 4y) of the picture.
  EXPECT_EQ(standin::d3d8::ReadTexture(tex, 2).At(1, 3), p.At(4, 12));
  tex->Release();
  Picture flat = Pattern(8, 8, false);
  for (uint32_t& c : flat.argb) c = 0xFF406080;
  ASSERT_EQ(Load(EncodePng(flat, false), D3DFMT_A8R8G8B8, &tex, nullptr, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                 D3DX_FILTER_NONE, 0),
            D3D_OK);
  ASSERT_EQ(tex->GetLevelCount(), 4u);
  EXPECT_EQ(standin::d3d8::ReadTexture(tex, 3).At(0, 0), 0xFF406080u);
  tex->Release();
}

// Each damaged file must fail, leave tex null and leave no texture alive. The empty case calls the
// loader directly, with a size of 0 and literal filter arguments.
TEST_F(D3dxTest, DamagedFilesAreRefused) {
  Picture p = Pattern(9, 9, true);
  std::string bmp = EncodeBmp(p, 24), tga = EncodeTga(p, 32, true, false), dds = EncodeDds(p, D3DFMT_A8R8G8B8);
  std::string png = EncodePng(p, true), jpeg = EncodeJpeg(p, 80), ppm = EncodePpm(p, false);
  std::string huge = bmp;
  huge[18] = '\xFF', huge[19] = '\xFF', huge[20] = '\xFF', huge[21] = '\x7F';  // width 2^31-1
  std::string dxt = dds;
  dxt[80] = 4;  // a compressed pixel format
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"noise", "this is not an image at all, just text"},
      {"BMP cut", bmp.substr(0, bmp.size() - 5)},
      {"BMP header cut", bmp.substr(0, 20)},
      {"BMP huge", huge},
      {"TGA cut", tga.substr(0, tga.size() - 3)},
      {"DDS cut", dds.substr(0, 200)},
      {"DDS compressed", dxt},
      {"PNG cut", png.substr(0, png.size() / 2)},
      {"JPEG cut", jpeg.substr(0, 40)},
      {"PPM cut", ppm.substr(0, ppm.size() - 1)},
  };
  for (const auto& [name, file] : cases) {
    IDirect3DTexture8* tex = nullptr;
    HRESULT hr = file.empty() ? D3DXCreateTextureFromFileInMemoryEx(dev_, "", 0, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                                                    D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 1, 0,
                                                                    nullptr, nullptr, &tex)
                              : Load(file, D3DFMT_A8R8G8B8, &tex);
    EXPECT_TRUE(FAILED(hr)) << name;
    EXPECT_EQ(tex, nullptr) << name;
  }
  // Requires that the live texture count is zero after all the failed loads.
  EXPECT_EQ(standin::d3d8::Live().textures, 0);
}

// A TGA file whose data cannot cover width x height (raw, or as run-length
// packets of at most 128 pixels, the last perhaps shorter) is refused before
// anything is allocated: its description fails too. Files that just cover it
// load.
TEST_F(D3dxTest, TgaDataMustCoverTheImage) {
  // The allocation bounds below need LargestAllocation to observe allocations, so the test stops
  // if Observed() is false.
  ASSERT_TRUE(LargestAllocation::Observed());
  const uint32_t colour = 0xFF336699;
  Picture flat{256, 64, std::vector<uint32_t>(256 * 64, colour)};
  // 256 x 64 is 16384 pixels, which packets of 128 cover in 128 packets, the fewest possible.
  const std::string fewest = EncodeTga(flat, 32, true, false);  // 128 packets of 128 pixels
  const std::string raw = EncodeTga(flat, 24, false, false);
  // A packet byte is followed by one pixel stored as blue, green, red, alpha, five bytes in all.
  const std::string run = std::string("\xFF") + "\x99\x66\x33\xFF";  // 128 pixels of the colour
  // The file is 18 header bytes plus 128 five-byte packets, 658 bytes.
  ASSERT_EQ(fewest.size(), 18u + 128 * run.size());
  // 1025 x 1025 pixels are 8208 packets of 128 and one of a single pixel.
  std::string runs_8208;
  // 1025 * 1025 = 1050625 = 8208 * 128 + 1, so these packets stop one pixel short.
  for (int i = 0; i < 8208; ++i) runs_8208 += run;
  // A 4096x4096 32-bit image is 64 MiB, and a sixteenth of it is 4 MiB.
  constexpr size_t kLargeImage = size_t{4096} * 4096 * 4;
  struct Case {
    const char* name;
    std::string file;
    bool loads;
    size_t image_bytes;  // when set, no allocation may reach a sixteenth of this
  } cases[] = {
      {"RLE 4096x4096, no pixel data", TgaHeader(4096, 4096, 32, true, false), false, kLargeImage},
      {"RLE 4096x4096, one packet", TgaHeader(4096, 4096, 32, true, false) + run, false, kLargeImage},
      {"RLE 129x1, one packet of 128", TgaHeader(129, 1, 32, true, false) + run, false, 0},
      {"RLE 1025x1025, all packets but the short last", TgaHeader(1025, 1025, 32, true, false) + runs_8208, false,
       size_t{1025} * 1025 * 4},
      {"RLE, the fewest packets", fewest, true, 0},
      {"RLE, the fewest packets less a byte", fewest.substr(0, fewest.size() - 1), false, 0},
      {"RLE, one packet short", fewest.substr(0, fewest.size() - run.size()), false, 0},
      {"raw", raw, true, 0},
      {"raw less a byte", raw.substr(0, raw.size() - 1), false, 0},
      {"raw 4096x4096, no pixel data", TgaHeader(4096, 4096, 32, false, false), false, kLargeImage},
  };
  // Describing and loading must both succeed or both fail. Where image_bytes is set, the largest
  // allocation during the load must stay under a sixteenth of the claimed image, so a refusal must
  // come before a full pixel buffer exists.
  for (const Case& c : cases) {
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(SUCCEEDED(D3DXGetImageInfoFromFileInMemory(c.file.data(), static_cast<UINT>(c.file.size()), &info)),
              c.loads)
        << c.name;
    IDirect3DTexture8* tex = nullptr;
    LargestAllocation largest;
    EXPECT_EQ(SUCCEEDED(Load(c.file, D3DFMT_A8R8G8B8, &tex)), c.loads) << c.name;
    if (c.image_bytes) {
      EXPECT_LT(largest.Bytes(), c.image_bytes / 16) << c.name;
    }
    // Inspects only loads that succeeded; their first and last pixels must be the flat colour.
    if (!tex) continue;
    standin::d3d8::Image img = standin::d3d8::ReadTexture(tex);
    EXPECT_EQ(img.At(0, 0), colour) << c.name;
    EXPECT_EQ(img.At(255, 63), colour) << c.name;
    tex->Release();
  }
  EXPECT_EQ(standin::d3d8::Live().textures, 0);
}

// The descriptor's origin bits: rows bottom-up unless top-down is set,
// pixels left to right unless right-to-left is set.
TEST_F(D3dxTest, TgaOriginBitsPlaceEveryPixel) {
  // 7x5 differs in both axes from its mirror, so each flip moves pixels.
  const Picture p = Pattern(7, 5, false);
  struct Case {
    const char* name;
    uint8_t origin;  // bits 4 and 5 of the descriptor
    bool mirrored_x, mirrored_y;
  } cases[] = {
      {"bottom-up, left to right", 0x00, false, false},
      {"bottom-up, right to left", 0x10, true, false},
      {"top-down, left to right", 0x20, false, true},
      {"top-down, right to left", 0x30, true, true},
  };
  for (bool rle : {false, true}) {
    for (const Case& c : cases) {
      // Written bottom-up, left to right; the bits change how it reads.
      std::string file = EncodeTga(p, 24, rle, false);
      // Byte 17 is the descriptor. Overwriting it keeps the bottom-up, left-to-right data and
      // changes only how the loader places it.
      file[17] = static_cast<char>(c.origin);
      IDirect3DTexture8* tex = nullptr;
      ASSERT_EQ(Load(file, D3DFMT_A8R8G8B8, &tex), D3D_OK) << c.name;
      standin::d3d8::Image img = standin::d3d8::ReadTexture(tex);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
          ASSERT_EQ(img.At(x, y), p.At(c.mirrored_x ? 6 - x : x, c.mirrored_y ? 4 - y : y) | 0xFF000000u)
              << c.name << (rle ? ", RLE" : ", raw") << " at " << x << "," << y;
      tex->Release();
    }
  }
}

// Every kind of PNG decodes to its picture exactly, and a JPEG to what libjpeg
// alone makes of it, though both now decode row by row into an image that
// grows with the rows.
TEST_F(D3dxTest, PngAndJpegKindsDecodeToTheirPixels) {
  const Picture alpha = Pattern(37, 21, true);
  const Picture opaque = Pattern(37, 21, false);
  // Grey copies green into all three channels, and grey_alpha keeps the alpha picture's alpha. few
  // has five colours for a palette, and few_alpha gives that palette three alpha levels: 0x3F,
  // 0x9F and 0xFF.
  Picture grey = opaque, grey_alpha = alpha, few = opaque, few_alpha = opaque;
  for (size_t i = 0; i < opaque.argb.size(); ++i) {
    const uint32_t g = Channel(opaque.argb[i], 8);
    grey.argb[i] = 0xFF000000u | g * 0x010101u;
    grey_alpha.argb[i] = (alpha.argb[i] & 0xFF000000u) | g * 0x010101u;
    few.argb[i] = 0xFF000000u | (i % 5) * 0x332211u;
    few_alpha.argb[i] = ((i % 3) * 0x60u + 0x3Fu) << 24 | (i % 5) * 0x332211u;
  }
  // The JPEG cases expect DecodeJpeg of the same bytes, so their pixels must match exactly too.
  const std::string baseline = EncodeJpeg(opaque, 90), progressive = EncodeJpeg(opaque, 90, JpegCoding::kProgressive);
  struct Case {
    const char* name;
    std::string file;
    Picture picture;
    D3DFORMAT file_format;
  } cases[] = {
      {"PNG RGB", EncodePngAs(opaque, PNG_COLOR_TYPE_RGB, 8, false), opaque, D3DFMT_X8R8G8B8},
      {"PNG RGB interlaced", EncodePngAs(opaque, PNG_COLOR_TYPE_RGB, 8, true), opaque, D3DFMT_X8R8G8B8},
      {"PNG RGB 16-bit interlaced", EncodePngAs(opaque, PNG_COLOR_TYPE_RGB, 16, true), opaque, D3DFMT_X8R8G8B8},
      {"PNG RGBA", EncodePngAs(alpha, PNG_COLOR_TYPE_RGB_ALPHA, 8, false), alpha, D3DFMT_A8R8G8B8},
      {"PNG RGBA interlaced", EncodePngAs(alpha, PNG_COLOR_TYPE_RGB_ALPHA, 8, true), alpha, D3DFMT_A8R8G8B8},
      {"PNG RGBA 16-bit", EncodePngAs(alpha, PNG_COLOR_TYPE_RGB_ALPHA, 16, false), alpha, D3DFMT_A8R8G8B8},
      {"PNG grey", EncodePngAs(grey, PNG_COLOR_TYPE_GRAY, 8, false), grey, D3DFMT_X8R8G8B8},
      {"PNG grey interlaced", EncodePngAs(grey, PNG_COLOR_TYPE_GRAY, 8, true), grey, D3DFMT_X8R8G8B8},
      {"PNG grey 16-bit", EncodePngAs(grey, PNG_COLOR_TYPE_GRAY, 16, false), grey, D3DFMT_X8R8G8B8},
      {"PNG grey and alpha", EncodePngAs(grey_alpha, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false), grey_alpha,
       D3DFMT_A8R8G8B8},
      {"PNG grey and alpha interlaced", EncodePngAs(grey_alpha, PNG_COLOR_TYPE_GRAY_ALPHA, 8, true), grey_alpha,
       D3DFMT_A8R8G8B8},
      {"PNG palette", EncodePngAs(few, PNG_COLOR_TYPE_PALETTE, 8, false), few, D3DFMT_X8R8G8B8},
      {"PNG palette interlaced", EncodePngAs(few, PNG_COLOR_TYPE_PALETTE, 8, true), few, D3DFMT_X8R8G8B8},
      {"PNG palette with alpha", EncodePngAs(few_alpha, PNG_COLOR_TYPE_PALETTE, 8, false), few_alpha,
       D3DFMT_A8R8G8B8},
      {"JPEG baseline", baseline, DecodeJpeg(baseline), D3DFMT_X8R8G8B8},
      {"JPEG progressive", progressive, DecodeJpeg(progressive), D3DFMT_X8R8G8B8},
  };
  for (const Case& c : cases) {
    // Checks that every expected picture, including the decoded JPEGs, is 37 wide before indexing
    // it.
    ASSERT_EQ(c.picture.width, 37) << c.name;
    IDirect3DTexture8* tex = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(c.file, D3DFMT_A8R8G8B8, &tex, &info), D3D_OK) << c.name;
    EXPECT_EQ(info.Format, c.file_format) << c.name;
    standin::d3d8::Image img = standin::d3d8::ReadTexture(tex);
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 37; ++x) ASSERT_EQ(img.At(x, y), c.picture.At(x, y)) << c.name << " at " << x << "," << y;
    tex->Release();
  }
}

// A PNG, JPEG or PPM whose data ends before its image does is refused, and
// refused having allocated about the rows it held, not the image its header
// claims: PNG and JPEG rows decode into an image that grows with them. A JPEG
// is not padded out with grey, and one whose first scan has fewer bits left
// than blocks is refused before anything is decoded; an arithmetic-coded one,
// whose decoder pads silently, is not read at all. A text PPM is refused
// before allocating when it cannot hold a digit and a separator per sample;
// digits without a separator are one sample, however many.
TEST_F(D3dxTest, PngJpegAndPpmDataMustCoverTheImage) {
  ASSERT_TRUE(LargestAllocation::Observed());
  const Picture p = Pattern(37, 21, false);
  const std::string png = EncodePng(p, false);
  // A 4096x4096 PNG whose data covers only 16 rows.
  const std::string rows16 = PngWithRows(4096, 4096, false, 16);
  const std::string jpeg = EncodeJpeg(p, 80), progressive = EncodeJpeg(p, 80, JpegCoding::kProgressive);
  const std::string arithmetic = EncodeJpeg(p, 80, JpegCoding::kArithmetic);
  const Picture tall = Pattern(256, 2048, false);
  const std::string tall_jpeg = EncodeJpeg(tall, 80);
  // Halfway through the (last) scan, and the start of the last scan.
  const auto mid_scan = [](const std::string& f) { return f.substr(0, (f.rfind("\xFF\xDA") + f.size()) / 2); };
  // mid_scan cuts halfway between the last start-of-scan marker and the end of the file. This
  // offset cuts just before that marker, dropping the whole last progressive scan.
  const size_t last_scan = progressive.rfind("\xFF\xDA");
  const std::string eoi = "\xFF\xD9";
  // P3 at 2x1 with maxval 9 holds six one-digit samples with one separator between each, the
  // shortest text that holds them. One byte less loses the last digit.
  const std::string dense_ppm = "P3 2 1 9\n1 2 3 4 5 6";  // six samples in the fewest bytes
  constexpr size_t kLargeImage = size_t{4096} * 4096 * 4;
  struct Case {
    const char* name;
    std::string file;
    bool described, loads;
    size_t image_bytes;  // when set, no allocation may reach a sixteenth of this
  } cases[] = {
      {"PNG", png, true, true, 0},
      {"PNG 4096x4096, header only", rows16.substr(0, kPngHeaderBytes), false, false, kLargeImage},
      {"PNG 4096x4096, data for 16 rows", rows16, true, false, kLargeImage},
      {"PNG 4096x4096, data for 16 rows, cut", rows16.substr(0, rows16.size() - 24), true, false, kLargeImage},
      {"PNG 4096x4096 interlaced, first pass to row 64", PngWithRows(4096, 4096, true, 64), true, false,
       kLargeImage},
      {"PNG cut in its data", png.substr(0, png.size() * 2 / 3), true, false, 0},
      {"PNG without its end chunk", png.substr(0, png.size() - 12), true, false, 0},
      {"JPEG", jpeg, true, true, 0},
      {"JPEG claiming 13841x237", JpegClaiming(jpeg, 13841, 237), false, false, size_t{13841} * 237 * 4},
      {"JPEG claiming 4096x4096, arithmetic-coded", JpegClaiming(arithmetic, 4096, 4096), false, false,
       kLargeImage},
      {"JPEG claiming 4096x4096, progressive", JpegClaiming(progressive, 4096, 4096), false, false, kLargeImage},
      {"JPEG 256x2048 cut in its first rows", tall_jpeg.substr(0, tall_jpeg.size() / 32), true, false,
       tall.argb.size() * 4},
      {"JPEG cut in its scan", mid_scan(jpeg), true, false, 0},
      {"JPEG scan ended early by an end marker", mid_scan(jpeg) + eoi, true, false, 0},
      {"JPEG without its end marker", jpeg.substr(0, jpeg.size() - 2), true, false, 0},
      {"JPEG progressive cut in its last scan", mid_scan(progressive), true, false, 0},
      {"JPEG progressive cut before its last scan", progressive.substr(0, last_scan), true, false, 0},
      {"JPEG arithmetic-coded", arithmetic, false, false, 0},
      {"PPM text, the fewest bytes", dense_ppm, true, true, 0},
      {"PPM text, the fewest bytes less one", dense_ppm.substr(0, dense_ppm.size() - 1), true, false, 0},
      {"PPM text 4096x4096, no samples", "P3\n4096 4096 255\n", true, false, kLargeImage},
      {"PPM text 4096x4096, one sample", "P3\n4096 4096 255\n7", true, false, kLargeImage},
      {"PPM text 1024x1024, 1 MiB of digits without separators", "P2 1024 1024 255\n" + std::string(1 << 20, '0'),
       true, false, size_t{1024} * 1024 * 4},
      {"PPM text, samples without a separator", "P2 2 1 255\n0000000000", true, false, 0},
  };
  // described is what header parsing alone reports, and loads is what a full load does. Several
  // cut files describe fine but must fail to load, with allocations still bounded where
  // image_bytes is set.
  for (const Case& c : cases) {
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(SUCCEEDED(D3DXGetImageInfoFromFileInMemory(c.file.data(), static_cast<UINT>(c.file.size()), &info)),
              c.described)
        << c.name;
    IDirect3DTexture8* tex = nullptr;
    LargestAllocation largest;
    EXPECT_EQ(SUCCEEDED(Load(c.file, D3DFMT_A8R8G8B8, &tex)), c.loads) << c.name;
    if (c.image_bytes) {
      EXPECT_LT(largest.Bytes(), c.image_bytes / 16) << c.name;
    }
    if (tex) tex->Release();
  }
  EXPECT_EQ(standin::d3d8::Live().textures, 0);
}

// Explicit formats are kept. With the power-of-two limit, 300x5 rounds to 512x8. Default size and
// format give a 256x256 A8R8G8B8 texture, and levels 0 give the full chain from 256 down to 1,
// which is 9 levels.
TEST_F(D3dxTest, CreateTextureRoundsAndDefaults) {
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(D3DXCreateTexture(dev_, 256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &tex), D3D_OK);
  EXPECT_EQ(Desc(tex).Format, D3DFMT_A4R4G4B4);
  tex->Release();
  standin::d3d8::SetPow2TexturesOnly(true);
  ASSERT_EQ(D3DXCreateTexture(dev_, 300, 5, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
  EXPECT_EQ(Desc(tex).Width, 512u);
  EXPECT_EQ(Desc(tex).Height, 8u);
  tex->Release();
  ASSERT_EQ(D3DXCreateTexture(dev_, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &tex), D3D_OK);
  EXPECT_EQ(Desc(tex).Width, 256u);
  EXPECT_EQ(Desc(tex).Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(tex->GetLevelCount(), 9u);
  tex->Release();
  ASSERT_EQ(D3DXCreateTexture(dev_, 512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &tex), D3D_OK);
  EXPECT_EQ(Desc(tex).Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
  tex->Release();
  standin::d3d8::FailNext(Op::D3DXCreateTexture);
  // Failures armed on D3DXCreateTexture and on the device's CreateTexture both come back as out of
  // video memory.
  EXPECT_EQ(D3DXCreateTexture(dev_, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3DERR_OUTOFVIDEOMEMORY);
  standin::d3d8::FailNext(Op::CreateTexture);
  EXPECT_EQ(D3DXCreateTexture(dev_, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3DERR_OUTOFVIDEOMEMORY);
}

// Saves the back buffer as a BMP through a Windows path in a temporary directory. The file must
// load back as a 24-bit BMP with every pixel equal to the surface's.
TEST_F(D3dxTest, SavedBmpLoadsBackAsTheBackBuffer) {
  Clear(0xFF203040);
  DrawQuads(Quad(3, 5, 20, 9, 0xFFE0C0A0));
  hall::testing::TempDir dir;
  std::string win = dir.WinPath() + "shot000.bmp";
  IDirect3DSurface8* bb = nullptr;
  dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
  ASSERT_EQ(D3DXSaveSurfaceToFileA(win.c_str(), D3DXIFF_BMP, bb, nullptr, nullptr), D3D_OK);
  std::string file = dir.Read("shot000.bmp");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.substr(0, 2), "BM");
  IDirect3DTexture8* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(file, D3DFMT_A8R8G8B8, &tex, &info), D3D_OK);
  EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
  standin::d3d8::Image back = standin::d3d8::ReadSurface(bb);
  standin::d3d8::Image loaded = standin::d3d8::ReadTexture(tex);
  EXPECT_EQ(loaded.pixels, back.pixels);
  tex->Release();
  // A rectangle of it; other file formats and failures.
  RECT r = {3, 5, 20, 9};
  ASSERT_EQ(D3DXSaveSurfaceToFileA((dir.WinPath() + "part.bmp").c_str(), D3DXIFF_BMP, bb, nullptr, &r), D3D_OK);
  ASSERT_EQ(Load(dir.Read("part.bmp"), D3DFMT_A8R8G8B8, &tex, &info), D3D_OK);
  // The rectangle is 20 - 3 = 17 wide and 4 high. Local (16, 3) is surface (19, 8), inside the
  // drawn quad.
  EXPECT_EQ(info.Width, 17u);
  EXPECT_EQ(standin::d3d8::ReadTexture(tex).At(16, 3), 0xFFE0C0A0u);
  tex->Release();
  // Saving as PNG returns an invalid call, and so does a save with a D3DXSaveSurface failure
  // armed.
  EXPECT_EQ(D3DXSaveSurfaceToFileA(win.c_str(), D3DXIFF_PNG, bb, nullptr, nullptr), D3DERR_INVALIDCALL);
  standin::d3d8::FailNext(Op::D3DXSaveSurface);
  EXPECT_EQ(D3DXSaveSurfaceToFileA(win.c_str(), D3DXIFF_BMP, bb, nullptr, nullptr), D3DERR_INVALIDCALL);
  bb->Release();
}

// D3DX matrices transform row vectors, v times M, so in Multiply(out, a, b) the matrix a applies
// first.
TEST(D3dxMatrixTest, MatricesAreRowVectorTransforms) {
  D3DXMATRIX m, s, t, r, o;
  D3DXMatrixIdentity(&m);
  EXPECT_EQ(m, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  D3DXMatrixScaling(&s, 2, 3, 4);
  D3DXMatrixTranslation(&t, 10, 20, 30);
  // Scale first, then translate: the point (1, 1, 1) goes to (12, 23, 34).
  D3DXMatrixMultiply(&m, &s, &t);
  auto apply = [](const D3DXMATRIX& mm, float x, float y, float z) {
    float v[4] = {x, y, z, 1}, out[4];
    // For a row vector times a matrix, output j sums v[i] * m[i][j]; the result is then divided by
    // w.
    for (int j = 0; j < 4; ++j) out[j] = v[0] * mm.m[0][j] + v[1] * mm.m[1][j] + v[2] * mm.m[2][j] + v[3] * mm.m[3][j];
    return std::vector<float>{out[0] / out[3], out[1] / out[3], out[2] / out[3]};
  };
  EXPECT_EQ(apply(m, 1, 1, 1), (std::vector<float>{12, 23, 34}));
  D3DXMATRIX other;
  D3DXMatrixMultiply(&other, &t, &s);
  // Translating first, then scaling: (11, 21, 31) times (2, 3, 4) is (22, 63, 124).
  EXPECT_EQ(apply(other, 1, 1, 1), (std::vector<float>{22, 63, 124}));
  EXPECT_EQ(s * t, m);
  // Multiply may write over its input.
  D3DXMatrixMultiply(&s, &s, &t);
  EXPECT_EQ(s, m);
  // A quarter turn about z takes the x axis onto the y axis, within float error.
  D3DXMatrixRotationZ(&r, 3.14159265f / 2);
  auto p = apply(r, 1, 0, 0);
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[1], 1, 1e-6);
  // Orthographic: the box maps onto -1..1, -1..1, 0..1.
  D3DXMatrixOrthoOffCenterLH(&o, 10, 30, -20, -12, 0, 1);
  // x from 10 to 30 maps to -1..1, y from -20 to -12 likewise, and z from 0 to 1 stays 0..1.
  EXPECT_EQ(apply(o, 10, -20, 0), (std::vector<float>{-1, -1, 0}));
  EXPECT_EQ(apply(o, 30, -12, 1), (std::vector<float>{1, 1, 1}));
  // The centre of an 800x600 box maps to x 0, and z 3, halfway between near 2 and far 4, maps to
  // 0.5.
  D3DXMatrixOrthoOffCenterLH(&o, 0, 800, 0, 600, 2, 4);
  auto q = apply(o, 400, 300, 3);
  EXPECT_NEAR(q[0], 0, 1e-6);
  EXPECT_NEAR(q[2], 0.5, 1e-6);
}

}  // namespace
}  // namespace d3dtest
