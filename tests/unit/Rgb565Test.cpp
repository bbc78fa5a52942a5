#include <gtest/gtest.h>

#include <vector>

#include "production/Rgb565.h"

namespace {

TEST(Rgb565Test, WorkedValues) {
  struct {
    std::uint8_t r, g, b, lo, hi;
  } cases[] = {
      {255, 0, 0, 0x00, 0xF8},     {0, 255, 0, 0xE0, 0x07},        {0, 0, 255, 0x1F, 0x00},
      {255, 255, 255, 0xFF, 0xFF}, {0x12, 0x34, 0x56, 0xAA, 0x11}, {0x07, 0x03, 0x07, 0x00, 0x00},
  };
  for (auto c : cases) {
    auto px = zv::ToRgb565(c.r, c.g, c.b);
    EXPECT_EQ(px[0], c.lo) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(px[1], c.hi) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(Rgb565Test, ConvertsInOrderAndRefusesMismatchedSizes) {
  std::vector<std::uint8_t> rgb{255, 0, 0, 0x12, 0x34, 0x56};
  std::vector<std::uint8_t> out(4, 0x77);
  ASSERT_TRUE(zv::ConvertToRgb565(rgb, out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x00, 0xF8, 0xAA, 0x11}));

  std::vector<std::uint8_t> small(2, 0x77);
  EXPECT_FALSE(zv::ConvertToRgb565(rgb, small));
  EXPECT_EQ(small, (std::vector<std::uint8_t>{0x77, 0x77})) << "nothing written";
}

}  // namespace
