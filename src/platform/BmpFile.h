// The layout of a BMP file, checked before any decoder sees it, and the
// decoding of the direct-colour kinds (16, 24 and 32 bits a pixel).
//
// Portable: every image loader backend runs the same check, so that a file
// cut short (an interrupted copy) or one with empty colour masks is refused
// instead of being padded with black by a lenient decoder. The palette and
// run-length kinds are left to the backend's decoder once checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ImageLoader.h"

namespace zv {

// A 400 x 240 picture takes at most 384 KB of pixels; the limit leaves room
// for colour profiles and keeps a huge file out of memory.
inline constexpr std::size_t kMaxBmpFileBytes = 16u << 20;

struct BmpLayout {
  int width = 0;
  int height = 0;           // always positive
  bool topDown = false;     // rows stored top row first
  int bitsPerPixel = 0;
  std::uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  std::size_t pixelOffset = 0;    // where the pixel data start in the file
  std::size_t stride = 0;         // bytes a stored row, for the uncompressed kinds
  // Red, green, blue, for the direct-colour kinds.
  std::array<std::uint32_t, 3> masks{};
  // Decoded by DecodeDirectColour rather than by the backend.
  bool DirectColour() const { return bitsPerPixel >= 16; }
};

// Ok when the file is a BMP of width x height whose headers, colour table
// and pixel data all lie inside it. WrongSize when it is a sound BMP of
// another size; NotLoadable for everything else, including a file shorter
// than its pixel data and bit fields with an empty, overlapping or broken
// colour mask.
LoadResult InspectBmp(std::span<const std::uint8_t> file, int width, int height, BmpLayout& out);

// For an inspected file whose layout is DirectColour(): the picture, top
// row first. Channels narrower than 8 bits are widened by repeating their
// bits, so that full scale stays full scale (5-bit 31 is 255, not 248).
void DecodeDirectColour(std::span<const std::uint8_t> file, const BmpLayout& layout, RgbImage& out);

}  // namespace zv
