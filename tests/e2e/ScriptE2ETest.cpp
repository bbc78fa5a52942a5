// Scripted mode from a script file: the tool reads the file on a thread of
// its own while the steps run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/ToolProcess.h"

namespace zvtest {
namespace {

// A script that closes the window long before its end: the tool ends with
// the window while its reader is still in the middle of the file, which the
// reader must still have (under AddressSanitizer a freed one is a report).
TEST(ScriptE2E, ClosingTheWindowEarlyLeavesTheRestOfTheFileUnread) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("zv-script-" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream script(path);
    script << "click 2\n";
    for (int i = 0; i < 300000; ++i) script << "# never reached: the window is closed by then\n";
  }
  ToolProcess t({"--script", path.string()}, {{"ZV_PORT_DIR", "/nonexistent/zv-script"}}, false);
  auto rc = t.Finish(std::chrono::seconds(60));
  std::filesystem::remove(path);
  ASSERT_TRUE(rc.has_value()) << "the tool did not end";
  EXPECT_EQ(*rc, 0) << t.err;
  EXPECT_FALSE(t.killed) << t.err;
  EXPECT_EQ(t.err.find("AddressSanitizer"), std::string::npos) << t.err;
}

}  // namespace
}  // namespace zvtest
