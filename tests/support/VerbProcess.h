// Runs the real zvtool with a verb for end-to-end tests: standard output
// and standard error collected, signals deliverable, every wait bounded.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ToolProcess.h"

#ifndef ZV_TOOL_PATH
#error "ZV_TOOL_PATH must name the zvtool binary"
#endif

namespace zvtest {

class VerbProcess {
 public:
  VerbProcess(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    // The verbs keep a production record and a daily log in the data
    // folder: a test's rows go to a scratch folder, never the user's.
    if (!env.count("XDG_DATA_HOME")) {
      std::string tmpl = "/tmp/zvtool-data-XXXXXX";
      if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
      scratch_ = tmpl;
      env["XDG_DATA_HOME"] = scratch_;
      env["XDG_CONFIG_HOME"] = scratch_ + "/config";
    }
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
    std::vector<std::string> argv = {ZV_TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> a;
      for (auto& s : argv) a.push_back(s.data());
      a.push_back(nullptr);
      execv(a[0], a.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  VerbProcess(const VerbProcess&) = delete;
  VerbProcess& operator=(const VerbProcess&) = delete;
  ~VerbProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    std::error_code ec;
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ec);
  }

  void Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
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
    for (;;) {
      int st = 0;
      if (wait4(pid_, &st, WNOHANG, &usage) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      usleep(10000);
    }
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
