// Bitmap loading through Qt's BMP reader; works without a display.
#pragma once

#include "platform/ImageLoader.h"

namespace zv {

class QtImageLoader : public ImageLoader {
 public:
  LoadResult LoadBmp(const std::string& path, int width, int height, RgbImage& out) override;
};

}  // namespace zv
