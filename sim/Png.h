// The boot-screen picture as a person can look at it: RGB565 pixels as the
// instrument stores them, written as an 8-bit RGB PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvsim {

constexpr int kScreenWidth = 400;
constexpr int kScreenHeight = 240;

// Expands little-endian RGB565 (top row first) to RGB888; missing pixels are black.
std::vector<std::uint8_t> Rgb565ToRgb888(const std::vector<std::uint8_t>& pixels, int width, int height);

// Encodes RGB888 rows as a PNG with stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgb, int width, int height);

}  // namespace zvsim
