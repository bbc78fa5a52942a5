/*
 * Converts whole pictures between 3-byte RGB and the instrument's 2-byte pixels, one pixel at a
 * time; neither direction keeps state.
 */
#include "production/Rgb565.h"

namespace zv {

bool ConvertToRgb565(std::span<const std::uint8_t> rgb, std::span<std::uint8_t> out) {
  // 400 x 240 pixels need 288000 bytes in and 192000 out; the remainder test stops a partial pixel
  // being rounded away.
  if (rgb.size() % 3 != 0 || rgb.size() / 3 * 2 != out.size()) return false;
  for (std::size_t p = 0, n = rgb.size() / 3; p < n; ++p) {
    auto px = ToRgb565(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]);
    out[2 * p] = px[0];
    out[2 * p + 1] = px[1];
  }
  return true;
}

std::vector<std::uint8_t> Rgb888FromRgb565(std::span<const std::uint8_t> rgb565) {
  const std::size_t n = rgb565.size() / 2;
  std::vector<std::uint8_t> rgb(3 * n);
  for (std::size_t p = 0; p < n; ++p) {
    const unsigned px = rgb565[2 * p] | (rgb565[2 * p + 1] << 8);
    rgb[3 * p] = static_cast<std::uint8_t>((px >> 8) & 0xF8);
    rgb[3 * p + 1] = static_cast<std::uint8_t>((px >> 3) & 0xFC);
    rgb[3 * p + 2] = static_cast<std::uint8_t>((px << 3) & 0xF8);
  }
  return rgb;
}

}  // namespace zv
