// Runs the real zvtool in scripted mode for end-to-end tests: feeds script
// lines, collects standard output (log lines, dumps) and standard error.
// Every wait is bounded.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Json.h"
#include "support/Spawn.h"

#ifndef ZV_TOOL_PATH
#error "ZV_TOOL_PATH must name the zvtool binary"
#endif

namespace zvtest {

// One round of reading a child's stdout and stderr into `out` and `err`; a
// pipe that closes is set to -1. False at the deadline or when both are closed.
inline bool DrainPipes(int& outFd, int& errFd, std::string& out, std::string& err,
                       std::chrono::steady_clock::time_point deadline) {
  if (outFd < 0 && errFd < 0) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  if (poll(p, 2, static_cast<int>(std::min<long long>(left.count(), 100))) < 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
    char buf[4096];
    ssize_t n = read(p[i].fd, buf, sizeof buf);
    if (n > 0) {
      (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
    } else {
      close(p[i].fd);
      (i == 0 ? outFd : errFd) = -1;
    }
  }
  return true;
}

// The tool keeps a production record and a daily log in its data folder: a
// test's rows go to a scratch folder, never the user's. The folder made and
// set in `env`, or "" when `env` names a data folder already.
inline std::string ScratchDataHome(std::map<std::string, std::string>& env) {
  if (env.count("XDG_DATA_HOME")) return "";
  std::string tmpl = "/tmp/zvtool-data-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  env["XDG_DATA_HOME"] = tmpl;
  env["XDG_CONFIG_HOME"] = tmpl + "/config";
  return tmpl;
}

// The real zvtool as a child: a scratch data folder of its own, standard
// output and error collected, signals deliverable, every wait bounded, and
// the process killed and reaped with the object.
class ChildTool {
 public:
  ChildTool(const std::vector<std::string>& args, std::map<std::string, std::string> env, ChildInput input) {
    scratch_ = ScratchDataHome(env);
    std::vector<std::string> argv = {ZV_TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    Spawned child = Spawn(std::move(argv), input, true, env);
    pid_ = child.pid;
    in_ = child.in;
    out_ = child.out;
    err_ = child.err;
  }
  ChildTool(const ChildTool&) = delete;
  ChildTool& operator=(const ChildTool&) = delete;
  ~ChildTool() {
    CloseInput();
    KillAndReap(pid_);
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    std::error_code ec;
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ec);
  }

  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
  }
  pid_t Pid() const { return pid_; }
  void CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  // The reader of standard output goes away (`zvtool … | head`).
  void CloseOut() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  // Waits for the exit; the exit code (128 + N for signal N), or nothing on
  // time-out.
  std::optional<int> Finish(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Drain(deadline)) {
    }
    std::optional<int> st = Reap(pid_, deadline, &usage);
    if (!st) return std::nullopt;
    killed = !WIFEXITED(*st);
    return ExitCode(*st);
  }

  std::string out, err;
  bool killed = false;  // ended by a signal instead of exiting
  rusage usage{};       // of the finished process: CPU times, peak memory

 protected:
  // One round of reading; false at the deadline or when both pipes closed.
  bool Drain(std::chrono::steady_clock::time_point deadline) { return DrainPipes(out_, err_, out, err, deadline); }
  static std::size_t Count(const std::string& s, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) ++n;
    return n;
  }
  // Reads until `stream` (out or err) holds `text` `count` times.
  bool WaitFor(const std::string& stream, const std::string& text, std::size_t count,
               std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Count(stream, text) < count)
      if (!Drain(deadline)) return Count(stream, text) >= count;
    return true;
  }

  int in_ = -1;

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string scratch_;
};

class ToolProcess : public ChildTool {
 public:
  // Scripted mode from standard input, or (`scripted` false) the window.
  explicit ToolProcess(std::vector<std::string> extraArgs = {}, std::map<std::string, std::string> env = {},
                       bool scripted = true)
      : ChildTool(Args(std::move(extraArgs), scripted), std::move(env), ChildInput::Pipe) {}

  void Line(const std::string& line) {
    std::string l = line + "\n";
    if (write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) throw std::runtime_error("write to zvtool");
  }
  void Script(const std::string& lines) {
    std::istringstream s(lines);
    for (std::string l; std::getline(s, l);) Line(l);
  }

  // Reads output until `text` appears on standard output (true) or the time is up.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return ChildTool::WaitFor(out, text, 1, timeout);
  }

  // Closes the input and waits for the exit; the exit code, or nothing on time-out.
  std::optional<int> Finish(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    CloseInput();
    return ChildTool::Finish(timeout);
  }

  // Log lines: standard output without the dump lines.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream s(out);
    for (std::string l; std::getline(s, l);)
      if (l.empty() || l[0] != '{') lines.push_back(l);
    return lines;
  }
  // The last `dump` printed.
  Json LastDump() const {
    std::istringstream s(out);
    std::string last;
    for (std::string l; std::getline(s, l);)
      if (!l.empty() && l[0] == '{') last = l;
    if (last.empty()) throw std::runtime_error("no dump in the output:\n" + out);
    return Json::parse(last);
  }

 private:
  static std::vector<std::string> Args(std::vector<std::string> extra, bool scripted) {
    if (scripted) extra.insert(extra.begin(), {"--script", "-"});
    return extra;
  }
};

// Index of `path` in the port combo box of a fresh tool (the list is
// sorted as text, after the placeholder), or -1.
inline int PortIndex(const std::string& path, const std::map<std::string, std::string>& env) {
  ToolProcess t({}, env);
  t.Line("dump");
  t.Finish();
  Json dump = t.LastDump();
  const auto items = dump.at("/controls/1001/items"_json_pointer).get<std::vector<std::string>>();
  auto it = std::find(items.begin(), items.end(), path);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

}  // namespace zvtest
