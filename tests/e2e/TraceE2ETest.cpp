// The service wire trace: every frame sent and every reply received.
#include <gmock/gmock.h>

#include <fstream>

#include "support/E2EFixture.h"

namespace zvtest {
namespace {

TEST_F(E2E, WireTraceRecordsFramesAndRepliesWithTimeAndDirection) {
  StartSim();
  std::string trace = sim->dir() + "/trace.txt";
  auto t = Run(ConnectSteps() + "click 1002\n", {"--trace", trace});
  EXPECT_EQ(t->LogLines(), (std::vector<std::string>{"串口打开成功", "仪器已断开连接"})) << "the log stays as it is";

  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& l : lines) EXPECT_THAT(l, ::testing::MatchesRegex(" *[0-9]+\\.[0-9]{3} [WR] .*"));
  EXPECT_NE(lines[0].find("W 3A 43 4F 4E 4E 45 43 54 20 0A  |:CONNECT .|"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("R 52 65 78 65 63 75 20 73 75 63 63 65 73 73 0A  |Rexecu success.|"), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("W 3A 53 59 53 54 45 4D"), std::string::npos) << lines[2];
}

// A trace that can no longer be written (a full disk, here /dev/full) is
// no silent loss: said once on standard error, and the run exits with 1,
// the code of a file the tool cannot write. The instrument's work is done
// all the same.
TEST_F(E2E, ATraceThatCannotBeWrittenIsSaidOnceAndEndsTheScriptWithOne) {
  StartSim();
  auto t = Tool({"--trace", "/dev/full"});
  t->Script(ConnectSteps() + "click 1002\n");
  ASSERT_EQ(t->Finish(std::chrono::seconds(120)), 1) << t->err;
  EXPECT_EQ(t->LogLines(), (std::vector<std::string>{"串口打开成功", "仪器已断开连接"}));
  const std::string said = "zvtool: the trace file /dev/full cannot be written (No space left on device)";
  const auto first = t->err.find(said);
  EXPECT_NE(first, std::string::npos) << t->err;
  EXPECT_EQ(t->err.find(said, first + 1), std::string::npos) << "once: " << t->err;
}

}  // namespace
}  // namespace zvtest
