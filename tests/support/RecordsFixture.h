// A scratch folder per test and a child process whose output is read line
// by line, for the record tests.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/RowData.h"
#include "support/Spawn.h"

namespace zvtest {

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvrec-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A child with its standard output on a pipe; killed and reaped when dropped.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    Spawned child = Spawn(std::move(args));
    pid_ = child.pid;
    out_ = child.out;
  }
  ~Child() {
    KillAndReap(pid_);
    close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Complete lines read so far; reads until at least `n` are there, the
  // pipe closes, or the bound passes.
  const std::vector<std::string>& ReadLines(std::size_t n, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (lines_.size() < n) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t got = read(out_, buf, sizeof buf);
      if (got <= 0) break;
      partial_.append(buf, std::size_t(got));
      for (std::size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
      }
    }
    return lines_;
  }
  void Kill() { kill(pid_, SIGKILL); }
  // The exit status (128 + signal when killed).
  int Wait() {
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    return ExitCode(st);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
};

// A row with every field set, so that a round trip that drops one shows.
inline zv::records::RowData FullRow(zv::records::Operation op, zv::records::Outcome outcome, int n) {
  zv::records::RowData r;
  r.id = zv::records::NewRecordId();
  r.startedMs = 1765800000000 + n * 1000;
  r.endedMs = r.startedMs + 52345;
  r.station = "line2-station4";
  r.port = "/dev/ttyUSB" + std::to_string(n % 4);
  r.usbVendor = "1a86";
  r.usbProduct = "7523";
  r.usbSerial = "A5069RR4";
  r.operation = op;
  if (op == zv::records::Operation::Firmware || op == zv::records::Operation::Picture) {
    r.fileName = "ZV40_v2.hex";
    r.fileSize = 524288;
    r.fileSha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    r.framesSent = 2048;
    r.framesAcked = outcome == zv::records::Outcome::Success ? 2048 : 1000;
  }
  r.model = "ZV4001";
  r.serial = "0931-12345" + std::to_string(n);
  r.outcome = outcome;
  r.log = {"串口连接成功", "固件下载完成"};
  return r;
}

}  // namespace zvtest
