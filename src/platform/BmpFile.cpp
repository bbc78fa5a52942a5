#include "platform/BmpFile.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace zv {

namespace {

constexpr std::uint32_t kNoCompression = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

std::uint32_t U16(std::span<const std::uint8_t> f, std::size_t at) {
  return static_cast<std::uint32_t>(f[at] | f[at + 1] << 8);
}
std::uint32_t U32(std::span<const std::uint8_t> f, std::size_t at) {
  return static_cast<std::uint32_t>(f[at]) | static_cast<std::uint32_t>(f[at + 1]) << 8 |
         static_cast<std::uint32_t>(f[at + 2]) << 16 | static_cast<std::uint32_t>(f[at + 3]) << 24;
}

// One field of set bits that fits the pixel.
bool MaskUsable(std::uint32_t mask, int bits) {
  if (mask == 0) return false;
  if (bits < 32 && (mask >> bits) != 0) return false;
  std::uint32_t lowest = mask & (~mask + 1);
  return ((mask + lowest) & mask) == 0;
}

// Follows a run-length stream without decoding it: true when it reaches its
// end marker, or has ended every row, before the file ends. A decoder would
// show the rows the stream never reached as black.
bool RunLengthComplete(std::span<const std::uint8_t> data, int bits, long height) {
  std::size_t i = 0;
  long y = 0;
  while (y < height) {
    if (data.size() - i < 2) return false;
    std::uint8_t count = data[i], code = data[i + 1];
    i += 2;
    if (count != 0) continue;  // a run of one colour
    if (code == 0) {           // end of line
      ++y;
    } else if (code == 1) {    // end of bitmap
      return true;
    } else if (code == 2) {    // move right and down
      if (data.size() - i < 2) return false;
      y += data[i + 1];
      i += 2;
    } else {                   // `code` literal pixels, padded to a whole word
      std::size_t bytes = bits == 8 ? code : (code + 1u) / 2;
      bytes += bytes & 1;
      if (data.size() - i < bytes) return false;
      i += bytes;
    }
  }
  return true;
}

std::uint8_t Widen(std::uint32_t value, int bits) {
  if (bits >= 8) return static_cast<std::uint8_t>(value >> (bits - 8));
  std::uint32_t wide = 0;
  int have = 0;
  while (have < 8) {
    wide = wide << bits | value;
    have += bits;
  }
  return static_cast<std::uint8_t>(wide >> (have - 8));
}

}  // namespace

LoadResult InspectBmp(std::span<const std::uint8_t> file, int width, int height, BmpLayout& out) {
  if (file.size() < 18 || file[0] != 'B' || file[1] != 'M') return LoadResult::NotLoadable;
  const std::size_t headerSize = U32(file, 14);
  // The OS/2 core header and the Windows info header with its extensions;
  // other layouts cannot be checked, so they are not taken.
  if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124)
    return LoadResult::NotLoadable;
  if (file.size() < 14 + headerSize) return LoadResult::NotLoadable;

  BmpLayout l;
  long long w = 0, h = 0;
  std::uint32_t coloursUsed = 0;
  std::size_t entryBytes = 4;
  if (headerSize == 12) {
    w = U16(file, 18);
    h = U16(file, 20);
    l.bitsPerPixel = static_cast<int>(U16(file, 24));
    entryBytes = 3;
  } else {
    w = static_cast<std::int32_t>(U32(file, 18));
    h = static_cast<std::int32_t>(U32(file, 22));
    l.bitsPerPixel = static_cast<int>(U16(file, 28));
    l.compression = U32(file, 30);
    coloursUsed = U32(file, 46);
  }
  l.topDown = h < 0;
  h = std::llabs(h);
  const int bits = l.bitsPerPixel;
  if (w <= 0 || h <= 0) return LoadResult::NotLoadable;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return LoadResult::NotLoadable;
  const bool compressionFits = l.compression == kNoCompression || (l.compression == kRle8 && bits == 8) ||
                               (l.compression == kRle4 && bits == 4) ||
                               (l.compression == kBitFields && (bits == 16 || bits == 32));
  if (!compressionFits) return LoadResult::NotLoadable;

  std::size_t tableAt = 14 + headerSize;
  if (l.compression == kBitFields) {
    // The plain info header is followed by the three masks; the later
    // headers hold them.
    std::size_t masksAt = headerSize == 40 ? tableAt : 54;
    if (headerSize == 40) tableAt += 12;
    if (file.size() < tableAt) return LoadResult::NotLoadable;
    l.masks = {U32(file, masksAt), U32(file, masksAt + 4), U32(file, masksAt + 8)};
    for (std::uint32_t m : l.masks)
      if (!MaskUsable(m, bits)) return LoadResult::NotLoadable;
    if ((l.masks[0] & l.masks[1]) || (l.masks[0] & l.masks[2]) || (l.masks[1] & l.masks[2]))
      return LoadResult::NotLoadable;
  } else if (bits == 16) {
    l.masks = {0x7C00, 0x03E0, 0x001F};
  } else {
    l.masks = {0xFF0000, 0x00FF00, 0x0000FF};
  }
  if (bits <= 8) {
    std::size_t colours = coloursUsed ? coloursUsed : std::size_t{1} << bits;
    if (colours > 256) return LoadResult::NotLoadable;
    tableAt += colours * entryBytes;
  }
  if (file.size() < tableAt) return LoadResult::NotLoadable;

  if (w != width || h != height) return LoadResult::WrongSize;
  l.width = width;
  l.height = height;

  // A header's offset short of its colour table is read as "right after it".
  l.pixelOffset = std::max<std::size_t>(U32(file, 10), tableAt);
  if (l.pixelOffset > file.size()) return LoadResult::NotLoadable;
  std::span<const std::uint8_t> pixels = file.subspan(l.pixelOffset);
  l.stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
  if (l.compression == kRle8 || l.compression == kRle4) {
    if (!RunLengthComplete(pixels, bits, height)) return LoadResult::NotLoadable;
  } else if (pixels.size() / l.stride < static_cast<std::size_t>(height)) {
    return LoadResult::NotLoadable;
  }
  out = l;
  return LoadResult::Ok;
}

void DecodeDirectColour(std::span<const std::uint8_t> file, const BmpLayout& layout, RgbImage& out) {
  struct Channel {
    std::uint32_t mask;
    int shift, bits;
  } channels[3];
  for (int c = 0; c < 3; ++c)
    channels[c] = {layout.masks[c], std::countr_zero(layout.masks[c]), std::popcount(layout.masks[c])};
  const std::size_t bytes = static_cast<std::size_t>(layout.bitsPerPixel) / 8;

  out.width = layout.width;
  out.height = layout.height;
  out.rgb.resize(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height) * 3);
  std::uint8_t* dst = out.rgb.data();
  for (int y = 0; y < layout.height; ++y) {
    // Rows are stored bottom row first unless the header says otherwise.
    const std::size_t stored = static_cast<std::size_t>(layout.topDown ? y : layout.height - 1 - y);
    const std::uint8_t* row = file.data() + layout.pixelOffset + stored * layout.stride;
    for (int x = 0; x < layout.width; ++x) {
      std::uint32_t value = 0;
      for (std::size_t b = 0; b < bytes; ++b) value |= static_cast<std::uint32_t>(row[x * bytes + b]) << (8 * b);
      for (const Channel& ch : channels) *dst++ = Widen((value & ch.mask) >> ch.shift, ch.bits);
    }
  }
}

}  // namespace zv
