// Runs the instrument simulator for a test and talks to it as the tool
// would. SimProcess starts zvsim in a temporary folder of its own (port
// registry, state, wire, payload and PNG files there) and stops it on
// destruction; SimPort is the tool's end of the line, opened raw. Every wait
// is bounded.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/Json.h"
#include "support/Spawn.h"

#ifndef ZV_SIM_PATH
#error "ZV_SIM_PATH must name the zvsim binary"
#endif

namespace zvtest {

using SimBytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline SimBytes ToBytes(const std::string& s) { return SimBytes(s.begin(), s.end()); }

// A text frame as the tool builds it: text, ENQ, NUL, then 0xCC filler.
// 64 bytes for the test commands, 32 for a console line.
inline SimBytes TextFrame(const std::string& text, std::size_t length = 64) {
  SimBytes f = ToBytes(text);
  f.push_back(0x05);
  f.push_back(0x00);
  f.resize(std::max(length, f.size()), 0xCC);
  return f;
}

// A data frame: ':' + 62 payload bytes (zero-padded) + LF.
inline SimBytes DataFrame(const SimBytes& payload) {
  SimBytes f{':'};
  f.insert(f.end(), payload.begin(), payload.end());
  f.resize(63, 0x00);
  f.push_back('\n');
  return f;
}

class SimProcess {
 public:
  // Extra arguments come after the folder and output options, so a test
  // may override any of them.
  explicit SimProcess(const std::vector<std::string>& extraArgs = {}) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvsim-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    std::vector<std::string> args = {ZV_SIM_PATH, "--port-dir", portDir(),     "--state", statePath(), "--wire",
                                     wirePath(),  "--payload",  payloadPath(), "--png",   pngPath()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());

    Spawned child = Spawn(std::move(args));
    pid_ = child.pid;
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{child.out, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c[256];
      ssize_t n = read(child.out, c, sizeof c);
      if (n <= 0) break;
      line.append(c, std::size_t(n));
    }
    close(child.out);
    if (line.find('\n') == std::string::npos) {
      Stop();
      throw std::runtime_error("zvsim printed no port path");
    }
    port_ = line.substr(0, line.find('\n'));
  }

  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  ~SimProcess() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  const std::string& portPath() const { return port_; }
  std::string portDir() const { return dir_ + "/ports"; }
  std::string statePath() const { return dir_ + "/state.json"; }
  std::string wirePath() const { return dir_ + "/wire.txt"; }
  std::string payloadPath() const { return dir_ + "/payload.bin"; }
  std::string pngPath() const { return dir_ + "/screen.png"; }
  const std::string& dir() const { return dir_; }
  pid_t pid() const { return pid_; }

  Json State() const { return Json::parse(ReadFile(statePath())); }

  // Polls the state file until `done` holds; the last state read otherwise.
  Json WaitState(const std::function<bool(const Json&)>& done, std::chrono::milliseconds timeout = 5s) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    Json s = State();
    while (!done(s) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      s = State();
    }
    return s;
  }

  // One hex line per frame received, as zvsim logged them.
  std::vector<std::string> WireLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(wirePath()));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  // The exit status once the process has ended, or nothing within `timeout`.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = 5s) {
    if (pid_ <= 0) return status_;
    std::optional<int> st = Reap(pid_, std::chrono::steady_clock::now() + timeout);
    if (!st) return std::nullopt;
    status_ = ExitCode(*st);
    return status_;
  }

  // SIGTERM, then SIGKILL if it does not go; returns the exit status.
  std::optional<int> Stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    if (auto st = WaitExit(3s)) return st;
    kill(pid_, SIGKILL);
    return WaitExit(3s);
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string dir_;
  std::string port_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class SimPort {
 public:
  explicit SimPort(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd_, TCSANOW, &t);
  }
  SimPort(const SimPort&) = delete;
  SimPort& operator=(const SimPort&) = delete;
  ~SimPort() { Close(); }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // The whole frame in one write, as the tool sends it.
  void Write(const SimBytes& frame) {
    if (write(fd_, frame.data(), frame.size()) != ssize_t(frame.size())) throw std::runtime_error("short write");
  }

  // One line up to its LF; nothing on time-out or hang-up (see hungUp()).
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 3s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      auto lf = pending_.find('\n');
      if (lf != std::string::npos) {
        std::string line = pending_.substr(0, lf + 1);
        pending_.erase(0, lf + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      int rc = poll(&p, 1, int(left.count()) + 1);
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0) return std::nullopt;
      char buf[512];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) {
        pending_.append(buf, std::size_t(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        hungUp_ = true;
        return std::nullopt;
      }
    }
  }

  // Write, then the reply line ("" when none came).
  std::string Exchange(const SimBytes& frame, std::chrono::milliseconds timeout = 3s) {
    Write(frame);
    return ReadLine(timeout).value_or("");
  }

  bool hungUp() const { return hungUp_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string pending_;
  bool hungUp_ = false;
};

}  // namespace zvtest
