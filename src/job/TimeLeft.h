// The time a transfer has left, reckoned the one way every front end shows
// it: the time so far, scaled to what is left. The station feeds it the
// bytes sent since the transfer began; the windows, which see only their
// progress bar, the percentage since they first saw the transfer.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace zv::job {

class TimeLeft {
 public:
  using Clock = std::chrono::steady_clock;

  // The transfer is seen at `done` (of any unit) at `now`: the reckoning starts here.
  void Start(Clock::time_point now, std::size_t done = 0);
  void Reset() { start_.reset(); }
  bool Started() const { return start_.has_value(); }

  // Whole seconds left, rounded, at `done` of `total` at `now`; nothing
  // before anything was done since the start.
  std::optional<int> Seconds(Clock::time_point now, std::size_t done, std::size_t total) const;

  // A window's progress bar: `percent` at `now`, while `running`. A figure
  // lower than the first seen is a new transfer, and starts the reckoning again.
  std::optional<int> FromPercent(bool running, int percent, Clock::time_point now);

 private:
  std::optional<Clock::time_point> start_;
  std::size_t startDone_ = 0;
};

// As every front end writes it: "1:05"; empty when not known (below zero).
std::string TimeLeftText(int seconds);

}  // namespace zv::job
