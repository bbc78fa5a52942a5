/*
 * Turns HEX firmware text into a packed image and a verdict for the caller. A file is first read
 * whole under a size cap, then takes the same parsing path as text already in memory. Either way
 * the buffer is zeroed first.
 */
#include "production/FirmwareFile.h"

#include <algorithm>
#include <cstdio>

#include "platform/RegularFile.h"

namespace zv {

namespace {

std::string Hex32(std::uint64_t v) {
  // Room for "0x", 16 digits and NUL; 0x1F000 prints as 0x0001F000.
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

FirmwareFile ParseFirmwareText(std::string_view text, std::span<std::uint8_t> image, const std::string& name) {
  std::fill(image.begin(), image.end(), std::uint8_t{0});
  HexResult r = ParseHexText(text, image);
  FirmwareFile f;
  // Set on failure too: bytes packed before the fault stay in the image.
  f.length = r.length;
  if (r.ok) {
    f.status = FirmwareFileStatus::Ok;
    return f;
  }
  f.status = FirmwareFileStatus::BadFile;
  f.why = r.last;
  // These two faults concern the whole text, so the parser's last line number is dropped.
  f.line = r.last == HexLine::NoData || r.last == HexLine::NoEnd ? 0 : r.line;
  f.expected = r.expected;
  f.found = r.found;
  f.capacity = image.size();
  f.description = name + (f.line ? ":" + std::to_string(f.line) : std::string()) + ": " + DescribeHexLine(r.last);
  if (r.last == HexLine::NotContiguous)
    f.description += " (expected " + Hex32(r.expected) + ", found " + Hex32(r.found) + ")";
  return f;
}

FirmwareFile LoadFirmwareFile(const std::string& path, std::span<std::uint8_t> image) {
  FileRead read = ReadRegularFile(path, kMaxFirmwareFileBytes);
  if (read.status == FileReadStatus::Ok) {
    std::string_view text(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size());
    return ParseFirmwareText(text, image, path);
  }
  // The parser never ran, so an earlier image is wiped here.
  std::fill(image.begin(), image.end(), std::uint8_t{0});
  FirmwareFile f;
  f.description = read.reason;
  // Other read failures keep the default CannotOpen.
  if (read.status == FileReadStatus::TooLarge) {
    f.status = FirmwareFileStatus::BadFile;
    f.fileTooLarge = true;
  }
  return f;
}

}  // namespace zv
