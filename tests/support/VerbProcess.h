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

class VerbProcess {
 public:
  VerbProcess(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    scratch_ = ScratchDataHome(env);
    std::vector<std::string> argv = {ZV_TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    Spawned child = Spawn(std::move(argv), ChildInput::Empty, true, env);
    pid_ = child.pid;
    out_ = child.out;
    err_ = child.err;
  }
  VerbProcess(const VerbProcess&) = delete;
  VerbProcess& operator=(const VerbProcess&) = delete;
  ~VerbProcess() {
    KillAndReap(pid_);
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    std::error_code ec;
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ec);
  }

  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }
  // The reader of standard output goes away (`zvtool … | head`).
  void CloseOut() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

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
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Drain(deadline)) {
    }
    std::optional<int> st = Reap(pid_, deadline, &usage);
    if (!st) return std::nullopt;
    return ExitCode(*st);
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
  }

  pid_t pid() const { return pid_; }

  std::string out, err;
  rusage usage{};  // of the finished process: CPU times, peak memory

 private:
  static std::size_t Count(const std::string& s, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) ++n;
    return n;
  }
  bool WaitFor(const std::string& stream, const std::string& text, std::size_t count,
               std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Count(stream, text) < count)
      if (!Drain(deadline)) return Count(stream, text) >= count;
    return true;
  }
  bool Drain(std::chrono::steady_clock::time_point deadline) {
    return DrainPipes(out_, err_, out, err, deadline);
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string scratch_;
};

}  // namespace zvtest
