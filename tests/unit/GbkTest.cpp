#include <gtest/gtest.h>

#include <string>

#include "platform/Gbk.h"

namespace zv {
namespace {

TEST(Gbk, EncodesChineseAsTwoBytesEach) {
  EXPECT_EQ(Utf8ToGbk("请选择串口"), "\xC7\xEB\xD1\xA1\xD4\xF1\xB4\xAE\xBF\xDA");
  EXPECT_EQ(GbkLength("请选择串口"), 10u);
  EXPECT_EQ(GbkLength("A01"), 3u);
  EXPECT_EQ(GbkLength(""), 0u);
}

TEST(Gbk, RoundTripsMixedText) {
  // Long enough to cross the converter's internal buffer.
  std::string text = "CH1 电压 12.500V 电流 3.000A，串口打开成功";
  for (int i = 0; i < 6; ++i) text += text;
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk(text)), text);
}

// Broken and unconvertible UTF-8 on the way out: Utf8Test.cpp, with the
// other outputs of the one policy.

TEST(Gbk, InvalidGbkBecomesReplacementCharacter) {
  struct Case {
    std::string in, want;
  };
  for (const Case& c : {
           Case{"A\xFF!", "A\uFFFD!"},
           Case{"\xC7 x", "\uFFFD x"},  // lead byte without a valid trail: the space survives
           Case{"AB\xC7", "AB\uFFFD"},  // cut short at the end
       }) {
    EXPECT_EQ(GbkToUtf8(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace zv
