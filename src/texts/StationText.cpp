/*
 * Formats the station's counts into fixed local buffers and returns them as strings, holding no
 * state between calls.
 */
#include "texts/StationText.h"

#include <cstdio>

namespace zv::text::station {

std::string CountersLine(int passed, int failed, int firstPass, double averageSeconds) {
  char text[200];
  int n = std::snprintf(text, sizeof text, "通过 %d 台    失败 %d 台", passed, failed);
  auto more = [&](const char* format, double value) {
    // snprintf returns the length it wanted, so after a cut n may pass the buffer's end; this
    // check keeps text + n inside.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof text)
      n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), format, value);
  };
  // No units means no division by zero. With 7 passed, 1 failed and 6 at first try: 600.0 / 8 =
  // 75.0%.
  if (passed + failed > 0) more("    一次通过率 %.1f%%", 100.0 * firstPass / (passed + failed));
  if (passed > 0) more("    平均每台 %.1f 秒", averageSeconds);
  return text;
}

std::string SeriesShortLine(std::size_t started, std::size_t left) {
  char text[200];
  std::snprintf(text, sizeof text, "序列号只够%zu台（单元号到999为止），其余%zu台未开始，请设置新的起始序列号", started,
                left);
  return text;
}

std::string PassedLeftAloneLine(std::size_t n) {
  char text[200];
  std::snprintf(text, sizeof text, "%zu台已通过，未再开始；换上新的一台后再开始，或按其工位的“%s”", n, kNextUnitAction);
  return text;
}

}  // namespace zv::text::station
