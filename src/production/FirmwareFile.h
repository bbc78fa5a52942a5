// The firmware file as the upgrade takes it: a path in, the image packed
// into the caller's buffer, or what is wrong with the file and where.
//
// Reading and parsing are one path for the window, the tests and the
// fuzzer: LoadFirmwareFile reads the bytes and hands them to
// ParseFirmwareText, which runs the HEX parser of HexFile.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "production/HexFile.h"

namespace zv {

// A HEX text holding the largest image in one-byte records is under 8 MB;
// four times that is no firmware file of this instrument.
inline constexpr std::size_t kMaxFirmwareFileBytes = 32u << 20;

enum class FirmwareFileStatus {
  Ok,
  CannotOpen,  // missing, unreadable, or no regular file (a FIFO, a device, a folder)
  BadFile,     // read, but no firmware image of this instrument
};

struct FirmwareFile {
  FirmwareFileStatus status = FirmwareFileStatus::CannotOpen;
  std::size_t length = 0;          // image bytes at the start of the buffer
  std::size_t line = 0;            // 1-based line at fault; 0 when the file as a whole is
  HexLine why = HexLine::Ignored;  // for BadFile found by the parser
  // BadFile: the addresses of a record out of order, and the image's
  // capacity (what the operator's line names: text::FirmwareFaultLine).
  std::uint64_t expected = 0, found = 0;
  std::size_t capacity = 0;
  bool fileTooLarge = false;  // BadFile before the parser: larger than any firmware file
  std::string description;    // English, for standard error; set unless Ok
};

// The buffer is cleared to 0x00 first, so the bytes after the image (the
// last data frame's padding) are zero whatever an earlier file left there.
FirmwareFile LoadFirmwareFile(const std::string& path, std::span<std::uint8_t> image);

// The same for a file's text already in memory; `name` prefixes the
// description.
FirmwareFile ParseFirmwareText(std::string_view text, std::span<std::uint8_t> image,
                               const std::string& name = "firmware");

}  // namespace zv
