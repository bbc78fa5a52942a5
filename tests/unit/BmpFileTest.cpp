// Bitmaps the loader must refuse (cut short, empty colour masks, special
// files) and the widening of narrow colour channels.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "platform/qt/QtImageLoader.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Bmp(int bits, std::uint32_t compression, const Bytes& table, const Bytes& pixels) {
  return zvtest::BmpBytes(bits, compression, table, pixels);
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
Bytes Grey256() {
  Bytes t;
  for (int i = 0; i < 256; ++i) t.insert(t.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0});
  return t;
}

zv::LoadResult Load(const Bytes& file, zv::RgbImage* out = nullptr) {
  zv::RgbImage image;
  zv::LoadResult r = zv::QtImageLoader().LoadBmpBytes(file, 400, 240, image);
  if (out) *out = image;
  return r;
}

Bytes Cut(Bytes f, std::size_t drop) {
  f.resize(f.size() - drop);
  return f;
}

TEST(BmpFileTest, FilesCutShortOrWithoutColourMasksAreRefused) {
  const Bytes rgb24 = Bmp(24, 0, {}, Bytes(400 * 240 * 3, 0x40));
  const Bytes rle8 = Bmp(8, 1, Grey256(), Rle8Rows());
  ASSERT_EQ(Load(rgb24), zv::LoadResult::Ok);
  ASSERT_EQ(Load(rle8), zv::LoadResult::Ok);
  ASSERT_EQ(Load(Bmp(16, 3, Masks(0xF800, 0x07E0, 0x001F), Pixels16(0))), zv::LoadResult::Ok);
  struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"half its rows", Cut(rgb24, 120 * 1200)},
      {"its last byte missing", Cut(rgb24, 1)},
      {"run-length data cut in half", Cut(rle8, 120 * 6 + 2)},
      {"run-length data without its last row", Cut(rle8, 8)},
      {"colour table cut", Bmp(8, 0, Bytes(512, 0), {})},
      {"16-bit masks zero", Bmp(16, 3, Masks(0, 0, 0), Pixels16(0xFFFF))},
      {"32-bit masks zero", Bmp(32, 3, Masks(0, 0, 0), Bytes(400 * 240 * 4, 0xFF))},
      {"one mask zero", Bmp(16, 3, Masks(0xF800, 0x07E0, 0), Pixels16(0xFFFF))},
      {"masks overlap", Bmp(16, 3, Masks(0xF800, 0x0FE0, 0x001F), Pixels16(0xFFFF))},
      {"a mask in two pieces", Bmp(16, 3, Masks(0xF801, 0x07E0, 0x001E), Pixels16(0xFFFF))},
      {"a mask wider than the pixel", Bmp(16, 3, Masks(0x1F800, 0x07E0, 0x001F), Pixels16(0xFFFF))},
  };
  for (const auto& c : cases) EXPECT_EQ(Load(c.file), zv::LoadResult::NotLoadable) << c.name;
}

// Narrow channels are widened by repeating their bits: full scale stays
// full scale, and the middle lands in the middle.
TEST(BmpFileTest, NarrowChannelsKeepFullScale) {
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
      {"32-bit fields", Bmp(32, 3, Masks(0x0000FF00, 0x00FF0000, 0xFF000000), Bytes(400 * 240 * 4, 0x5A)), 0x5A, 0x5A, 0x5A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zv::RgbImage image;
    ASSERT_EQ(Load(c.file, &image), zv::LoadResult::Ok);
    ASSERT_EQ(image.rgb.size(), 400u * 240u * 3u);
    EXPECT_EQ(image.rgb[0], c.r);
    EXPECT_EQ(image.rgb[1], c.g);
    EXPECT_EQ(image.rgb[2], c.b);
    EXPECT_EQ(image.rgb[image.rgb.size() - 3], c.r) << "bottom-right";
  }
}

// Qt's reader would open a FIFO by name and wait for a writer.
TEST(BmpFileTest, OnlyRegularFilesAreRead) {
  fs::path dir = fs::temp_directory_path() / ("zv-bmpfile-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  fs::path fifo = dir / "boot.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : std::vector<std::string>{fifo.string(), "/dev/zero", dir.string()}) {
    auto load = std::async(std::launch::async, [&] {
      zv::RgbImage image;
      return zv::QtImageLoader().LoadBmp(path, 400, 240, image);
    });
    if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (w >= 0) ::close(w);
      ADD_FAILURE() << "blocked on " << path;
    }
    EXPECT_EQ(load.get(), zv::LoadResult::NotLoadable) << path;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
