/*
 * Estimates the time left from the average rate since a remembered start, and formats it as
 * minutes and seconds.
 */
#include "job/TimeLeft.h"

#include <cmath>
#include <cstdio>

namespace zv::job {

void TimeLeft::Start(Clock::time_point now, std::size_t done) {
  start_ = now;
  startDone_ = done;
}

std::optional<int> TimeLeft::Seconds(Clock::time_point now, std::size_t done, std::size_t total) const {
  // Keeps the divisor above zero and the unsigned total - done from wrapping.
  if (!start_ || done <= startDone_ || done > total) return std::nullopt;
  const double elapsed = std::chrono::duration<double>(now - *start_).count();
  // Started at 20, now at 40 of 100 after 10 s: 10 * 60 / 20 gives 30 s.
  return static_cast<int>(
      std::lround(elapsed * static_cast<double>(total - done) / static_cast<double>(done - startDone_)));
}

std::optional<int> TimeLeft::FromPercent(bool running, int percent, Clock::time_point now) {
  if (!running || percent < 0) {
    Reset();
    return std::nullopt;
  }
  const auto done = static_cast<std::size_t>(percent);
  if (!start_ || done < startDone_) {
    Start(now, done);
    return std::nullopt;
  }
  return Seconds(now, done, 100);
}

std::string TimeLeftText(int seconds) {
  if (seconds < 0) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}

}  // namespace zv::job
