/*
 * Counts a unit number on from typed text, and checks a serial number against its model's code,
 * length and permitted characters. The two parts are independent: NextUnitNumber does not check
 * its result.
 */
#include "production/UnitNumber.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "production/Models.h"

namespace zv {

namespace {

// atoi's reading, saturated at the int range instead of undefined on
// overflow.
long long LeadingInt(std::string_view s) {
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < s.size() && space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + (s[i] - '0');
    // Stopping here keeps n far from overflow on endless digits; the one extra above INT_MAX lets
    // INT_MIN through unclamped.
    if (n > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) n = -n;
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  return n;
}

}  // namespace

std::string NextUnitNumber(std::string_view text) {
  // "999" gives 1000 % 1000 = 0, so the count wraps to "001".
  long long next = (LeadingInt(text) + 1) % 1000;  // C++ remainder keeps the dividend's sign
  if (next == 0) next = 1;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.3lld", next);
  return buf;
}

bool SerialCharsValid(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7e) return false;
  }
  return true;
}

bool SerialNumberValid(std::string_view model, std::string_view serial) {
  const ModelRow* row = FindModel(model);
  if (!row) return false;
  const std::size_t code = std::strlen(row->code);
  // The length is compared first, so substr(code) cannot start past the end and throw.
  return serial.size() == code + 7 && serial.substr(0, code) == row->code && SerialCharsValid(serial.substr(code));
}

}  // namespace zv
