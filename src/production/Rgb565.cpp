#include "production/Rgb565.h"

namespace zv {

bool ConvertToRgb565(std::span<const std::uint8_t> rgb, std::span<std::uint8_t> out) {
  // Both sizes are checked before the first write: 288000 bytes in need exactly 192000 out.
  if (rgb.size() % 3 != 0 || rgb.size() / 3 * 2 != out.size()) return false;
  for (std::size_t p = 0, n = rgb.size() / 3; p < n; ++p) {
    auto px = ToRgb565(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]);
    out[2 * p] = px[0];
    out[2 * p + 1] = px[1];
  }
  return true;
}

}  // namespace zv
