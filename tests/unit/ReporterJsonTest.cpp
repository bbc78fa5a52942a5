// --json output is read by programs: every line must stay valid JSON, also
// when a log line or a reply carries bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/Reporter.h"

namespace zvtest {
namespace {

using zv::cli::Reporter;

TEST(ReporterJson, TextThatIsNotUtf8BecomesReplacementCharacters) {
  std::FILE* data = std::tmpfile();
  ASSERT_NE(data, nullptr);
  {
    Reporter r(Reporter::Style::Json, data, stderr);
    // A GBK reply (0xD6D0 is 中 there), a stray continuation byte, a cut
    // three-byte sequence (one piece) and a five-byte form (five); the UTF-8
    // and escapes stay.
    r.Reply("/dev/ttyUSB0", std::string("\xD6\xD0 \x80 \xE4\xB8 \xF8\x88\x80\x80\x80 中\t\"\\\x01"));
  }
  std::rewind(data);
  char buf[512] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, data), nullptr);
  std::fclose(data);
  EXPECT_EQ(std::string(buf),
            "{\"type\":\"reply\",\"port\":\"/dev/ttyUSB0\",\"text\":"
            "\"\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD "
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD 中\\t\\\"\\\\\\u0001\"}\n");
}

}  // namespace
}  // namespace zvtest
