#include "production/HexFile.h"

#include <array>

namespace zv {

namespace {

constexpr std::string_view kEndLine = ":00000001FF";

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool HexToBytes(std::string_view digits, std::span<std::uint8_t> dest) {
  if (digits.size() % 2 != 0 || digits.size() / 2 > dest.size()) return false;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    int hi = DigitValue(digits[i]);
    int lo = DigitValue(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    dest[i / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::uint8_t HexChecksum(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

bool IsHexError(HexLine r) { return r != HexLine::Data && r != HexLine::Ignored && r != HexLine::End; }

const char* DescribeHexLine(HexLine r) {
  switch (r) {
    case HexLine::Data: return "data record";
    case HexLine::Ignored: return "record ignored";
    case HexLine::End: return "end line";
    case HexLine::NotRecord: return "line does not begin with ':'";
    case HexLine::TooLong: return "line longer than any record";
    case HexLine::OddDigits: return "odd number of digits";
    case HexLine::BadDigit: return "not a hexadecimal digit";
    case HexLine::CountMismatch: return "byte count does not match the line";
    case HexLine::Checksum: return "checksum mismatch";
    case HexLine::BadAddress: return "extended address record without its two address bytes";
    case HexLine::NotContiguous: return "data record does not follow the one before in address";
    case HexLine::TooLarge: return "image larger than the instrument's memory";
    case HexLine::AfterEnd: return "record after the end-of-file record";
    case HexLine::NoData: return "no data record";
    case HexLine::NoEnd: return "no end-of-file record: the file is incomplete";
  }
  return "?";
}

HexLine HexImageBuilder::Feed(std::string_view line) {
  if (line == kEndLine) return HexLine::End;
  if (line.empty() || line.front() != ':') return HexLine::NotRecord;
  std::string_view digits = line.substr(1);
  // Before anything else looks at it: a line no record can fill is refused
  // after reading at most this much of it.
  if (digits.size() > 2 * kMaxHexRecord) return HexLine::TooLong;
  for (char c : digits)
    if (DigitValue(c) < 0) return HexLine::BadDigit;
  if (digits.size() % 2 != 0) return HexLine::OddDigits;

  std::array<std::uint8_t, kMaxHexRecord> record{};
  std::size_t n = digits.size() / 2;
  HexToBytes(digits, record);
  // Without this a count larger than the line would append bytes that the
  // file never held.
  if (n < 5 || record[0] + 5u != n) return HexLine::CountMismatch;
  if (HexChecksum(std::span(record).first(n - 1)) != record[n - 1]) return HexLine::Checksum;

  const std::size_t count = record[0];
  const std::uint32_t offset = static_cast<std::uint32_t>(record[1] << 8 | record[2]);
  switch (record[3]) {
    case 0x00: break;
    case 0x02:  // extended segment address: paragraph number
    case 0x04:  // extended linear address: upper 16 bits
      if (count != 2) return HexLine::BadAddress;
      base_ = static_cast<std::uint32_t>(record[4] << 8 | record[5]) << (record[3] == 0x02 ? 4 : 16);
      return HexLine::Ignored;
    // The end-of-file record in another spelling (lower-case digits).
    case 0x01: return count == 0 ? HexLine::End : HexLine::Ignored;
    default: return HexLine::Ignored;
  }

  // A record without data puts nothing where its address says.
  if (count == 0) return HexLine::Data;
  const std::uint64_t at = std::uint64_t{base_} + offset;
  if (started_ && at != next_) {
    found_ = at;
    return HexLine::NotContiguous;
  }
  if (count > image_.size() - length_) return HexLine::TooLarge;
  for (std::size_t i = 0; i < count; ++i) image_[length_ + i] = record[4 + i];
  length_ += count;
  started_ = true;
  next_ = at + count;
  return HexLine::Data;
}

namespace {

bool Blank(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r') return false;
  return true;
}

// Ctrl-Z, which DOS-era tools put after a text file's last line: the end of
// the file, not a record.
bool DosEndOfFile(std::string_view line) { return line == "\x1A"; }

}  // namespace

HexResult ParseHexText(std::string_view text, std::span<std::uint8_t> image) {
  HexImageBuilder builder(image);
  HexResult result;
  std::size_t pos = 0;
  bool ended = false;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++result.line;
    if (ended) {
      // Only blank lines may follow the end: anything else (a second file
      // joined on) would be silently dropped.
      if (Blank(line) || DosEndOfFile(line)) continue;
      result.last = HexLine::AfterEnd;
      return result;
    }
    result.last = builder.Feed(line);
    result.length = builder.Length();
    if (result.last == HexLine::End) {
      ended = true;
      continue;
    }
    if (IsHexError(result.last)) {
      result.expected = builder.ExpectedAddress();
      result.found = builder.FoundAddress();
      return result;
    }
  }
  // An empty image would erase the instrument's firmware and flash nothing.
  if (result.length == 0) {
    result.last = HexLine::NoData;
    return result;
  }
  // A file cut short (a copy interrupted at a line end) has every line in
  // order but lacks its end: part of a firmware is no firmware.
  if (!ended) {
    result.last = HexLine::NoEnd;
    return result;
  }
  result.last = HexLine::End;
  result.ok = true;
  return result;
}

}  // namespace zv
