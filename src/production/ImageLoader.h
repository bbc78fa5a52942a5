// Bitmap loading for the boot-screen picture: the file read whole as a
// regular file, then decoded by our own BMP decoder (production/Bmp.h), the
// same on every platform. The interface lets the window's tests hand in
// pictures without files.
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

// Why a picture was not taken; each refusal has its line for the operator
// (text::BmpRefusalLine) and its description for standard error.
enum class LoadResult {
  Ok,
  NotLoadable,             // no regular file that could be read whole
  NotBmp,                  // no BMP, or a header of a layout this decoder does not follow
  TooShort,                // cut short of its headers, colour table or pixel data
  WrongSize,               // a sound BMP of another width x height
  UnsupportedDepth,        // bits a pixel other than 1, 4, 8, 16, 24 or 32
  UnsupportedCompression,  // a compression that does not go with the depth (JPEG, PNG, Huffman…)
  EmptyMasks,              // bit fields with a colour mask of no bits
  BadMasks,                // bit fields that overlap, lie in pieces or reach past the pixel
  IndexPastPalette,        // a pixel of an indexed picture names a colour its table does not hold
};

class ImageLoader {
 public:
  virtual ~ImageLoader() = default;
  // Decodes only when the header says width x height.
  virtual LoadResult LoadBmp(const std::string& path, int width, int height, RgbImage& out) = 0;
};

// Reads the file (a regular file only: a FIFO or a device would block or
// never end) and decodes it.
class BmpFileLoader : public ImageLoader {
 public:
  LoadResult LoadBmp(const std::string& path, int width, int height, RgbImage& out) override;
};

std::unique_ptr<ImageLoader> MakeImageLoader();

// A refusal in English, for standard error.
std::string BmpRefusalDescription(LoadResult result);

}  // namespace zv
