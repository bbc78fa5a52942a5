#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "production/Download.h"
#include "production/HexFile.h"
#include "support/TestFiles.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives a record without a line end; the callers add it, which lets them build files whose last
// line has none.
std::string Record(std::uint8_t type, std::uint16_t address, const Bytes& data, bool lower = false) {
  return zvtest::HexRecord(type, address, data, lower);
}

// Values wrap after 255, so a ramp of 4096 bytes repeats 0 to 255 sixteen times.
Bytes Ramp(std::size_t n, std::uint8_t start = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + i);
  return b;
}

// Keeps the parser's verdict beside the bytes it wrote. The image is cut to the reported length
// after a refusal too.
struct Parsed {
  zv::HexResult result;
  Bytes image;
};

Parsed Parse(const std::string& text, std::size_t capacity = 1024) {
  Parsed p;
  // The size of the buffer is the parser's only limit, so the capacity has to be set before the
  // call.
  p.image.assign(capacity, 0);
  p.result = zv::ParseHexText(text, p.image);
  p.image.resize(p.result.length);
  return p;
}

// A base of 0x08000000, four bytes at offset 0, two bytes at offset 4 and the end line. The two
// data records join without a gap.
const std::string kExample = ":020000040800F2\n:0400000012345678E8\n:02000400ABCD82\n:00000001FF\n";

TEST(HexFileTest, ExamplePacksDataRecordsInFileOrder) {
  auto p = Parse(kExample);
  ASSERT_TRUE(p.result.ok);
  // The address record adds no bytes of its own; the image begins with the first data byte,
  // wherever the base lies.
  EXPECT_EQ(p.image, (Bytes{0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD}));
  EXPECT_EQ(p.result.line, 4u) << "stops at the end line";

  std::string lower = ":020000040800f2\n:0400000012345678e8\n:02000400abcd82\n:00000001FF\n";
  EXPECT_EQ(Parse(lower).image, p.image);
  // One more blank line follows the end line here, which is allowed where a record would not be.
  std::string crlf = ":020000040800F2\r\n:0400000012345678E8\r\n:02000400ABCD82\r\n:00000001FF\r\n\r\n";
  auto c = Parse(crlf);
  EXPECT_TRUE(c.result.ok) << "CR LF reads as LF, so the end line is found";
  EXPECT_EQ(c.image, p.image);
}

TEST(HexFileTest, WholeFileCases) {
  const std::string data = Record(0, 0, {1, 2, 3});
  const std::string end = ":00000001FF";
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::size_t length;    // image length when ok
    std::size_t failLine;  // when not ok
    zv::HexLine why;
  } cases[] = {
      {"lower-case end line ends the file too", data + "\n:00000001ff\n", true, 3, 0, {}},
      {"blank lines after the end line", data + "\n" + end + "\n\n \r\n", true, 3, 0, {}},
      {"a DOS end-of-file mark after the end line", data + "\r\n" + end + "\r\n\x1A", true, 3, 0, {}},
      // Two files joined with cat: the second would be dropped without a word.
      {"a record after the end line", data + "\n" + end + "\n" + Record(0, 3, {4}) + "\n", false, 0, 3,
       zv::HexLine::AfterEnd},
      {"garbage after the end line", data + "\n" + end + "\n" + "garbage\n", false, 0, 3, zv::HexLine::AfterEnd},
      // A copy cut at a line end: every line in order, the end missing.
      {"no end line", data + "\n" + Record(0, 3, {4, 5}) + "\n", false, 0, 2, zv::HexLine::NoEnd},
      {"no end line, no final LF", data + "\n" + Record(0, 3, {4, 5}), false, 0, 2, zv::HexLine::NoEnd},
      {"end line alone", end + "\n", false, 0, 1, zv::HexLine::NoData},
      {"empty file", "", false, 0, 0, zv::HexLine::NoData},
      {"only records without data", Record(4, 0, {8, 0}) + "\n" + Record(0, 0, {}) + "\n" + end + "\n", false, 0, 3,
       zv::HexLine::NoData},
      {"32 data bytes", Record(0, 0, Ramp(32)) + "\n" + end, true, 32, 0, {}},
      {"255 data bytes", Record(0, 0, Ramp(255)) + "\n" + end, true, 255, 0, {}},
      {"start and segment records add nothing",
       Record(3, 0, Ramp(4)) + "\n" + Record(2, 0, {0x10, 0}) + "\n" + data + "\n" + end,
       true,
       3,
       0,
       {}},
      {"empty line before the end line", data + "\n\n" + end + "\n", false, 0, 2, zv::HexLine::NotRecord},
      {"no colon", "020000040800F2\n", false, 0, 1, zv::HexLine::NotRecord},
      {"one digit changed", ":0400000012345679E8\n", false, 0, 1, zv::HexLine::Checksum},
      {"odd digit count", data + "0\n", false, 0, 1, zv::HexLine::OddDigits},
      {"count larger than the line", ":0500000012345678E7\n", false, 0, 1, zv::HexLine::CountMismatch},
      {"count smaller than the line", ":0300000012345678E9\n", false, 0, 1, zv::HexLine::CountMismatch},
      {"colon alone", ":\n", false, 0, 1, zv::HexLine::CountMismatch},
      {"too short for a record", ":00FF\n", false, 0, 1, zv::HexLine::CountMismatch},
      {"longer than any record", ":" + std::string(522, '0') + "\n", false, 0, 1, zv::HexLine::TooLong},
      {"longer than any record, not hex", ":" + std::string(522, 'x') + "\n", false, 0, 1, zv::HexLine::TooLong},
      {"address record of three bytes", Record(4, 0, {8, 0, 0}) + "\n" + data + "\n", false, 0, 1,
       zv::HexLine::BadAddress},
      {"non-hex character that arithmetic maps to a digit", ":04000000123456G8E8\n", false, 0, 1,
       zv::HexLine::BadDigit},
      {"trailing blank", data + " \n", false, 0, 1, zv::HexLine::BadDigit},
      {"lone CR inside a line", ":0400\r00012345678E8\n", false, 0, 1, zv::HexLine::BadDigit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Parse(c.text);
    EXPECT_EQ(p.result.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(p.result.length, c.length);
    } else {
      EXPECT_EQ(p.result.line, c.failLine);
      EXPECT_EQ(p.result.last, c.why) << zv::DescribeHexLine(p.result.last);
    }
  }
}

TEST(HexFileTest, ImageLimitedToTheBuffer) {
  // Filling the buffer to its last byte is allowed; the limit is crossed with the next one.
  auto full = Parse(zvtest::HexText(Ramp(4096)), 4096);
  ASSERT_TRUE(full.result.ok);
  EXPECT_EQ(full.result.length, 4096u);

  auto over = Parse(zvtest::HexText(Ramp(4097)), 4096);
  EXPECT_FALSE(over.result.ok);
  EXPECT_EQ(over.result.last, zv::HexLine::TooLarge);
  // The length stays at what fitted, so the record that goes over the end adds nothing.
  EXPECT_EQ(over.result.length, 4096u) << "nothing written past the buffer";
}

// The instrument takes the image as one run of bytes: a record that does
// not start where the one before ended would be flashed at the wrong place.
TEST(HexFileTest, DataRecordsFollowEachOtherInAddress) {
  const std::string end = ":00000001FF\n";
  auto lin = [](std::uint16_t upper) {
    return Record(4, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)}) + "\n";
  };
  auto seg = [](std::uint16_t paragraph) {
    return Record(2, 0, {static_cast<std::uint8_t>(paragraph >> 8), static_cast<std::uint8_t>(paragraph)}) + "\n";
  };
  auto dat = [](std::uint16_t at, std::size_t n) { return Record(0, at, Ramp(n)) + "\n"; };
  struct Case {
    const char* name;
    std::string text;
    std::size_t failLine;  // 0: accepted
    std::uint64_t expected, found;
  } cases[] = {
      {"contiguous from any start", lin(0x0800) + dat(0x1000, 16) + dat(0x1010, 3) + dat(0x1013, 1) + end, 0, 0, 0},
      {"across 64 KB through a linear record", lin(0x0800) + dat(0xFFF0, 16) + lin(0x0801) + dat(0x0000, 16) + end, 0,
       0, 0},
      {"across 64 KB through a segment record", seg(0x0000) + dat(0xFFF0, 16) + seg(0x1000) + dat(0x0000, 16) + end, 0,
       0, 0},
      {"a record without data is no gap", dat(0x0000, 4) + Record(0, 0x7777, {}) + "\n" + dat(0x0004, 4) + end, 0, 0,
       0},
      {"gap", lin(0x0800) + dat(0x0000, 16) + dat(0x0020, 16) + end, 3, 0x08000010, 0x08000020},
      {"overlap", lin(0x0800) + dat(0x0000, 16) + dat(0x0008, 16) + end, 3, 0x08000010, 0x08000008},
      {"step back", lin(0x0800) + dat(0x0100, 16) + dat(0x0000, 16) + end, 3, 0x08000110, 0x08000000},
      {"linear record missing at 64 KB", lin(0x0800) + dat(0xFFF0, 16) + dat(0x0000, 16) + end, 3, 0x08010000,
       0x08000000},
      {"second region", lin(0x0800) + dat(0x0000, 16) + lin(0x0802) + dat(0x0000, 16) + end, 4, 0x08000010, 0x08020000},
      {"segment moves the data", seg(0x0000) + dat(0x0000, 16) + seg(0x0001) + dat(0x0010, 16) + end, 4, 0x00000010,
       0x00000020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Parse(c.text);
    if (c.failLine == 0) {
      EXPECT_TRUE(p.result.ok) << zv::DescribeHexLine(p.result.last) << " at line " << p.result.line;
      continue;
    }
    EXPECT_FALSE(p.result.ok);
    EXPECT_EQ(p.result.last, zv::HexLine::NotContiguous);
    EXPECT_EQ(p.result.line, c.failLine);
    EXPECT_EQ(p.result.expected, c.expected);
    EXPECT_EQ(p.result.found, c.found);
  }
}

TEST(HexFileTest, ChecksumAndDigits) {
  // The checksum brings the sum of all bytes to zero in the low eight bits: 1 needs 0xFF, and the
  // next row adds up to 0xE2 and needs 0x1E. No bytes at all give 0.
  EXPECT_EQ(zv::HexChecksum(Bytes{0x00, 0x00, 0x00, 0x01}), 0xFF);
  EXPECT_EQ(zv::HexChecksum(Bytes{0x03, 0x00, 0x30, 0x00, 0x02, 0x33, 0x7A}), 0x1E);
  EXPECT_EQ(zv::HexChecksum(Bytes{}), 0x00);

  // Three bytes take exactly six digits, in either case. Eight digits are refused because they
  // would not fit, and "abc" because a digit is left without its pair.
  Bytes out(3, 0x55);
  EXPECT_TRUE(zv::HexToBytes("aB09Ff", out));
  EXPECT_EQ(out, (Bytes{0xAB, 0x09, 0xFF}));
  for (const char* bad : {"abc", "G0", "0 ", "12345678"}) EXPECT_FALSE(zv::HexToBytes(bad, out)) << bad;
}

}  // namespace
