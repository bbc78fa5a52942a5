// A barcode scanner on the serial-number bench is a keyboard that types
// fast: the characters of one label come a few milliseconds apart, then
// Enter. The reader tells such a burst from a person's typing by the time
// between keys alone, so a label scanned wherever the focus is reaches the
// serial-number fields whole, and none of its characters or its Enter land
// in the control that happens to have the focus.
//
// The front end hands every key pressed in the window to the reader while
// it is armed, with the time it was pressed, and does what the verdict
// says: a character may be held back for a moment (at most the gap) until
// the reader knows whether a scan is coming; once it knows, the held keys
// are handed on, in order, as if they had just been pressed, or taken as
// the scan.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace zv {

class ScanReader {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest pause inside one scan (between two characters, and before
  // its Enter). People leave more between their keys.
  static constexpr Clock::duration kGap = std::chrono::milliseconds(30);
  // A burst this long that ends in Enter is a scan whatever its length; a
  // shorter one is typing (two keys pressed together).
  static constexpr std::size_t kLeastScan = 4;

  struct Verdict {
    std::size_t release = 0;          // held keys to hand on now, oldest first, before this key
    bool hold = false;                // this key waits (after the released ones)
    bool swallow = false;             // this key is the end of a scan: not handed on
    std::size_t taken = 0;            // held keys that were the scan: dropped, not handed on
    std::optional<std::string> scan;  // the characters of the scan that just ended
  };

  // A key that types `c` (a printable ASCII character, blank included).
  Verdict Char(char c, Clock::time_point at);
  // Enter (either key).
  Verdict Enter(Clock::time_point at);
  // Any other key (Tab, Backspace, arrows, a key with Ctrl or Alt): it
  // goes on at once, after whatever was held.
  Verdict Other();
  // No key since the last one: the held keys go on once the gap has
  // passed (a person's keystroke, late by at most the gap).
  Verdict Tick(Clock::time_point now);
  // When Tick should come next; nothing while no key is held.
  std::optional<Clock::time_point> Deadline() const;
  // Hands back every held key (the reader was disarmed, the window is
  // going): how many to hand on.
  std::size_t Flush();

 private:
  Verdict ReleaseAll();

  std::string held_;  // the burst so far, one character per held key
  Clock::time_point last_{};
};

}  // namespace zv
