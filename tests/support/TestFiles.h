// Input files the tests share: a 400 x 240 test picture whose every pixel
// tells where it is, and a small firmware file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace zvtest {

struct Rgb {
  std::uint8_t r, g, b;
};

inline Rgb PixelAt(int x, int y) {
  return {static_cast<std::uint8_t>(x * 255 / 399), static_cast<std::uint8_t>(y * 255 / 239),
          static_cast<std::uint8_t>((x + y) & 0xFF)};
}

// A plain 24-bit bottom-up BMP of the test picture (w x h), written by hand
// so that no decoder of ours is involved.
inline void WriteBmp24(const std::string& path, int w, int h) {
  const int stride = (w * 3 + 3) & ~3;
  const std::uint32_t size = 54 + static_cast<std::uint32_t>(stride * h);
  std::vector<std::uint8_t> f(size, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  f[26] = 1;
  f[28] = 24;
  put32(34, static_cast<std::uint32_t>(stride * h));
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = &f[54 + static_cast<std::size_t>(stride) * static_cast<std::size_t>(h - 1 - y)];
    for (int x = 0; x < w; ++x) {
      const Rgb p = PixelAt(x, y);
      row[3 * x] = p.b;
      row[3 * x + 1] = p.g;
      row[3 * x + 2] = p.r;
    }
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<long>(f.size()));
}

// A BMP with a 40-byte info header: `table` (colour masks or colours)
// follows the header, the pixel data follow the table.
inline std::vector<std::uint8_t> BmpBytes(int bits, std::uint32_t compression, const std::vector<std::uint8_t>& table,
                                          const std::vector<std::uint8_t>& pixels, int w = 400, int h = 240) {
  std::vector<std::uint8_t> f(54, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<std::uint32_t>(54 + table.size() + pixels.size()));
  put32(10, static_cast<std::uint32_t>(54 + table.size()));
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  f[26] = 1;
  f[28] = static_cast<std::uint8_t>(bits);
  put32(30, compression);
  put32(34, static_cast<std::uint32_t>(pixels.size()));
  f.reserve(f.size() + table.size() + pixels.size());
  for (std::uint8_t b : table) f.push_back(b);
  for (std::uint8_t b : pixels) f.push_back(b);
  return f;
}

// Three colour masks (red, green, blue) as they follow an info header.
inline std::vector<std::uint8_t> BmpMasks(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  std::vector<std::uint8_t> m;
  for (std::uint32_t v : {r, g, b})
    for (int i = 0; i < 4; ++i) m.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return m;
}

// 400 x 240 pixels of one 16-bit value (rows of 800 bytes need no padding).
inline std::vector<std::uint8_t> BmpPixels16(std::uint16_t v) {
  std::vector<std::uint8_t> p(400 * 240 * 2);
  for (std::size_t i = 0; i < p.size(); i += 2) {
    p[i] = static_cast<std::uint8_t>(v);
    p[i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return p;
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// A 400 x 240 24-bit BMP of one colour (rows of 1200 bytes need no padding).
inline void WriteSolidBmp(const std::string& path, Rgb c) {
  std::vector<std::uint8_t> p(400 * 240 * 3);
  for (std::size_t i = 0; i < p.size(); i += 3) {
    p[i] = c.b;
    p[i + 1] = c.g;
    p[i + 2] = c.r;
  }
  WriteBytes(path, BmpBytes(24, 0, {}, p));
}

// The 400 x 240 test picture as the instrument stores it: RGB565, low byte
// first, top row first.
inline std::string ExpectedScreen() {
  std::string out;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 400; ++x) {
      const Rgb p = PixelAt(x, y);
      out.push_back(static_cast<char>(((p.g << 3) & 0xE0) | (p.b >> 3)));
      out.push_back(static_cast<char>((p.r & 0xF8) | (p.g >> 5)));
    }
  return out;
}

// 100 data bytes 00 to 63 in seven records behind an extended linear
// address record, CR LF line ends.
inline constexpr char kHundredBytesHex[] =
    ":020000040800F2\r\n"
    ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
    ":10001000101112131415161718191A1B1C1D1E1F68\r\n"
    ":10002000202122232425262728292A2B2C2D2E2F58\r\n"
    ":10003000303132333435363738393A3B3C3D3E3F48\r\n"
    ":10004000404142434445464748494A4B4C4D4E4F38\r\n"
    ":10005000505152535455565758595A5B5C5D5E5F28\r\n"
    ":040060006061626316\r\n"
    ":00000001FF\r\n";

// One Intel HEX record with its checksum computed here, independently of
// the parser.
inline std::string HexRecord(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data,
                             bool lower = false) {
  std::vector<std::uint8_t> rec{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                static_cast<std::uint8_t>(address), type};
  rec.insert(rec.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (auto b : rec) sum += b;
  rec.push_back(static_cast<std::uint8_t>((256 - sum % 256) % 256));
  std::string s = ":";
  char buf[3];
  for (auto b : rec) {
    std::snprintf(buf, sizeof buf, lower ? "%02x" : "%02X", b);
    s += buf;
  }
  return s;
}

// `image` as a HEX text of 16-byte records from `base`, with an extended
// linear address record at the start of every 64 KB, as objcopy and
// srec_cat write it; LF line ends and an end line.
inline std::string HexText(const std::vector<std::uint8_t>& image, std::uint32_t base = 0x08000000) {
  std::string text;
  for (std::size_t at = 0; at < image.size(); at += 16) {
    std::uint32_t address = base + static_cast<std::uint32_t>(at);
    if (at == 0 || (address & 0xFFFF) == 0)
      text +=
          HexRecord(4, 0, {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16)}) + "\n";
    std::size_t n = std::min<std::size_t>(16, image.size() - at);
    text += HexRecord(0, static_cast<std::uint16_t>(address),
                      std::vector<std::uint8_t>(image.begin() + static_cast<long>(at),
                                                image.begin() + static_cast<long>(at + n))) +
            "\n";
  }
  return text + ":00000001FF\n";
}

inline void WriteHexFile(const std::string& path, const std::vector<std::uint8_t>& image) {
  std::ofstream(path, std::ios::binary) << HexText(image);
}

}  // namespace zvtest
