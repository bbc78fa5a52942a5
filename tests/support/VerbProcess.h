// Runs the real zvtool with a verb for end-to-end tests: standard output
// and standard error collected, signals deliverable, every wait bounded.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/Spawn.h"
#include "support/ToolProcess.h"

#ifndef ZV_TOOL_PATH
#error "ZV_TOOL_PATH must name the zvtool binary"
#endif

namespace zvtest {

class VerbProcess : public ChildTool {
 public:
  VerbProcess(const std::vector<std::string>& args, std::map<std::string, std::string> env = {})
      : ChildTool(args, std::move(env), ChildInput::Empty) {}

  // Reads until `text` appears on standard error (true) or the time is up.
  bool WaitForErr(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return WaitFor(err, text, 1, timeout);
  }
  // Reads until standard output holds `text` `count` times.
  bool WaitForOut(const std::string& text, std::size_t count = 1,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return WaitFor(out, text, count, timeout);
  }

  // Waits for the exit; the exit code, or nothing on time-out.
  std::optional<int> Finish(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return ChildTool::Finish(timeout);
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
  }

  pid_t pid() const { return Pid(); }
};

}  // namespace zvtest
