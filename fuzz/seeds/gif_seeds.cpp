// Seeds of gif_file: animated and still GIFs made by the GDI+ tests' maker
// (frames with delays, transparency, disposal, interlacing, a short palette)
// and a PNG.

#include "fixtures.h"
#include "seeds/seeds.h"

FUZZ_SEEDS(gif_file) {
  using namespace gdiplus_test;
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  GifFrame full{0, 0, 4, 3, std::vector<uint8_t>(12, 1)};
  full.delay = 10;
  GifFrame part{1, 1, 2, 2, {2, 3, 3, 2}};
  part.delay = 25;
  part.transparent = 3;
  part.disposal = 2;
  GifFrame interlaced{0, 0, 4, 3, {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1}};
  interlaced.interlace = true;
  interlaced.disposal = 3;
  sink.Write("still.gif", MakeGif(4, 3, palette, {full}));
  sink.Write("animated.gif", MakeGif(4, 3, palette, {full, part, interlaced}, 0));
  sink.Write("short_palette.gif", ShrinkGlobalPalette(MakeGif(4, 3, palette, {full, part}), 1));
  sink.Write("image.png", MakePng(2, 2, {0xFF000000, 0x80FF0000, 0x0000FF00, 0xFFFFFFFF}));
}
