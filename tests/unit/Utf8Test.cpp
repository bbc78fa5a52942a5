// One policy for text that is not UTF-8, wherever it leaves the program:
// each maximal invalid subsequence becomes one U+FFFD (the record, JSON) or
// one '?' (GBK, which has no U+FFFD). One table for the three outputs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/Gbk.h"
#include "platform/Utf8.h"

namespace zv {
namespace {

struct Case {
  const char* what;
  std::string in;
  std::string repaired;  // U+FFFD for each broken piece
  std::string gbk;       // '?' for each broken piece or character GBK lacks
};

const Case kCases[] = {
    {"valid text", "A中!", "A中!", "A\xD6\xD0!"},
    {"no GBK code", "A\xF0\x9F\x98\x80!", "A\xF0\x9F\x98\x80!", "A?!"},
    {"U+FFFD itself", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "?"},
    {"never a lead", "A\xFF!", "A\uFFFD!", "A?!"},
    {"stray continuation", "\x80x", "\uFFFDx", "?x"},
    {"cut three-byte keeps the next", "A\xE4\xB8!", "A\uFFFD!", "A?!"},
    {"cut four-byte keeps the next", "\xF0\x9F\x98!", "\uFFFD!", "?!"},
    {"cut at the end", "\xE7\x94\xB5\xE4", "电\uFFFD", "\xB5\xE7?"},
    {"overlong two-byte", "\xC0\xAF", "\uFFFD\uFFFD", "??"},
    {"overlong three-byte", "\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD", "???"},
    {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", "???"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", "????"},
    {"five-byte form", "\xF8\x88\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", "?????"},
    {"GBK bytes", "\xD6\xD0 ", "\uFFFD\uFFFD ", "?? "},
    {"Unicode's own example",
     "a\xF1\x80\x80\xE1\x80\xC2"
     "b\x80"
     "c\x80\xBF"
     "d",
     "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd", "a???b?c??d"},
};

TEST(Utf8Policy, OneReplacementPerMaximalInvalidSubsequence) {
  for (const Case& c : kCases) {
    EXPECT_EQ(ValidUtf8(c.in), c.repaired) << c.what;
    EXPECT_EQ(Utf8ToGbk(c.in), c.gbk) << c.what;
    EXPECT_EQ(GbkLength(c.in), c.gbk.size()) << c.what;
    // The JSON writer's own repair agrees, so its output and the record's
    // rows say the same of one text.
    EXPECT_EQ(nlohmann::json(c.in).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
              "\"" + c.repaired + "\"")
        << c.what;
  }
}

TEST(Utf8Policy, DecodesCharactersAndNamesTheirLength) {
  struct Step {
    std::string in;
    char32_t cp;
    std::size_t size;
    bool valid;
  } steps[] = {
      {"A", U'A', 1, true},      {"\xC2\x80", 0x80, 2, true},
      {"中", 0x4E2D, 3, true},   {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\xE4\xB8", 0, 2, false}, {"\xC1\xBF", 0, 1, false},
  };
  for (const Step& s : steps) {
    const Utf8Step got = DecodeUtf8(s.in, 0);
    EXPECT_EQ(got.valid, s.valid) << s.in;
    EXPECT_EQ(got.size, s.size) << s.in;
    if (s.valid) {
      EXPECT_EQ(got.cp, s.cp) << s.in;
    }
  }
  std::string encoded;
  for (char32_t cp : {U'A', char32_t{0x80}, char32_t{0x4E2D}, char32_t{0x10FFFF}}) AppendUtf8(encoded, cp);
  EXPECT_EQ(encoded, "A\xC2\x80中\xF4\x8F\xBF\xBF");
}

// Text from outside as a terminal or a script that reads lines gets it:
// no byte of it moves the cursor, clears the screen or starts a line.
TEST(Utf8Policy, ControlCharactersAreShownNotObeyed) {
  struct Shown {
    const char* what;
    std::string in, out;
  };
  const Shown cases[] = {
      {"a title change and a screen clear", "\x1b]0;x\x07\x1b[2J", "\\x1b]0;x\\x07\\x1b[2J"},
      {"a forged result line", "bad\nname: ok: 程序下载成功", "bad\\nname: ok: 程序下载成功"},
      {"carriage return, tab, NUL and DEL", std::string("a\rb\tc\0d\x7f", 8), "a\\rb\\tc\\x00d\\x7f"},
      {"a C1 control (CSI) written as UTF-8",
       "\xC2\x9B"
       "2J",
       "\\u009b2J"},
      {"not UTF-8: repaired as everywhere", "\xD6\xD0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"plain text and paths stay", "COM3 \\\\.\\COM3 中文 é", "COM3 \\\\.\\COM3 中文 é"},
  };
  for (const Shown& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace zv
