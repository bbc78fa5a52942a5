/*
 * Turns a firmware file, or its text, into an image in the caller's buffer plus a verdict in two
 * languages. LoadFirmwareFile reads the bytes and passes them to ParseFirmwareText, which clears
 * the buffer, runs ParseHexText and translates its result. A file that cannot be read never
 * reaches the parser, so that path clears the buffer itself.
 */
#include "production/FirmwareFile.h"

#include <algorithm>
#include <cstdio>

#include "platform/RegularFile.h"

namespace zv {

namespace {

// What the operator reads under "升级文件错误，请重新选择". %L is the line,
// %E and %F the expected and found address, %C the image capacity.
constexpr struct {
  HexLine why;
  const char* text;
} kDetails[] = {
    {HexLine::NotRecord, "第%L行：行首不是冒号"},
    {HexLine::TooLong, "第%L行：记录过长，超过255个数据字节"},
    {HexLine::OddDigits, "第%L行：数字个数为奇数"},
    {HexLine::BadDigit, "第%L行：含有非十六进制字符"},
    {HexLine::CountMismatch, "第%L行：字节数与记录长度不符"},
    {HexLine::Checksum, "第%L行：校验和错误"},
    {HexLine::BadAddress, "第%L行：扩展地址记录应为2个字节"},
    {HexLine::NotContiguous, "第%L行：地址不连续，应为%E，实为%F"},
    {HexLine::TooLarge, "第%L行：程序超过%C字节"},
    {HexLine::AfterEnd, "第%L行：结束记录之后还有记录（文件可能由多个文件拼接而成）"},
    {HexLine::NoData, "文件中没有程序数据"},
    {HexLine::NoEnd, "文件不完整：缺少结束记录"},
};
constexpr const char* kFileTooLarge = "文件过大，不是程序文件";

// At least eight digits, more when needed: a record ending at the top of the 32-bit range makes
// the expected address 0x100000000.
std::string Hex32(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(v));
  return buf;
}

std::string Fill(std::string_view pattern, std::size_t line, std::uint64_t expected, std::uint64_t found,
                 std::size_t capacity) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A lone % at the end of the pattern is copied as it is, so the look-ahead below stays inside
    // the pattern.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'L': out += std::to_string(line); break;
      case 'E': out += Hex32(expected); break;
      case 'F': out += Hex32(found); break;
      case 'C': out += std::to_string(capacity); break;
      default: out += '%', out += pattern[i];
    }
  }
  return out;
}

}  // namespace

FirmwareFile ParseFirmwareText(std::string_view text, std::span<std::uint8_t> image, const std::string& name) {
  std::fill(image.begin(), image.end(), std::uint8_t{0});
  HexResult r = ParseHexText(text, image);
  FirmwareFile f;
  // Set on failure too: it then counts the bytes taken before the error, which remain in the
  // image. Only the status tells whether they are usable.
  f.length = r.length;
  if (r.ok) {
    f.status = FirmwareFileStatus::Ok;
    return f;
  }
  f.status = FirmwareFileStatus::BadFile;
  f.why = r.last;
  // NoData and NoEnd concern the whole text, so the parser's last line read is dropped; the 0 also
  // keeps the number out of the description.
  f.line = r.last == HexLine::NoData || r.last == HexLine::NoEnd ? 0 : r.line;
  for (const auto& d : kDetails)
    if (d.why == r.last) f.detail = Fill(d.text, f.line, r.expected, r.found, image.size());
  // With a line this reads "firmware:12: checksum mismatch", without one "firmware: no data
  // record".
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
  std::fill(image.begin(), image.end(), std::uint8_t{0});
  FirmwareFile f;
  f.description = read.reason;
  // Other read failures keep the default CannotOpen and an empty detail; a file over the limit
  // counts as a bad file, though why stays Ignored because no parser ran.
  if (read.status == FileReadStatus::TooLarge) {
    f.status = FirmwareFileStatus::BadFile;
    f.detail = kFileTooLarge;
  }
  return f;
}

}  // namespace zv
