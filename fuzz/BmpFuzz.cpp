// The boot-screen picture's bytes through the loader the window runs: the
// layout check, our decoder or Qt's, then the RGB565 conversion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <QtGlobal>

#include "platform/qt/QtImageLoader.h"
#include "production/Rgb565.h"

namespace {

// Small pictures as well, so inputs reach the pixel decoders and the
// conversion without megabytes of input.
constexpr struct {
  int width, height;
} kSizes[] = {{400, 240}, {4, 3}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Qt's reader warns about every odd palette index; a finding is a crash,
  // not a warning.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zv::QtImageLoader loader;
  for (auto s : kSizes) {
    zv::RgbImage image;
    if (loader.LoadBmpBytes(std::span(data, size), s.width, s.height, image) != zv::LoadResult::Ok) continue;
    if (image.width != s.width || image.height != s.height) std::abort();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s.width) * s.height * 2);
    if (!zv::ConvertToRgb565(image.rgb, out)) std::abort();
  }
  return 0;
}
