// The picture loader refuses what is no 400 x 240 BMP, whatever the file is
// called, before it decodes anything, and says why.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "production/ImageLoader.h"
#include "texts/FileText.h"

namespace fs = std::filesystem;

namespace {

void Put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8 & 0xFF);
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 24-bit bottom-up bitmap of one colour; `keep` cuts the file short.
std::vector<std::uint8_t> Bmp24(int w, int h, std::size_t keep = SIZE_MAX) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
  const std::uint32_t pixels = stride * static_cast<std::uint32_t>(h);
  std::vector<std::uint8_t> b = {'B', 'M'};
  Put32(b, 54 + pixels);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(w));
  Put32(b, static_cast<std::uint32_t>(h));
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, i == 1 ? pixels : 0);
  for (std::uint32_t i = 0; i < pixels; ++i) b.push_back(i % 3 == 0 ? 0x20 : 0xC0);
  if (keep < b.size()) b.resize(keep);
  return b;
}

class ImageLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zv-loader-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  fs::path dir_;
};

TEST_F(ImageLoaderTest, RefusesWhatIsNoBitmapOfTheSize) {
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0, 0, 13, 'I', 'H', 'D',
                                         'R',  0,   0,   1,   0x90, 0,    0,    0,    0xF0, 8, 2, 0,  0,   0};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    zv::LoadResult want;
  };
  const Case cases[] = {
      {"png-named.bmp", png, zv::LoadResult::NotBmp},
      {"wide.bmp", Bmp24(401, 240), zv::LoadResult::WrongSize},
      {"short.bmp", Bmp24(400, 239), zv::LoadResult::WrongSize},
      {"cut.bmp", Bmp24(400, 240, 54 + 1000), zv::LoadResult::TooShort},
      {"empty.bmp", {}, zv::LoadResult::NotBmp},
  };
  auto loader = zv::MakeImageLoader();
  for (const Case& c : cases) {
    zv::RgbImage image;
    EXPECT_EQ(loader->LoadBmp(Write(c.name, c.bytes), 400, 240, image), c.want) << c.name;
    EXPECT_TRUE(image.rgb.empty()) << c.name;
  }
  zv::RgbImage image;
  EXPECT_EQ(loader->LoadBmp((dir_ / "absent.bmp").string(), 400, 240, image), zv::LoadResult::NotLoadable);
}

// Each cause has its line for the operator and its words for standard
// error; a file that could not be read is said so by the caller's own line.
TEST_F(ImageLoaderTest, EveryRefusalHasItsDetail) {
  using R = zv::LoadResult;
  EXPECT_EQ(zv::text::BmpRefusalLine(R::TooShort), "文件不完整，缺少部分图片数据");
  EXPECT_EQ(zv::text::BmpRefusalLine(R::WrongSize), "图片尺寸不是400X240");
  EXPECT_EQ(zv::text::BmpRefusalLine(R::EmptyMasks), "颜色掩码为空");
  for (R r : {R::NotBmp, R::TooShort, R::WrongSize, R::UnsupportedDepth, R::UnsupportedCompression, R::EmptyMasks,
              R::BadMasks}) {
    EXPECT_FALSE(zv::text::BmpRefusalLine(r).empty()) << static_cast<int>(r);
    EXPECT_FALSE(zv::BmpRefusalDescription(r).empty()) << static_cast<int>(r);
  }
  EXPECT_EQ(zv::text::BmpRefusalLine(R::NotLoadable), "");
  EXPECT_EQ(zv::text::BmpRefusalLine(R::Ok), "");
}

TEST_F(ImageLoaderTest, DecodesTheRightSizeAsRgb) {
  auto loader = zv::MakeImageLoader();
  zv::RgbImage image;
  ASSERT_EQ(loader->LoadBmp(Write("ok.bmp", Bmp24(400, 240)), 400, 240, image), zv::LoadResult::Ok);
  ASSERT_EQ(image.rgb.size(), 400u * 240u * 3u);
  // Stored blue, green, red as 0x20, 0xC0, 0xC0 (rows are 1200 bytes, a
  // multiple of 3, so every pixel reads the same).
  EXPECT_EQ(image.rgb[0], 0xC0);
  EXPECT_EQ(image.rgb[1], 0xC0);
  EXPECT_EQ(image.rgb[2], 0x20);
}

}  // namespace
