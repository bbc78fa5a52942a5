// Which of a transfer's progress figures a front end passes on: one at
// each whole percent, and, with an interval, at least that often so that
// the time left moves. The job reports every frame; a window redrawn for
// each would fall behind.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace zv::job {

class ProgressGate {
 public:
  using Clock = std::chrono::steady_clock;
  // No interval: whole percents only.
  explicit ProgressGate(std::optional<Clock::duration> interval = std::nullopt) : interval_(interval) {}

  // The percent to pass on for `sent` of `total` at `now`, or nothing.
  std::optional<int> Pass(std::size_t sent, std::size_t total, Clock::time_point now);
  // A new transfer: its first figure passes.
  void Reset() { last_ = -1; }

 private:
  std::optional<Clock::duration> interval_;
  int last_ = -1;
  Clock::time_point lastAt_{};
};

}  // namespace zv::job
