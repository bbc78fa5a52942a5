// Bitmap loading for the boot-screen picture. Each implementation (Qt's
// image readers, the Windows Imaging Component) reads BMP only (format
// forced), checks the size from the header before it decodes, and hands out
// true colours.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zv {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel (red, green, blue), top row first
};

enum class LoadResult { Ok, NotLoadable, WrongSize };

class ImageLoader {
 public:
  virtual ~ImageLoader() = default;
  // Decodes only when the header says width x height.
  virtual LoadResult LoadBmp(const std::string& path, int width, int height, RgbImage& out) = 0;
};

// The loader of the platform the program was built for.
std::unique_ptr<ImageLoader> MakeImageLoader();

}  // namespace zv
