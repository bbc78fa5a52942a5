/*
 * Converts RGB565 pixels to 24-bit colour and wraps such pixels as a PNG without a compression
 * library. EncodePng builds the filtered rows, packs them in stored deflate blocks inside a zlib
 * stream, and emits the chunks in the order IHDR, IDAT, IEND.
 */
#include "Png.h"

#include <array>

namespace zvsim {
namespace {

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Inverting on entry and exit lets a caller pass an earlier result as crc to continue over more
  // bytes.
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t Adler32(const std::vector<std::uint8_t>& d) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t x : d) {
    a = (a + x) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void PutU32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(std::uint8_t(x >> s));
}

// The length counts the data alone, but the CRC covers the type as well, so start is taken after
// the length.
void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  PutU32(out, std::uint32_t(data.size()));
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutU32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<std::uint8_t> Rgb565ToRgb888(const std::vector<std::uint8_t>& pixels, int width, int height) {
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3, 0);
  // Short input leaves the remaining pixels black, and an odd last byte is ignored.
  std::size_t count = std::min(pixels.size() / 2, std::size_t(width) * height);
  for (std::size_t p = 0; p < count; ++p) {
    unsigned v = pixels[2 * p] | (unsigned(pixels[2 * p + 1]) << 8);
    unsigned r5 = (v >> 11) & 0x1F, g6 = (v >> 5) & 0x3F, b5 = v & 0x1F;
    // Replicate the top bits into the bottom ones so full scale stays 255.
    rgb[3 * p] = std::uint8_t((r5 << 3) | (r5 >> 2));
    // Green has six bits, so two are copied down: 63 gives 252 | 3 = 255.
    rgb[3 * p + 1] = std::uint8_t((g6 << 2) | (g6 >> 4));
    rgb[3 * p + 2] = std::uint8_t((b5 << 3) | (b5 >> 2));
  }
  return rgb;
}

// rgb must hold width * height * 3 bytes, the size Rgb565ToRgb888 returns.
std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgb, int width, int height) {
  std::vector<std::uint8_t> raw;  // filter byte 0 before every row
  raw.reserve(std::size_t(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    auto row = rgb.begin() + std::ptrdiff_t(y) * width * 3;
    raw.insert(raw.end(), row, row + width * 3);
  }

  std::vector<std::uint8_t> z = {0x78, 0x01};
  // A stored block's length has 16 bits. A 400 x 240 picture makes 288240 raw bytes: four blocks
  // of 65535 and a last one of 26100. Empty input still gets one final block, which ends the
  // deflate stream.
  for (std::size_t pos = 0; pos < raw.size() || raw.empty();) {
    std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(std::uint8_t(n));
    z.push_back(std::uint8_t(n >> 8));
    // The format repeats the length with its bits inverted.
    z.push_back(std::uint8_t(~n));
    z.push_back(std::uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
    pos += n;
    if (last) break;
  }
  PutU32(z, Adler32(raw));

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  PutU32(ihdr, std::uint32_t(width));
  PutU32(ihdr, std::uint32_t(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter, no interlace
  PutChunk(out, "IHDR", ihdr);
  PutChunk(out, "IDAT", z);
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace zvsim
