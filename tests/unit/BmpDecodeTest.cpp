// Our BMP decoder on bytes in memory: what it refuses and why, and the
// layouts that the Pillow-made files (BmpDepthTest) do not hold. The same
// decoder runs on every platform, so this runs under Wine as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "production/Bmp.h"
#include "support/TestFiles.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zv::LoadResult;

Bytes Bmp(int bits, std::uint32_t compression, const Bytes& table, const Bytes& pixels, int w = 400, int h = 240) {
  return zvtest::BmpBytes(bits, compression, table, pixels, w, h);
}
Bytes Masks(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return zvtest::BmpMasks(r, g, b); }
Bytes Pixels16(std::uint16_t v) { return zvtest::BmpPixels16(v); }

// 8-bit run-length data: every row two runs of 200 pixels, then the end.
Bytes Rle8Rows() {
  Bytes p;
  for (int y = 0; y < 240; ++y) p.insert(p.end(), {200, 1, 200, 2, 0, 0});
  p.insert(p.end(), {0, 1});
  return p;
}
// Colour i is (i, 255 - i, i / 2) as red, green, blue; stored blue first.
Bytes Table(int n) {
  Bytes t;
  for (int i = 0; i < n; ++i)
    for (int v : {i / 2, 255 - i, i, 0}) t.push_back(static_cast<std::uint8_t>(v));
  return t;
}
Bytes Cut(Bytes f, std::size_t drop) {
  f.resize(f.size() - drop);
  return f;
}
Bytes With(Bytes f, std::size_t at, std::uint32_t v, int bytes = 4) {
  for (int i = 0; i < bytes; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  return f;
}
// An indexed BMP whose header says its table holds `colours` entries.
Bytes Indexed(int bits, std::uint32_t compression, int colours, const Bytes& pixels) {
  return With(Bmp(bits, compression, Table(colours), pixels), 46, static_cast<std::uint32_t>(colours));
}
Bytes Set(Bytes b, std::size_t at, std::uint8_t v) {
  b[at] = v;
  return b;
}

LoadResult Decode(const Bytes& file, zv::RgbImage* out = nullptr) {
  zv::RgbImage image;
  LoadResult r = zv::DecodeBmp(file, 400, 240, image);
  if (out) *out = image;
  return r;
}

// Every refusal names its cause. A file cut short is too short, not of
// the wrong size, however much of it is missing.
TEST(BmpDecodeTest, RefusalsNameTheirCause) {
  const Bytes rgb24 = Bmp(24, 0, {}, Bytes(400 * 240 * 3, 0x40));
  const Bytes rle8 = Bmp(8, 1, Table(256), Rle8Rows());
  ASSERT_EQ(Decode(rgb24), LoadResult::Ok);
  ASSERT_EQ(Decode(rle8), LoadResult::Ok);
  ASSERT_EQ(Decode(Bmp(16, 3, Masks(0xF800, 0x07E0, 0x001F), Pixels16(0))), LoadResult::Ok);
  struct {
    const char* name;
    Bytes file;
    LoadResult want;
  } cases[] = {
      {"half its rows", Cut(rgb24, 120 * 1200), LoadResult::TooShort},
      {"its last byte missing", Cut(rgb24, 1), LoadResult::TooShort},
      {"cut inside the header", Cut(rgb24, rgb24.size() - 30), LoadResult::TooShort},
      {"run-length data cut in half", Cut(rle8, 120 * 6 + 2), LoadResult::TooShort},
      {"run-length data without its last row", Cut(rle8, 8), LoadResult::TooShort},
      {"colour table cut", Bmp(8, 0, Bytes(512, 0), {}), LoadResult::TooShort},
      {"pixel offset past the end", With(rgb24, 10, 0x7FFFFFFF), LoadResult::TooShort},
      {"240 x 400", Bmp(24, 0, {}, Bytes(400 * 240 * 3, 0x40), 240, 400), LoadResult::WrongSize},
      {"401 x 240", Bmp(24, 0, {}, Bytes(404 * 240 * 3, 0x40), 401, 240), LoadResult::WrongSize},
      {"2 bits a pixel", Bmp(2, 0, Table(4), Bytes(100 * 240, 0)), LoadResult::UnsupportedDepth},
      {"64 bits a pixel", Bmp(64, 0, {}, Bytes(400 * 240 * 8, 0)), LoadResult::UnsupportedDepth},
      {"JPEG inside", Bmp(24, 4, {}, Bytes(1000, 0)), LoadResult::UnsupportedCompression},
      {"PNG inside", Bmp(24, 5, {}, Bytes(1000, 0)), LoadResult::UnsupportedCompression},
      {"RLE8 on 24 bits", Bmp(24, 1, {}, Rle8Rows()), LoadResult::UnsupportedCompression},
      {"bit fields on 24 bits", Bmp(24, 3, Masks(0xFF0000, 0xFF00, 0xFF), Bytes(400 * 240 * 3, 0)),
       LoadResult::UnsupportedCompression},
      {"16-bit masks zero", Bmp(16, 3, Masks(0, 0, 0), Pixels16(0xFFFF)), LoadResult::EmptyMasks},
      {"32-bit masks zero", Bmp(32, 3, Masks(0, 0, 0), Bytes(400 * 240 * 4, 0xFF)), LoadResult::EmptyMasks},
      {"one mask zero", Bmp(16, 3, Masks(0xF800, 0x07E0, 0), Pixels16(0xFFFF)), LoadResult::EmptyMasks},
      {"masks overlap", Bmp(16, 3, Masks(0xF800, 0x0FE0, 0x001F), Pixels16(0xFFFF)), LoadResult::BadMasks},
      {"a mask in two pieces", Bmp(16, 3, Masks(0xF801, 0x07E0, 0x001E), Pixels16(0xFFFF)), LoadResult::BadMasks},
      {"a mask wider than the pixel", Bmp(16, 3, Masks(0x1F800, 0x07E0, 0x001F), Pixels16(0xFFFF)),
       LoadResult::BadMasks},
      {"a PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}, LoadResult::NotBmp},
      {"empty", {}, LoadResult::NotBmp},
      {"an OS/2 2.x header", With(rgb24, 14, 64), LoadResult::NotBmp},
      {"more than 256 colours", With(Bmp(8, 0, Table(256), Bytes(400 * 240, 0)), 46, 257), LoadResult::NotBmp},
      // One pixel whose colour the table does not hold, in each indexed kind.
      {"8 bits: index 4 of a table of 4", Indexed(8, 0, 4, Set(Bytes(400 * 240, 3), 400 * 120 + 7, 4)),
       LoadResult::IndexPastPalette},
      {"4 bits: the last pixel index 2 of 2", Indexed(4, 0, 2, Set(Bytes(200 * 240, 0x11), 200 * 240 - 1, 0x12)),
       LoadResult::IndexPastPalette},
      {"1 bit: a set bit with one colour", Indexed(1, 0, 1, Set(Bytes(52 * 240, 0), 0, 0x01)),
       LoadResult::IndexPastPalette},
      {"RLE8: a run of colour 8 of 8", Indexed(8, 1, 8, {3, 8, 0, 1}), LoadResult::IndexPastPalette},
      {"RLE4: a literal pixel of colour 2 of 2", Indexed(4, 2, 2, {0, 3, 0x10, 0x20, 0, 1}),
       LoadResult::IndexPastPalette},
  };
  for (const auto& c : cases) {
    zv::RgbImage untouched;
    untouched.width = 7;
    EXPECT_EQ(zv::DecodeBmp(c.file, 400, 240, untouched), c.want) << c.name;
    EXPECT_EQ(untouched.width, 7) << c.name << ": a refused file leaves the picture alone";
  }
}

// Narrow channels are widened by repeating their bits: full scale stays
// full scale, and the middle lands in the middle.
TEST(BmpDecodeTest, NarrowChannelsKeepFullScale) {
  struct {
    const char* name;
    Bytes file;
    std::uint8_t r, g, b;
  } cases[] = {
      {"555 white", Bmp(16, 0, {}, Pixels16(0x7FFF)), 0xFF, 0xFF, 0xFF},
      {"555 halves", Bmp(16, 0, {}, Pixels16(16 << 10 | 16 << 5 | 16)), 0x84, 0x84, 0x84},
      {"555 one step", Bmp(16, 0, {}, Pixels16(1 << 10 | 2 << 5 | 3)), 0x08, 0x10, 0x18},
      {"565 white", Bmp(16, 3, Masks(0xF800, 0x07E0, 0x001F), Pixels16(0xFFFF)), 0xFF, 0xFF, 0xFF},
      {"565 halves", Bmp(16, 3, Masks(0xF800, 0x07E0, 0x001F), Pixels16(16 << 11 | 32 << 5 | 16)), 0x84, 0x82, 0x84},
      {"444 white", Bmp(16, 3, Masks(0x0F00, 0x00F0, 0x000F), Pixels16(0x0FFF)), 0xFF, 0xFF, 0xFF},
      {"444 values", Bmp(16, 3, Masks(0x0F00, 0x00F0, 0x000F), Pixels16(0x08A1)), 0x88, 0xAA, 0x11},
      {"32-bit fields", Bmp(32, 3, Masks(0x0000FF00, 0x00FF0000, 0xFF000000), Bytes(400 * 240 * 4, 0x5A)), 0x5A, 0x5A,
       0x5A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zv::RgbImage image;
    ASSERT_EQ(Decode(c.file, &image), LoadResult::Ok);
    ASSERT_EQ(image.rgb.size(), 400u * 240u * 3u);
    EXPECT_EQ(image.rgb[0], c.r);
    EXPECT_EQ(image.rgb[1], c.g);
    EXPECT_EQ(image.rgb[2], c.b);
    EXPECT_EQ(image.rgb[image.rgb.size() - 3], c.r) << "bottom-right";
  }
}

struct Pixel {
  int x, y;
  std::uint8_t r, g, b;
};

// Layouts the Pillow-made files do not hold: the OS/2 core header with its
// three-byte colours, masks inside a V5 header, a run-length stream that
// moves and ends rows early, and short colour tables.
TEST(BmpDecodeTest, RarerLayoutsDecode) {
  // OS/2: a 12-byte header, 16-bit width and height, colours blue-green-red.
  Bytes core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 12 + 6, 0, 0, 0, 12, 0, 0, 0, 0x90, 1, 240, 0, 1, 0, 1, 0};
  core.insert(core.end(), {0, 0, 255, 255, 0, 0});  // red, then blue
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 52; ++x) core.push_back(y == 0 && x == 0 ? 0x7F : 0xFF);  // all blue but the bottom-left pixel
  // V5 header (124 bytes) with its masks at 54: 16-bit 565, one top-down row of white.
  Bytes v5(14 + 124, 0);
  v5 = With(v5, 0, 'B' | 'M' << 8, 2);
  v5 = With(v5, 10, 14 + 124);
  v5 = With(v5, 14, 124);
  v5 = With(v5, 18, 400);
  v5 = With(v5, 22, static_cast<std::uint32_t>(-240));
  v5 = With(v5, 26, 1 | 16 << 16);
  v5 = With(v5, 30, 3);
  v5 = With(v5, 54, 0xF800);
  v5 = With(v5, 58, 0x07E0);
  v5 = With(v5, 62, 0x001F);
  Bytes v5Pixels = Pixels16(0);
  v5Pixels[0] = v5Pixels[1] = 0xFF;  // top-left white
  v5.insert(v5.end(), v5Pixels.begin(), v5Pixels.end());
  // RLE8 through a table of 8 colours: on the bottom row three of colour 5,
  // then a move 2 right and 1 up, two of colour 6, the row's end; the rest
  // of the picture is never drawn and keeps the table's first colour.
  Bytes rle = {3, 5, 0, 2, 2, 1, 2, 6, 0, 0, 0, 1};
  // RLE4: 5 pixels alternating colours 1 and 2, a literal run of 3 (3, 4, 5).
  Bytes rle4 = {5, 0x12, 0, 3, 0x34, 0x50, 0, 1};
  // 8 bits through a table of 4 colours, nearly every pixel its last one.
  Bytes last(400 * 240, 3);
  last[400] = 1;  // the second row from the bottom, first pixel
  // 1 bit through a table of 1: the bits that pad each row to 52 bytes
  // are set, but no pixel lies there.
  Bytes padded(52 * 240, 0);
  for (std::size_t row = 0; row < 240; ++row) padded[row * 52 + 50] = padded[row * 52 + 51] = 0xFF;
  struct {
    const char* name;
    Bytes file;
    std::vector<Pixel> pixels;
  } cases[] = {
      {"OS/2 core header", core, {{0, 239, 255, 0, 0}, {1, 239, 0, 0, 255}, {0, 0, 0, 0, 255}, {399, 0, 0, 0, 255}}},
      {"V5 header, top-down bit fields", v5, {{0, 0, 255, 255, 255}, {1, 0, 0, 0, 0}, {0, 239, 0, 0, 0}}},
      {"RLE8 with a move and skipped pixels",
       With(Bmp(8, 1, Table(8), rle), 46, 8),
       {{0, 239, 5, 250, 2},
        {2, 239, 5, 250, 2},
        {3, 239, 0, 255, 0},
        {5, 238, 6, 249, 3},
        {6, 238, 6, 249, 3},
        {7, 238, 0, 255, 0},
        {0, 0, 0, 255, 0}}},
      {"RLE4 runs and a literal",
       Bmp(4, 2, Table(16), rle4),
       {{0, 239, 1, 254, 0},
        {1, 239, 2, 253, 1},
        {4, 239, 1, 254, 0},
        {5, 239, 3, 252, 1},
        {7, 239, 5, 250, 2},
        {8, 239, 0, 255, 0}}},
      {"the last colour of a short table", Indexed(8, 0, 4, last), {{0, 239, 3, 252, 1}, {0, 238, 1, 254, 0}}},
      {"row padding past the table", Indexed(1, 0, 1, padded), {{399, 0, 0, 255, 0}, {399, 239, 0, 255, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zv::RgbImage image;
    ASSERT_EQ(Decode(c.file, &image), LoadResult::Ok);
    for (const Pixel& p : c.pixels) {
      const std::size_t at = (static_cast<std::size_t>(p.y) * 400 + static_cast<std::size_t>(p.x)) * 3;
      EXPECT_EQ(image.rgb[at], p.r) << p.x << "," << p.y;
      EXPECT_EQ(image.rgb[at + 1], p.g) << p.x << "," << p.y;
      EXPECT_EQ(image.rgb[at + 2], p.b) << p.x << "," << p.y;
    }
  }
}

}  // namespace
