// The instrument's pixel format: 16-bit RGB565 (red in the top 5 bits,
// green in the middle 6, blue in the low 5), stored low byte first.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zv {

constexpr std::array<std::uint8_t, 2> ToRgb565(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return {static_cast<std::uint8_t>(((green << 3) & 0xE0) | (blue >> 3)),
          static_cast<std::uint8_t>((red & 0xF8) | (green >> 5))};
}

// Pixels of 3 bytes (red, green, blue) to pixels of 2 bytes, in the same
// order. False, writing nothing, unless out holds exactly as many pixels.
bool ConvertToRgb565(std::span<const std::uint8_t> rgb, std::span<std::uint8_t> out);

// The picture as the instrument will show it, for a window to draw: pixels
// of 2 bytes (as the transfer sends them) back to 3 bytes (red, green,
// blue), what RGB565 dropped left as zero bits (0xFF comes back 0xF8, or
// 0xFC for green). An odd last byte is no pixel and is left out.
std::vector<std::uint8_t> Rgb888FromRgb565(std::span<const std::uint8_t> rgb565);

}  // namespace zv
