// The firmware image the upgrade benchmarks send, as a HEX file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace zvbench {

// Intel HEX with 32-byte records and an extended linear address record per 64 KiB.
inline void WriteHex(const std::string& path, const std::vector<std::uint8_t>& image) {
  std::ofstream f(path);
  auto record = [&](std::uint8_t type, std::uint16_t addr, const std::uint8_t* data, std::size_t n) {
    std::uint8_t sum = static_cast<std::uint8_t>(n + (addr >> 8) + (addr & 0xFF) + type);
    char buf[16];
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(n), addr, type);
    f << buf;
    for (std::size_t i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, "%02X", data[i]);
      f << buf;
      sum = static_cast<std::uint8_t>(sum + data[i]);
    }
    std::snprintf(buf, sizeof buf, "%02X\r\n", static_cast<std::uint8_t>(-sum) & 0xFF);
    f << buf;
  };
  for (std::size_t off = 0; off < image.size(); off += 32) {
    if (off % 0x10000 == 0) {
      std::uint8_t upper[2] = {static_cast<std::uint8_t>(off >> 24), static_cast<std::uint8_t>(off >> 16)};
      record(0x04, 0, upper, 2);
    }
    record(0x00, static_cast<std::uint16_t>(off), image.data() + off, std::min<std::size_t>(32, image.size() - off));
  }
  f << ":00000001FF\r\n";
}

}  // namespace zvbench
