// The boot-screen picture's bytes through the decoder every front end runs,
// then the RGB565 conversion. The decoder is compiled with the fuzz build's
// coverage instrumentation (the top-level options), not only this harness.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "production/Bmp.h"
#include "production/Rgb565.h"

namespace {

// Small pictures as well, so inputs reach the pixel decoders and the
// conversion without megabytes of input.
constexpr struct { int width, height; } kSizes[] = {{400, 240}, {4, 3}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (auto s : kSizes) {
    zv::RgbImage image;
    if (zv::DecodeBmp(std::span(data, size), s.width, s.height, image) != zv::LoadResult::Ok) continue;
    if (image.width != s.width || image.height != s.height) std::abort();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s.width) * s.height * 2);
    if (!zv::ConvertToRgb565(image.rgb, out)) std::abort();
  }
  return 0;
}
