// The keys a window holds back for its scanner reader (ScanReader), oldest
// first, and what becomes of each: the window says what kind of key was
// pressed, keeps its own copy of it (a toolkit's event, a window message),
// and hands on to the focused control what the answer says, in order.
// The same for every window, whatever its keys are.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ScanReader.h"

namespace zv {

template <class Key>
class ScanKeys {
 public:
  enum class Kind {
    Char,   // a printable ASCII character, blank included, with Shift at most
    Enter,  // either Enter key, no modifier but Shift
    Other,  // anything else: Tab, Backspace, arrows, a key with Ctrl or Alt
  };
  struct Press {
    // The held keys to hand on now, oldest first, before the key pressed.
    std::vector<Key> handOn;
    // The key pressed is held back or ends a scan: not handed on now.
    bool kept = false;
    // The characters of the scan that this key ended.
    std::optional<std::string> scan;
  };

  explicit ScanKeys(ScanReader& reader) : reader_(reader) {}

  // A key pressed at `at`; `c` is its character when `kind` is Char.
  Press Pressed(Kind kind, char c, Key key, ScanReader::Clock::time_point at) {
    ScanReader::Verdict v = kind == Kind::Char    ? reader_.Char(c, at)
                            : kind == Kind::Enter ? reader_.Enter(at)
                                                  : reader_.Other();
    Press p;
    p.handOn = Take(v.release);
    // What is left held was the scan: dropped.
    for (std::size_t i = 0; i < v.taken && !held_.empty(); ++i) held_.pop_front();
    if (v.hold) held_.push_back(std::move(key));
    p.kept = v.hold || v.swallow;
    p.scan = std::move(v.scan);
    return p;
  }
  // No key since the last: the held keys to hand on now (none before the gap).
  std::vector<Key> Tick(ScanReader::Clock::time_point now) { return Take(reader_.Tick(now).release); }
  // Every held key, to hand on now (the reader was disarmed, the focus is
  // where no scan is read).
  std::vector<Key> Flush() { return Take(reader_.Flush()); }
  // When Tick should come next; nothing while no key is held.
  std::optional<ScanReader::Clock::time_point> Deadline() const { return reader_.Deadline(); }
  bool Holding() const { return !held_.empty(); }

 private:
  std::vector<Key> Take(std::size_t count) {
    std::vector<Key> out;
    for (; count > 0 && !held_.empty(); --count) {
      out.push_back(std::move(held_.front()));
      held_.pop_front();
    }
    return out;
  }

  ScanReader& reader_;
  std::deque<Key> held_;
};

}  // namespace zv
