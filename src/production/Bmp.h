// The BMP decoder: every kind Windows and the common editors write, decoded
// by our own code on every platform, so that one file is taken or refused,
// and its colours read, alike everywhere.
//
// Taken: the OS/2 core header and the Windows info headers (40, 52, 56, 108
// and 124 bytes); 1, 4 and 8 bits through a colour table, 8-bit RLE and
// 4-bit RLE; 16 and 32 bits, plain or with bit fields; 24 bits; rows stored
// bottom-up or top-down. Refused before anything is decoded: a file cut
// short (an interrupted copy: a lenient decoder would pad it with black), a
// run-length stream that ends before its last row, bit fields with an
// empty, overlapping or broken mask, and every other compression. Refused
// while decoding: a pixel whose colour index is past the colour table (the
// picture's colour there is unknown).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "production/ImageLoader.h"

namespace zv {

// A 400 x 240 picture takes at most 384 KB of pixels; the limit leaves room
// for colour profiles and keeps a huge file out of memory.
inline constexpr std::size_t kMaxBmpFileBytes = 16u << 20;

// Decodes `file` when it is a BMP of width x height; `out` is left alone
// otherwise. Channels narrower than 8 bits are widened by repeating their
// bits, so that full scale stays full scale (5-bit 31 is 255, not 248).
LoadResult DecodeBmp(std::span<const std::uint8_t> file, int width, int height, RgbImage& out);

}  // namespace zv
