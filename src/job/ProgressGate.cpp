#include "job/ProgressGate.h"

namespace zv::job {

std::optional<int> ProgressGate::Pass(std::size_t sent, std::size_t total, Clock::time_point now) {
  const int percent = total ? static_cast<int>(sent * 100 / total) : 100;
  if (percent == last_ && (!interval_ || now - lastAt_ < *interval_)) return std::nullopt;
  last_ = percent;
  lastAt_ = now;
  return percent;
}

}  // namespace zv::job
