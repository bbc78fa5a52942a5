#include "production/Bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <vector>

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

struct Layout {
  int width = 0, height = 0;
  bool topDown = false;  // rows stored top row first
  int bits = 0;
  std::uint32_t compression = kNoCompression;
  std::array<std::uint32_t, 3> masks{};              // red, green, blue of the direct-colour kinds
  std::vector<std::array<std::uint8_t, 3>> palette;  // red, green, blue of the indexed kinds
  std::span<const std::uint8_t> pixels;              // from the pixel offset to the end of the file
  std::size_t stride = 0;                            // bytes a stored row, uncompressed
};

// One field of set bits inside the pixel.
bool MaskUsable(std::uint32_t mask, int bits) {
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
    } else if (code == 1) {  // end of bitmap
      return true;
    } else if (code == 2) {  // move right and down
      if (data.size() - i < 2) return false;
      y += data[i + 1];
      i += 2;
    } else {  // `code` literal pixels, padded to a whole word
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

LoadResult Inspect(std::span<const std::uint8_t> file, int width, int height, Layout& l) {
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') return LoadResult::NotBmp;
  if (file.size() < 18) return LoadResult::TooShort;
  const std::size_t headerSize = U32(file, 14);
  // The OS/2 core header and the Windows info header with its extensions;
  // other layouts cannot be checked, so they are not taken.
  if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124)
    return LoadResult::NotBmp;
  if (file.size() < 14 + headerSize) return LoadResult::TooShort;

  long long w = 0, h = 0;
  std::uint32_t coloursUsed = 0;
  std::size_t entryBytes = 4;
  if (headerSize == 12) {
    w = U16(file, 18);
    h = U16(file, 20);
    l.bits = static_cast<int>(U16(file, 24));
    entryBytes = 3;
  } else {
    w = static_cast<std::int32_t>(U32(file, 18));
    h = static_cast<std::int32_t>(U32(file, 22));
    l.bits = static_cast<int>(U16(file, 28));
    l.compression = U32(file, 30);
    coloursUsed = U32(file, 46);
  }
  l.topDown = h < 0;
  h = std::llabs(h);
  const int bits = l.bits;
  if (w <= 0 || h <= 0) return LoadResult::NotBmp;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return LoadResult::UnsupportedDepth;
  const bool compressionFits = l.compression == kNoCompression || (l.compression == kRle8 && bits == 8) ||
                               (l.compression == kRle4 && bits == 4) ||
                               (l.compression == kBitFields && (bits == 16 || bits == 32));
  if (!compressionFits) return LoadResult::UnsupportedCompression;

  std::size_t tableAt = 14 + headerSize;
  if (l.compression == kBitFields) {
    // The plain info header is followed by the three masks; the later
    // headers hold them.
    std::size_t masksAt = headerSize == 40 ? tableAt : 54;
    if (headerSize == 40) tableAt += 12;
    if (file.size() < tableAt) return LoadResult::TooShort;
    l.masks = {U32(file, masksAt), U32(file, masksAt + 4), U32(file, masksAt + 8)};
    for (std::uint32_t m : l.masks)
      if (m == 0) return LoadResult::EmptyMasks;
    for (std::uint32_t m : l.masks)
      if (!MaskUsable(m, bits)) return LoadResult::BadMasks;
    if ((l.masks[0] & l.masks[1]) || (l.masks[0] & l.masks[2]) || (l.masks[1] & l.masks[2]))
      return LoadResult::BadMasks;
  } else if (bits == 16) {
    l.masks = {0x7C00, 0x03E0, 0x001F};
  } else {
    l.masks = {0xFF0000, 0x00FF00, 0x0000FF};
  }
  if (bits <= 8) {
    std::size_t colours = coloursUsed ? coloursUsed : std::size_t{1} << bits;
    if (colours > 256) return LoadResult::NotBmp;
    if (file.size() < tableAt + colours * entryBytes) return LoadResult::TooShort;
    for (std::size_t c = 0; c < colours; ++c) {
      const std::size_t at = tableAt + c * entryBytes;  // blue, green, red
      l.palette.push_back({file[at + 2], file[at + 1], file[at]});
    }
    tableAt += colours * entryBytes;
  }

  if (w != width || h != height) return LoadResult::WrongSize;
  l.width = width;
  l.height = height;

  // A header's offset short of its colour table is read as "right after it".
  const std::size_t pixelOffset = std::max<std::size_t>(U32(file, 10), tableAt);
  if (pixelOffset > file.size()) return LoadResult::TooShort;
  l.pixels = file.subspan(pixelOffset);
  l.stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
  if (l.compression == kRle8 || l.compression == kRle4) {
    if (!RunLengthComplete(l.pixels, bits, height)) return LoadResult::TooShort;
  } else if (l.pixels.size() / l.stride < static_cast<std::size_t>(height)) {
    return LoadResult::TooShort;
  }
  return LoadResult::Ok;
}

// Rows are stored bottom row first unless the header says otherwise.
std::size_t PictureRow(const Layout& l, std::size_t stored) {
  return l.topDown ? stored : static_cast<std::size_t>(l.height) - 1 - stored;
}

// False for an index past the colour table: decoders differ there (black,
// the last colour, whatever memory follows), so the picture the instrument
// would show is not the one the file means.
bool PutIndex(const Layout& l, std::size_t x, std::size_t stored, unsigned index, RgbImage& out) {
  if (index >= l.palette.size()) return false;
  const auto& c = l.palette[index];
  std::copy(c.begin(), c.end(),
            out.rgb.begin() +
                static_cast<std::ptrdiff_t>((PictureRow(l, stored) * static_cast<std::size_t>(l.width) + x) * 3));
  return true;
}

bool DecodeIndexed(const Layout& l, RgbImage& out) {
  const unsigned perByte = 8u / static_cast<unsigned>(l.bits);
  const unsigned mask = (1u << l.bits) - 1;
  for (std::size_t s = 0; s < static_cast<std::size_t>(l.height); ++s) {
    const std::uint8_t* row = l.pixels.data() + s * l.stride;
    for (std::size_t x = 0; x < static_cast<std::size_t>(l.width); ++x) {
      // The leftmost pixel in the highest bits.
      const unsigned shift = static_cast<unsigned>(l.bits) * (perByte - 1 - static_cast<unsigned>(x % perByte));
      if (!PutIndex(l, x, s, row[x / perByte] >> shift & mask, out)) return false;
    }
  }
  return true;
}

// Pixels the stream skips (with a move, or by ending a row early) take the
// first colour of the table, as the common decoders leave them. Pixels a
// run puts outside the picture are dropped unlooked at.
bool DecodeRunLength(const Layout& l, RgbImage& out) {
  const auto w = static_cast<std::size_t>(l.width), h = static_cast<std::size_t>(l.height);
  for (std::size_t s = 0; s < h; ++s)
    for (std::size_t x = 0; x < w; ++x) PutIndex(l, x, s, 0, out);
  std::span<const std::uint8_t> d = l.pixels;
  const bool four = l.bits == 4;
  std::size_t i = 0, x = 0, y = 0;
  bool inTable = true;
  auto put = [&](unsigned index) {
    if (x < w && y < h && !PutIndex(l, x, y, index, out)) inTable = false;
    ++x;
  };
  while (y < h && d.size() - i >= 2) {
    const std::uint8_t count = d[i], code = d[i + 1];
    i += 2;
    if (count != 0) {  // `count` pixels of one index, or of two alternating
      for (unsigned k = 0; k < count; ++k) put(four ? (k % 2 ? code & 15u : code >> 4u) : code);
    } else if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      if (d.size() - i < 2) break;
      x += d[i];
      y += d[i + 1];
      i += 2;
    } else {
      std::size_t bytes = four ? (code + 1u) / 2 : code;
      bytes += bytes & 1;
      if (d.size() - i < bytes) break;
      for (unsigned k = 0; k < code; ++k) put(four ? (k % 2 ? d[i + k / 2] & 15u : d[i + k / 2] >> 4u) : d[i + k]);
      i += bytes;
    }
    if (!inTable) return false;
  }
  return true;
}

void DecodeDirect(const Layout& l, RgbImage& out) {
  struct Channel {
    std::uint32_t mask;
    int shift, bits;
  } channels[3];
  for (int c = 0; c < 3; ++c) channels[c] = {l.masks[c], std::countr_zero(l.masks[c]), std::popcount(l.masks[c])};
  const std::size_t bytes = static_cast<std::size_t>(l.bits) / 8;
  for (std::size_t s = 0; s < static_cast<std::size_t>(l.height); ++s) {
    const std::uint8_t* row = l.pixels.data() + s * l.stride;
    std::uint8_t* dst = out.rgb.data() + PictureRow(l, s) * static_cast<std::size_t>(l.width) * 3;
    for (std::size_t x = 0; x < static_cast<std::size_t>(l.width); ++x) {
      std::uint32_t value = 0;
      for (std::size_t b = 0; b < bytes; ++b) value |= static_cast<std::uint32_t>(row[x * bytes + b]) << (8 * b);
      for (const Channel& ch : channels) *dst++ = Widen((value & ch.mask) >> ch.shift, ch.bits);
    }
  }
}

}  // namespace

LoadResult DecodeBmp(std::span<const std::uint8_t> file, int width, int height, RgbImage& out) {
  Layout l;
  const LoadResult checked = Inspect(file, width, height, l);
  if (checked != LoadResult::Ok) return checked;
  RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  if (l.compression == kRle8 || l.compression == kRle4) {
    if (!DecodeRunLength(l, image)) return LoadResult::IndexPastPalette;
  } else if (l.bits <= 8) {
    if (!DecodeIndexed(l, image)) return LoadResult::IndexPastPalette;
  } else {
    DecodeDirect(l, image);
  }
  out = std::move(image);
  return LoadResult::Ok;
}

}  // namespace zv
