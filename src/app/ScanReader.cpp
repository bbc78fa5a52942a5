#include "app/ScanReader.h"

namespace zv {

ScanReader::Verdict ScanReader::ReleaseAll() {
  Verdict v;
  v.release = held_.size();
  held_.clear();
  return v;
}

std::size_t ScanReader::Flush() { return ReleaseAll().release; }

ScanReader::Verdict ScanReader::Char(char c, Clock::time_point at) {
  // A pause longer than the gap ended the burst before this key: what was
  // held was typed, and this key may begin a scan of its own.
  Verdict v = !held_.empty() && at - last_ > kGap ? ReleaseAll() : Verdict{};
  held_.push_back(c);
  last_ = at;
  v.hold = true;
  return v;
}

ScanReader::Verdict ScanReader::Enter(Clock::time_point at) {
  if (held_.size() >= kLeastScan && at - last_ <= kGap) {
    Verdict v;
    v.swallow = true;
    v.taken = held_.size();
    v.scan = std::move(held_);
    held_.clear();
    return v;
  }
  return ReleaseAll();
}

ScanReader::Verdict ScanReader::Other() { return ReleaseAll(); }

ScanReader::Verdict ScanReader::Tick(Clock::time_point now) {
  if (held_.empty() || now - last_ <= kGap) return {};
  return ReleaseAll();
}

std::optional<ScanReader::Clock::time_point> ScanReader::Deadline() const {
  if (held_.empty()) return std::nullopt;
  return last_ + kGap + std::chrono::milliseconds(1);
}

}  // namespace zv
