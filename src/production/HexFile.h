// Intel HEX firmware files: the data bytes of the data records, packed in
// file order into one image. The instrument's loader takes the image as one
// run of bytes, so the records must follow each other in address: a file
// with a gap, an overlap or a step back would be flashed shifted, and is
// refused instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zv {

// Decodes pairs of hexadecimal digits (either case) into dest. False, with
// dest in an unspecified state, for an odd count, a character that is no
// hexadecimal digit, or a destination too small for the bytes.
bool HexToBytes(std::string_view digits, std::span<std::uint8_t> dest);

// Two's complement of the 8-bit sum: the record checksum of Intel HEX.
std::uint8_t HexChecksum(std::span<const std::uint8_t> bytes);

// What one line turned out to be. The first three are fine.
enum class HexLine {
  Data,           // a data record: its bytes were appended
  Ignored,        // another record type, checksum verified
  End,            // the end-of-file record (type 01, ":00000001FF")
  NotRecord,      // no ':' at the start (an empty line included)
  TooLong,        // longer than the largest record (255 data bytes)
  OddDigits,      // a digit without its partner
  BadDigit,       // a character that is no hexadecimal digit
  CountMismatch,  // the byte count does not match the digits on the line
  Checksum,       // the checksum does not match
  BadAddress,     // an extended address record (02, 04) without its 2 bytes
  NotContiguous,  // a data record that does not start where the last ended
  TooLarge,       // the image would not fit
  AfterEnd,       // a record after the end-of-file record (two files joined)
  NoData,         // (whole text) not one data byte: nothing to flash
  NoEnd,          // (whole text) no end-of-file record: the file was cut short
};

bool IsHexError(HexLine r);
const char* DescribeHexLine(HexLine r);

// The largest record: 255 data bytes plus count, address, type and checksum.
inline constexpr std::size_t kMaxHexRecord = 255 + 5;

// Builds an image line by line into a buffer of fixed capacity. After an
// error the lines already taken stay in the image.
class HexImageBuilder {
 public:
  explicit HexImageBuilder(std::span<std::uint8_t> image) : image_(image) {}
  // One line without its line end.
  HexLine Feed(std::string_view line);
  std::size_t Length() const { return length_; }
  // After NotContiguous: where the record should have started (the end of
  // the one before) and where it does. Full 32-bit addresses, through the
  // extended segment and linear address records.
  std::uint64_t ExpectedAddress() const { return next_; }
  std::uint64_t FoundAddress() const { return found_; }

 private:
  std::span<std::uint8_t> image_;
  std::size_t length_ = 0;
  std::uint32_t base_ = 0;  // from the last 02 or 04 record
  bool started_ = false;    // a data record has set next_
  std::uint64_t next_ = 0;  // where the next data record must start
  std::uint64_t found_ = 0;
};

struct HexResult {
  bool ok = false;
  std::size_t length = 0;  // image bytes taken
  std::size_t line = 0;    // 1-based: the failing line, or the end line
  HexLine last = HexLine::Ignored;
  std::uint64_t expected = 0;  // for NotContiguous
  std::uint64_t found = 0;
};

// A whole file's text. Lines end at LF; CR LF reads as LF. Reading stops at
// the end line; a text without one is read to its end. A text without a
// data byte is refused (NoData, at the last line read).
HexResult ParseHexText(std::string_view text, std::span<std::uint8_t> image);

}  // namespace zv
