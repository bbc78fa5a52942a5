#include "session/OutputModes.h"

#include <charconv>
#include <limits>

namespace zv {

const OutputMode* FindOutputMode(std::string_view keyword) {
  for (const OutputMode& m : kOutputModes)
    if (m.keyword == keyword) return &m;
  return nullptr;
}

// strtod itself would follow the locale: the Qt front end adopts the
// user's, and strtod would then stop at the '.' of "30.5" under a locale
// whose decimal separator is ','.
double ReadTypedNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // from_chars takes no sign of its own after the one read here.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) return 0.0;
  auto fmt = std::chars_format::general;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    fmt = std::chars_format::hex;
    i += 2;
  }
  double v = 0.0;
  auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v, fmt);
  (void)end;
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::quiet_NaN();
  if (ec != std::errc()) return 0.0;
  return negative ? -v : v;
}

}  // namespace zv
