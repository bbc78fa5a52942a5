/*
 * Checks the conversion between 8-bit RGB and two-byte RGB565 pixels, low byte first, in both
 * directions. Single pixels are packed, then a buffer of them, and last the packed bytes are
 * expanded again to show what precision is lost. An odd byte at the end of the packed data yields
 * no pixel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "production/Rgb565.h"

namespace {

TEST(Rgb565Test, WorkedValues) {
  // 0x12, 0x34, 0x56 shifted right by 3, 2 and 3 give 2, 13 and 10, packed as 0x11AA. The last row
  // would not be zero if channels were rounded.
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

  // Two pixels need four bytes; even the first, which would fit, must not be written.
  std::vector<std::uint8_t> small(2, 0x77);
  EXPECT_FALSE(zv::ConvertToRgb565(rgb, small));
  EXPECT_EQ(small, (std::vector<std::uint8_t>{0x77, 0x77})) << "nothing written";
}

// What a window draws for the picture: the colour the instrument shows,
// each channel cut to its bits in RGB565.
TEST(Rgb565Test, ThePictureComesBackAsTheInstrumentShowsIt) {
  // Lost low bits return as zeros, not copies of the high ones, so white becomes F8 FC F8.
  struct {
    std::uint8_t r, g, b, shownR, shownG, shownB;
  } cases[] = {
      {0xFF, 0x00, 0x00, 0xF8, 0x00, 0x00}, {0x00, 0xFF, 0x00, 0x00, 0xFC, 0x00}, {0x00, 0x00, 0xFF, 0x00, 0x00, 0xF8},
      {0xFF, 0xFF, 0xFF, 0xF8, 0xFC, 0xF8}, {0x12, 0x34, 0x56, 0x10, 0x34, 0x50}, {0x07, 0x03, 0x07, 0x00, 0x00, 0x00},
      {0x0F, 0x83, 0x47, 0x08, 0x80, 0x40}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
  };
  for (auto c : cases) {
    const std::vector<std::uint8_t> rgb{c.r, c.g, c.b};
    std::vector<std::uint8_t> wire(2);
    ASSERT_TRUE(zv::ConvertToRgb565(rgb, wire));
    EXPECT_EQ(zv::Rgb888FromRgb565(wire), (std::vector<std::uint8_t>{c.shownR, c.shownG, c.shownB}))
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  // In order, pixel by pixel, from the bytes as they go on the wire.
  EXPECT_EQ(zv::Rgb888FromRgb565(std::vector<std::uint8_t>{0x00, 0xF8, 0x1F, 0x00, 0xE0, 0x07, 0x55}),
            (std::vector<std::uint8_t>{0xF8, 0, 0, 0, 0, 0xF8, 0, 0xFC, 0}));
}

}  // namespace
