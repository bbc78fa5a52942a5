/*
 * Words the result of reading a transfer's file. FileLines is the entry: a file that was taken
 * gives one line, a refused one gives the fault, when one is known, and then the refusal of its
 * kind. The fault comes from one of two tables, and FirmwareFaultLine also fills the line number,
 * addresses and capacity into the row's pattern.
 */
#include "texts/FileText.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "texts/OutcomeText.h"

namespace zv::text {
namespace {

// What the operator reads under "升级文件错误，请重新选择". %L is the line,
// %E and %F the expected and found address, %C the image capacity.
constexpr struct {
  HexLine why;
  const char* text;
} kHexFaults[] = {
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

// What the operator reads before "该图片格式错误，请重新文件为400X240的bmp图片文件".
constexpr struct {
  LoadResult result;
  const char* text;
} kBmpRefusals[] = {
    {LoadResult::NotBmp, "文件不是BMP图片"},
    {LoadResult::TooShort, "文件不完整，缺少部分图片数据"},
    {LoadResult::WrongSize, "图片尺寸不是400X240"},
    {LoadResult::UnsupportedDepth, "不支持该颜色位数，应为1、4、8、16、24或32位"},
    {LoadResult::UnsupportedCompression, "不支持该压缩方式"},
    {LoadResult::EmptyMasks, "颜色掩码为空"},
    {LoadResult::BadMasks, "颜色掩码无效"},
    {LoadResult::IndexPastPalette, "图片颜色索引超出调色板"},
};

// Pads to eight digits, so 0x1A000 prints as 0x0001A000. A larger value prints in full: 0x and at
// most 16 digits fit the buffer.
std::string Hex32(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

std::string FirmwareFaultLine(const FirmwareFile& file) {
  // A file that could not be opened is not a bad file; FileLines has its own line for it.
  if (file.status != FirmwareFileStatus::BadFile) return {};
  if (file.fileTooLarge) return kFileTooLarge;
  // Stays empty when no row matches, which makes the result empty too, and FileLines then logs the
  // refusal alone.
  std::string_view pattern;
  for (const auto& f : kHexFaults)
    if (f.why == file.why) pattern = f.text;
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A percent sign at the very end is copied as text, so the switch below can step to the next
    // character without leaving the pattern.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'L': out += std::to_string(file.line); break;
      case 'E': out += Hex32(file.expected); break;
      case 'F': out += Hex32(file.found); break;
      case 'C': out += std::to_string(file.capacity); break;
      // An unknown letter keeps its percent sign, so a mistyped pattern shows up in the log.
      default: out += '%', out += pattern[i];
    }
  }
  return out;
}

std::string BmpRefusalLine(LoadResult result) {
  for (const auto& r : kBmpRefusals)
    if (r.result == result) return r.text;
  // Ok has no row and ends here, as does any result the table lacks.
  return {};
}

std::vector<std::string> FileLines(const TransferFile& file) {
  const TransferTexts& t = TextsOf(file.kind);
  if (file.Ok()) return {t.parsed};
  std::vector<std::string> lines;
  // The fault first, then the refusal the operator knows.
  if (file.status == TransferFileStatus::CannotOpen)
    lines.push_back(kCannotOpenFile);
  else if (std::string fault = file.kind == TransferKind::Firmware ? FirmwareFaultLine(file.firmware)
                               : file.picture                      ? BmpRefusalLine(*file.picture)
                                                                   : std::string();
           !fault.empty())
    lines.push_back(std::move(fault));
  // Comes last for every refused file, even when no fault line was found.
  lines.push_back(t.refused);
  return lines;
}

}  // namespace zv::text
