// Bitmaps of every depth and layout, decoded by our own decoder (the same on
// every platform), against the colours Pillow decodes from the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "production/ImageLoader.h"

namespace fs = std::filesystem;

namespace {

// The statics are shared by every test of an instantiation. An empty folder_ means the test skips;
// a folder_ with made_ false means the generator failed and the test must fail.
class BmpDepthTest : public ::testing::TestWithParam<const char*> {
 protected:
  // GoogleTest runs this once for Depths and once for TopDown, as each instantiation is a suite of
  // its own, so generated files are made and removed twice.
  static void SetUpTestSuite() {
    // A build that cannot run Python (one cross-compiled for Windows) is
    // handed the files made beforehand.
    if (const char* made = std::getenv("ZV_BMP_FOLDER"); made && *made) {
      folder_ = made;
      // keep_ stops the teardown from deleting a folder that this run did not create.
      made_ = keep_ = true;
      return;
    }
    std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // Returning before folder_ is set is what turns a missing Pillow into a skip instead of a
    // failure.
    if (std::system((python + " -c 'import PIL' 2>/dev/null").c_str()) != 0) return;
    // The random suffix keeps test processes running at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("zv-bmpdepth-" + std::to_string(std::random_device{}()));
    std::string cmd = python + " " + ZV_SOURCE_DIR + "/tests/data/make_bmps.py " + folder_.string() + " >/dev/null";
    // The result is only stored here; the test asserts it. As folder_ is already set, the teardown
    // also clears what a failed script left behind.
    made_ = std::system(cmd.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!folder_.empty() && !keep_) fs::remove_all(folder_, ec);
  }
  static std::vector<std::uint8_t> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static inline fs::path folder_;
  static inline bool made_ = false;
  static inline bool keep_ = false;
};

TEST_P(BmpDepthTest, ConvertsTheTrueColours) {
  if (folder_.empty()) GTEST_SKIP() << "Python with Pillow is not installed";
  ASSERT_TRUE(made_) << "tests/data/make_bmps.py failed";
  std::string name = GetParam();

  auto loader = zv::MakeImageLoader();
  zv::RgbImage image;
  ASSERT_EQ(loader->LoadBmp((folder_ / name).string(), 400, 240, image), zv::LoadResult::Ok);
  std::vector<std::uint8_t> reference = Read(folder_ / (name + ".rgb"));
  // Three bytes a pixel make 288000 bytes. Both sizes are asserted first because the loop below
  // indexes without bounds checks.
  ASSERT_EQ(reference.size(), 400u * 240u * 3u);
  ASSERT_EQ(image.rgb.size(), reference.size());
  int mismatches = 0;
  // Holds the pixel number of the first mismatch: 1203, for instance, is reported as row 3, column
  // 3.
  int first = -1;
  for (int p = 0; p < 400 * 240; ++p) {
    if (!std::equal(&image.rgb[3 * p], &image.rgb[3 * p + 3], &reference[3 * p])) {
      if (first < 0) first = p;
      ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0) << "first at row " << first / 400 << ", column " << first % 400;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so
// "16bit-555.bmp" becomes "16bit_555". Names must stay unique within one instantiation.
std::string FileTestName(const ::testing::TestParamInfo<const char*>& info) {
  std::string s = info.param;
  s = s.substr(0, s.find('.'));
  for (char& c : s)
    if (c == '-') c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpDepthTest,
                         ::testing::Values("1bit.bmp", "4bit.bmp", "8bit.bmp", "rle8.bmp", "rle4.bmp", "16bit-555.bmp",
                                           "16bit-565.bmp", "24bit.bmp", "32bit.bmp"),
                         FileTestName);

INSTANTIATE_TEST_SUITE_P(TopDown, BmpDepthTest,
                         ::testing::Values("8bit-topdown.bmp", "24bit-topdown.bmp", "32bit-topdown.bmp"), FileTestName);

}  // namespace
