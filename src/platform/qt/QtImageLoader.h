// Bitmap loading: the file read as a regular file only, its layout checked
// (BmpFile.h), the direct-colour kinds decoded by our own code and the
// palette and run-length kinds by Qt's BMP reader. Works without a display.
#pragma once

#include <cstdint>
#include <span>

#include "platform/ImageLoader.h"

namespace zv {

class QtImageLoader : public ImageLoader {
 public:
  LoadResult LoadBmp(const std::string& path, int width, int height, RgbImage& out) override;
  // The same for a file's bytes already in memory.
  LoadResult LoadBmpBytes(std::span<const std::uint8_t> file, int width, int height, RgbImage& out);
};

}  // namespace zv
