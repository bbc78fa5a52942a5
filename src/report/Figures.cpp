#include "report/Figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zv::report {

// Days from and to the civil calendar (proleptic Gregorian), after the
// well-known algorithm of H. Hinnant's date library.
std::int64_t DayNumber(const Day& d) {
  const std::int64_t y = d.year - (d.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Day DayFromNumber(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = int(doy - (153 * mp + 2) / 5 + 1);
  const int month = int(mp < 10 ? mp + 3 : mp - 9);
  return Day{int(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

std::optional<Day> ParseDay(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t at[3][2] = {{0, 4}, {5, 2}, {8, 2}};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = at[i][0]; k < at[i][0] + at[i][1]; ++k) {
      if (text[k] < '0' || text[k] > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (text[k] - '0');
    }
  }
  Day d{parts[0], parts[1], parts[2]};
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.year < 1970) return std::nullopt;
  // A day the calendar has comes back from its number unchanged.
  if (DayFromNumber(DayNumber(d)) != d) return std::nullopt;
  return d;
}

std::string DayText(const Day& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

Day NextDay(const Day& d) { return DayFromNumber(DayNumber(d) + 1); }

double Share(std::int64_t part, std::int64_t whole) { return whole > 0 ? double(part) / double(whole) : 0.0; }

double SampleSd(std::int64_t n, double squaredDeviations) {
  if (n < 2 || squaredDeviations <= 0) return 0;
  return std::sqrt(squaredDeviations / double(n - 1));
}

std::optional<double> Cpk(double mean, double sd, std::optional<double> low, std::optional<double> high) {
  if (sd <= 0 || (!low && !high)) return std::nullopt;
  double nearest = INFINITY;
  if (high) nearest = std::min(nearest, *high - mean);
  if (low) nearest = std::min(nearest, mean - *low);
  return nearest / (3 * sd);
}

namespace {

// m times ten to the e, rounded once: a negative power divides by a whole
// number that a double holds exactly, so 0.005 is the double nearest 0.005
// on every system, whatever its pow() makes of 10^-3.
double Decimal(double m, int e) {
  double ten = 1;
  for (int i = 0; i < (e < 0 ? -e : e); ++i) ten *= 10;
  return e < 0 ? m / ten : m * ten;
}

}  // namespace

Histogram NiceBins(double lo, double hi, int bins) {
  Histogram h;
  if (!(hi > lo) || bins < 1) hi = lo + 1;
  // One power below the estimate: log10 may be a hair off at a power of ten.
  int e = int(std::floor(std::log10((hi - lo) / std::max(bins, 1)))) - 1;
  for (;; ++e) {
    for (double m : {1.0, 2.0, 5.0}) {
      const double w = Decimal(m, e);
      // The bins start at a multiple of the width, so that is where they are counted from.
      const double first = std::floor(lo / w), last = std::floor(hi / w);
      if (last - first + 1 <= bins) {
        h.width = w;
        h.start = e < 0 ? Decimal(first * m, e) : first * w;
        h.counts.assign(std::size_t(last - first + 1), 0);
        return h;
      }
    }
  }
}

double NiceWidth(double lo, double hi, int bins) { return NiceBins(lo, hi, bins).width; }

std::vector<DayFigures> WithEmptyDays(std::vector<DayFigures> days, const std::string& first, const std::string& last) {
  const auto from = ParseDay(first), to = ParseDay(last);
  if (!from || !to || *to < *from) return days;
  std::vector<DayFigures> out;
  std::size_t next = 0;
  for (Day d = *from; d <= *to; d = NextDay(d)) {
    const std::string text = DayText(d);
    while (next < days.size() && days[next].day < text) out.push_back(days[next++]);  // outside the order: kept
    if (next < days.size() && days[next].day == text) {
      out.push_back(days[next++]);
    } else {
      out.push_back(DayFigures{text});
    }
  }
  while (next < days.size()) out.push_back(days[next++]);
  return out;
}

}  // namespace zv::report
