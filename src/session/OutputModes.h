// The supply's four output modes as the tool drives them: the keyword that
// switches to each, which channels its commands address, and the range of
// every value a person or a test plan may give in it. The mode pages check
// their typed values against these ranges, and a test plan is read against
// them, so the two never disagree.
#pragma once

#include <string_view>

namespace zv {

// Inclusive bounds, compared as doubles.
struct ValueRange {
  double lo, hi;
  bool Holds(double v) const { return v >= lo && v <= hi; }  // false for NaN
};

struct OutputMode {
  std::string_view keyword;  // what ":CONFIG:MODE" takes
  bool channelChoice;        // CH1 or CH2; without it every command addresses CH1
  bool outputBoth;           // an output switch goes to CH1, then CH2
  ValueRange voltage, current, ovp, ocp;
};

inline constexpr OutputMode kIndepend{"INDEPEND",   true,          false,       {0.001, 30.0},
                                      {0.001, 3.0}, {0.001, 33.0}, {0.001, 3.3}};
inline constexpr OutputMode kSeries{"SERIES", false, false, {0.001, 60.0}, {0.001, 3.0}, {0.001, 66.0}, {0.001, 3.3}};
inline constexpr OutputMode kParallel{"PARALLEL",   false,         false,       {0.001, 30.0},
                                      {0.001, 6.0}, {0.001, 33.0}, {0.001, 6.6}};
inline constexpr OutputMode kTrack{"TRACK", true, true, {0.001, 30.0}, {0.001, 3.0}, {0.001, 33.0}, {0.001, 3.3}};

inline constexpr OutputMode kOutputModes[] = {kIndepend, kSeries, kParallel, kTrack};

// The mode of an exact keyword, or null.
const OutputMode* FindOutputMode(std::string_view keyword);

// How a typed value is read: the C library's text-to-double (leading
// blanks, optional sign, decimal or hexadecimal, inf and nan; the longest
// numeric prefix; 0 when there is none), independent of the process locale.
// A value too large for a double is NaN, outside every range.
double ReadTypedNumber(std::string_view text);

}  // namespace zv
