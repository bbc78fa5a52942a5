// The boot-screen picture path on arbitrary files: Qt's BMP reader with the
// size check, then the RGB565 conversion.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QtGlobal>

#include "platform/qt/QtImageLoader.h"
#include "production/Rgb565.h"

namespace {

// Small pictures as well, so inputs reach the pixel decoder and the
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
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("BmpFuzz-" + std::to_string(getpid()) + ".bmp")).string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  zv::QtImageLoader loader;
  for (auto s : kSizes) {
    zv::RgbImage image;
    if (loader.LoadBmp(path, s.width, s.height, image) != zv::LoadResult::Ok) continue;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s.width) * s.height * 2);
    if (!zv::ConvertToRgb565(image.rgb, out)) std::abort();
  }
  return 0;
}
