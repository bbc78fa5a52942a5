// The wire trace for service: every frame sent and every reply received,
// with a millisecond time stamp and direction, as hex and as text.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <span>
#include <string>

namespace zv {

class WireTrace {
 public:
  ~WireTrace();
  // False, with the system's reason in *why, when the file cannot be written.
  bool Open(const std::string& path, std::string* why = nullptr);
  // Any thread. direction: 'W' written to the instrument, 'R' read from it.
  // A label (the port, when several share the file) goes before it.
  void Record(char direction, std::span<const std::uint8_t> bytes, const std::string& label = {});
  // Called once, on the thread that recorded, with the system's reason,
  // when a line cannot be written (a full disk, a closed pipe). Nothing is
  // written after it: the trace lacks the rest of the run.
  void OnFailed(std::function<void(const std::string& why)> told);
  bool Failed();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::mutex mu_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::function<void(const std::string&)> onFailed_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// One trace line without its time stamp: "W 3A 43 ... |:CONNECT .|".
std::string FormatTraceBytes(char direction, std::span<const std::uint8_t> bytes);

}  // namespace zv
