// The line report's figures: what the record says about a period, as plain
// values. The queries fill them (report/Query.h); the page, the text tables
// and the JSON only draw them, so every output shows the same numbers.
//
// What the figures count:
// - a run is one unit's time on a port, from its connection to its release;
//   it passed when every step in it succeeded, and a failed run's cause is
//   its first step that did not (the step and its outcome);
// - a unit is its serial number where the record knows it, else its run;
// - days and hours are local to the record's zone (the station's, or the
//   zone given for the line's server); a run belongs to the day it started;
// - a unit's first run is its first in the whole record: a unit that had
//   runs before the period has none in it, and stays out of the first-pass
//   yield, which is the share of the units whose first run passed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::report {

// A calendar day, "YYYY-MM-DD".
struct Day {
  int year = 1970, month = 1, day = 1;
  auto operator<=>(const Day&) const = default;
};
std::optional<Day> ParseDay(const std::string& text);  // strict: a real day of the calendar
std::string DayText(const Day& d);
Day NextDay(const Day& d);
// Days since 1970-01-01 and back.
std::int64_t DayNumber(const Day& d);
Day DayFromNumber(std::int64_t n);

// What a report is asked for; empty members do not limit it.
struct ReportQuery {
  std::optional<Day> since, until;  // whole days, both included
  std::string station;              // exact station name
  std::string timeZone;             // the line's server only: an IANA zone; empty = the server's own
};

struct DayFigures {
  std::string day;               // "YYYY-MM-DD"
  std::int64_t units = 0;        // units with a run that day
  std::int64_t passed = 0;       // of those, the units whose last run that day passed
  std::int64_t firstRuns = 0;    // units whose first run was that day
  std::int64_t firstPassed = 0;  // of those, the units whose first run passed
  std::int64_t failed() const { return units - passed; }
};

struct CauseFigures {
  std::string step;     // operation name as stored ("firmware", "connect", ...)
  std::string outcome;  // outcome name as stored ("no_reply", ...)
  std::string detail;   // a failed test's failing step; empty for other steps
  std::int64_t runs = 0;
  double cumulativeShare = 0;  // of every failed run, this cause and the ones before it in the list
};

// A station (port empty) or one port of a station.
struct PlaceFigures {
  std::string station, port;
  std::int64_t units = 0, runs = 0, passedRuns = 0;
};

struct FirmwareFigures {
  std::string fileName, sha256;
  std::int64_t units = 0, runs = 0, passedRuns = 0;
};

// Counts in bins of equal width from `start`: bin i holds values in
// [start + i * width, start + (i + 1) * width); the last bin also holds its
// upper edge.
struct Histogram {
  double start = 0, width = 0;
  std::vector<std::int64_t> counts;
  double end() const { return start + width * double(counts.size()); }
};

struct CycleTime {
  std::int64_t runs = 0;
  double meanSeconds = 0, minSeconds = 0, maxSeconds = 0, medianSeconds = 0, p90Seconds = 0;
  Histogram seconds;
};

struct MeasurementFigures {
  std::string name, unit;
  std::optional<double> low, high;  // limits
  std::int64_t n = 0;
  double mean = 0;
  double sd = 0;              // sample standard deviation (n - 1); 0 below two values
  std::optional<double> cpk;  // needs a limit and a spread
  std::int64_t outside = 0;   // values beyond a limit
  Histogram values;
};

struct FailedUnit {
  std::string serial;  // empty: a unit known only by its run
  std::string model, station, port;
  std::int64_t lastFailedMs = 0;  // start of its last failed run, UTC ms
  std::string step, outcome;      // that run's cause
  std::string detail;             // a failed test's failing step
  std::int64_t failedRuns = 0;
  bool passedLater = false;  // a later run of the unit passed
};

struct Totals {
  std::int64_t units = 0, passed = 0, runs = 0, passedRuns = 0, firstRuns = 0, firstPassed = 0;
  std::int64_t failed() const { return units - passed; }
};

struct Report {
  ReportQuery query;
  std::string zone;               // the zone the days are in, as the record names it ("" = the station's local time)
  std::string firstDay, lastDay;  // the period shown: the query's days, else the days the record has
  Totals totals;
  std::vector<DayFigures> days;      // every day of the period in order, empty days included
  std::vector<CauseFigures> causes;  // most frequent first
  std::vector<PlaceFigures> stations, ports;
  std::vector<FirmwareFigures> firmware;
  std::array<std::int64_t, 24> runsByHour{};  // runs started in each local hour of the day, over the period
  std::int64_t busyHours = 0;                 // hours of the period with at least one run started
  CycleTime cycle;
  std::vector<MeasurementFigures> measurements;
  std::vector<FailedUnit> failedUnits;  // newest failure first, at most kFailedUnitsShown
  std::int64_t failedUnitsTotal = 0;
  bool empty() const { return totals.runs == 0; }
};

inline constexpr std::size_t kFailedUnitsShown = 1000;

// Shares, 0 when there is nothing to share.
double Share(std::int64_t part, std::int64_t whole);
// From a measurement's count, mean and sample standard deviation and its
// limits: min(high - mean, mean - low) / (3 sd) with both limits, the one
// side with one; none without a limit or without spread.
std::optional<double> Cpk(double mean, double sd, std::optional<double> low, std::optional<double> high);
// The sample standard deviation from n values' sum of squared deviations from their mean.
double SampleSd(std::int64_t n, double squaredDeviations);
// Bins of a width of 1, 2 or 5 times a power of ten, from a multiple of it,
// at most `bins` of them over [lo, hi]; the same doubles on every system.
Histogram NiceBins(double lo, double hi, int bins);
double NiceWidth(double lo, double hi, int bins);
// Fills the days between the first and last (both included) that have no runs.
std::vector<DayFigures> WithEmptyDays(std::vector<DayFigures> days, const std::string& first, const std::string& last);

}  // namespace zv::report
