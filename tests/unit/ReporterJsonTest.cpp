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

std::string ReadAll(std::FILE* f) {
  std::rewind(f);
  std::string out;
  char buf[512];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  return out;
}

// The human lines and the plain replies show text from outside (a port's
// name as typed, an instrument's reply) with its control characters made
// visible, whether or not the stream is a terminal: nothing forges a line
// a script reads, nothing moves the cursor.
TEST(ReporterText, ControlCharactersFromOutsideAreShownOnBothStreams) {
  const std::string port = "bad\nname: ok: 程序下载成功";
  for (Reporter::Style style : {Reporter::Style::Lines, Reporter::Style::Bars}) {
    SCOPED_TRACE(style == Reporter::Style::Lines ? "lines" : "bars");
    std::FILE* data = std::tmpfile();
    std::FILE* human = std::tmpfile();
    ASSERT_TRUE(data && human);
    {
      Reporter r(style, data, human, 80);
      r.SetPorts({port});
      r.Show(port, "回复 \x1b]0;title\x07\x1b[2J");
      r.Progress(port, 50, 100);
      r.Reply(port, "R\x1b[2Jcleared\r\n");
      r.Warning(port, "short write");
      r.Result(port, zv::cli::Status::Refused, "R\x1b[1Aup", 0, 0.5);
      r.Finish();
    }
    const std::string out = ReadAll(data), err = ReadAll(human);
    std::fclose(data);
    std::fclose(human);
    EXPECT_EQ(out, "R\\x1b[2Jcleared\n");
    EXPECT_EQ(err.find("\nname: ok"), std::string::npos) << err;
    EXPECT_NE(err.find("bad\\nname: ok: 程序下载成功: 回复 \\x1b]0;title\\x07\\x1b[2J\n"), std::string::npos) << err;
    EXPECT_NE(err.find("bad\\nname: ok: 程序下载成功: refused (exit 6): R\\x1b[1Aup\n"), std::string::npos) << err;
    if (style == Reporter::Style::Lines) {
      EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    }
  }
}

// Output that cannot be written (here /dev/full, as a full disk) is said on
// the other stream with the system's reason, and the run is told once.
TEST(ReporterText, OutputThatFailsIsSaidWithItsReasonAndStopsTheRunOnce) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  std::FILE* human = std::tmpfile();
  ASSERT_NE(human, nullptr);
  int told = 0;
  {
    Reporter r(Reporter::Style::Json, full, human);
    r.OnOutputFailed([&] { ++told; });
    r.Show("/dev/ttyUSB0", "程序下载成功");
    r.Show("/dev/ttyUSB0", "仪器已断开连接");
    EXPECT_TRUE(r.OutputFailed());
  }
  EXPECT_EQ(told, 1);
  const std::string err = ReadAll(human);
  EXPECT_EQ(err, "zvtool: the output cannot be written (No space left on device); the run stops\n");
  std::fclose(human);
  std::fclose(full);
}

}  // namespace
}  // namespace zvtest
