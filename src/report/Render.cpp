/*
 * Turns one finished Report into an HTML page with charts, padded text tables for a terminal, or
 * JSON. The page and the text share the same table builders, which return unescaped cells with the
 * heading as first row; each writer then escapes, aligns and pads them in its own way. JSON
 * bypasses the tables and carries unrounded numbers and stored names. A report without runs ends
 * the page and the text after their header lines, while the JSON keeps its full set of keys.
 */
#include "report/Render.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/Utf8.h"
#include "records/LogFile.h"
#include "records/RowData.h"
#include "records/ViewText.h"
#include "report/Svg.h"
#include "texts/ReportText.h"

namespace zv::report {
namespace {

namespace t = zv::text::report;

// Each chart's colours are its own, so that a chart's bars can be told
// from another's wherever the page puts them.
constexpr const char* kDayPassed = "#2e7d32";
constexpr const char* kDayFailed = "#c62828";
constexpr const char* kDayYield = "#1565c0";
constexpr const char* kCauseBar = "#d84315";
constexpr const char* kCauseLine = "#37474f";
constexpr const char* kPortPassed = "#66bb6a";
constexpr const char* kPortFailed = "#ef5350";
constexpr const char* kHourBar = "#5c6bc0";
constexpr const char* kCycleBar = "#00838f";
constexpr const char* kMeasureBar = "#8d6e63";

std::string LocalTimeText(std::int64_t ms) {
  const std::tm tm = records::LocalTime(ms);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// The failing item is added only when there is one, so a cause from a step other than a test reads
// "step / outcome" with no trailing slash.
std::string CauseText(const std::string& step, const std::string& outcome, const std::string& detail) {
  return StepText(step) + " / " + OutcomeWords(outcome) + (detail.empty() ? "" : " / " + detail);
}

std::string PeriodText(const Report& r) {
  if (r.firstDay.empty() && r.lastDay.empty()) return "-";
  return r.firstDay + " ~ " + r.lastDay;
}

std::string ZoneText(const Report& r) { return r.zone.empty() ? t::kStationLocalTime : r.zone; }
std::string StationText(const Report& r) { return r.query.station.empty() ? t::kAllStations : r.query.station; }

// max_element returns the first of equal maxima, so a tie goes to the earlier hour: with 5 runs at
// both 9 and 14 the answer is 9. With no runs at all it would be 0, but the page and the text stop
// before that.
std::int64_t PeakHour(const Report& r) {
  return std::max_element(r.runsByHour.begin(), r.runsByHour.end()) - r.runsByHour.begin();
}
std::string HourText(std::int64_t h) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:00", int(h));
  return buf;
}
// The dividend is runs, not distinct units, and hours in which nothing started are not in the
// divisor, so idle nights do not lower the rate: 120 runs over 8 busy hours give 15.
double UnitsPerHour(const Report& r) { return r.busyHours > 0 ? double(r.totals.runs) / double(r.busyHours) : 0.0; }

// A table as rows of cells, the first row its heading.
using Table = std::vector<std::vector<std::string>>;

Table SummaryTable(const Report& r) {
  const Totals& x = r.totals;
  // The yield divides by firstRuns, not by units: units that had runs before the period are
  // counted in the first column but not in the yield, which is "-" when all of them had.
  return {{t::kUnits, t::kPassed, t::kFailed, t::kFirstPassYield, t::kRuns, t::kPassedRuns},
          {std::to_string(x.units), std::to_string(x.passed), std::to_string(x.failed()),
           Percent(x.firstPassed, x.firstRuns), std::to_string(x.runs), std::to_string(x.passedRuns)}};
}

Table DaysTable(const Report& r) {
  Table tb{{t::kDay, t::kUnits, t::kPassed, t::kFailed, t::kFirstPassYield}};
  for (const DayFigures& d : r.days)
    tb.push_back({d.day, std::to_string(d.units), std::to_string(d.passed), std::to_string(d.failed()),
                  Percent(d.firstPassed, d.firstRuns)});
  return tb;
}

Table CausesTable(const Report& r) {
  Table tb{{t::kStep, t::kOutcome, t::kFailingItem, t::kCount, t::kCumulative}};
  // cumulativeShare is already a fraction, so it is only scaled here (0.75 becomes 75); Percent
  // would need the two counts behind it.
  for (const CauseFigures& c : r.causes)
    tb.push_back({StepText(c.step), OutcomeWords(c.outcome), c.detail.empty() ? "-" : c.detail, std::to_string(c.runs),
                  Number(c.cumulativeShare * 100, 1) + "%"});
  return tb;
}

// The heading and the rows both insert the port after the station, and must change together. The
// yield here is passed runs over all runs, not the first-pass yield of the summary. A unit that
// ran in two places counts in both, so the units column can add up to more than the total.
Table PlacesTable(const std::vector<PlaceFigures>& places, bool withPort) {
  Table tb;
  if (withPort) {
    tb.push_back({t::kStation, t::kPort, t::kUnits, t::kRuns, t::kPassedRuns, t::kYield});
  } else {
    tb.push_back({t::kStation, t::kUnits, t::kRuns, t::kPassedRuns, t::kYield});
  }
  for (const PlaceFigures& p : places) {
    std::vector<std::string> row{p.station};
    if (withPort) row.push_back(p.port);
    for (const std::string& cell :
         {std::to_string(p.units), std::to_string(p.runs), std::to_string(p.passedRuns), Percent(p.passedRuns, p.runs)})
      row.push_back(cell);
    tb.push_back(std::move(row));
  }
  return tb;
}

Table FirmwareTable(const Report& r) {
  Table tb{{t::kFile, t::kSha256, t::kUnits, t::kRuns, t::kPassedRuns, t::kYield}};
  for (const FirmwareFigures& f : r.firmware)
    tb.push_back({f.fileName, f.sha256, std::to_string(f.units), std::to_string(f.runs), std::to_string(f.passedRuns),
                  Percent(f.passedRuns, f.runs)});
  return tb;
}

Table ThroughputTable(const Report& r) {
  return {
      {t::kRuns, t::kBusyHours, t::kUnitsPerHour, t::kPeakHour},
      {std::to_string(r.totals.runs), std::to_string(r.busyHours), Number(UnitsPerHour(r), 1), HourText(PeakHour(r))}};
}

Table CycleTable(const Report& r) {
  const CycleTime& c = r.cycle;
  // The unit stands in the headings so that the cells stay bare numbers, which Numeric recognises
  // and the writers align to the right.
  const std::string s = std::string(" (") + t::kSeconds + ")";
  return {{t::kRuns, t::kMean + s, t::kShortest + s, t::kMedian + s, t::kP90 + s, t::kLongest + s},
          {std::to_string(c.runs), Number(c.meanSeconds, 1), Number(c.minSeconds, 1), Number(c.medianSeconds, 1),
           Number(c.p90Seconds, 1), Number(c.maxSeconds, 1)}};
}

Table MeasurementsTable(const Report& r) {
  Table tb{{t::kMeasurement, t::kUnit, t::kLow, t::kHigh, t::kSamples, t::kMean, t::kSd, t::kOutside, t::kCpk}};
  // A dash marks an absent limit, because 0 is a limit a measurement can really have.
  auto opt = [](std::optional<double> v) { return v ? Number(*v, 4) : std::string("-"); };
  for (const MeasurementFigures& m : r.measurements)
    tb.push_back({m.name, m.unit, opt(m.low), opt(m.high), std::to_string(m.n), Number(m.mean, 4), Number(m.sd, 4),
                  std::to_string(m.outside), m.cpk ? Number(*m.cpk, 2) : std::string("-")});
  return tb;
}

Table FailedUnitsTable(const Report& r) {
  Table tb{{t::kSerial, t::kModel, t::kStation, t::kPort, t::kLastFailed, t::kStep, t::kOutcome, t::kFailingItem,
            t::kFailedRuns, t::kPassedLater}};
  for (const FailedUnit& u : r.failedUnits)
    tb.push_back({u.serial.empty() ? std::string(t::kNoSerial) : u.serial, u.model.empty() ? "-" : u.model, u.station,
                  u.port, LocalTimeText(u.lastFailedMs), StepText(u.step), OutcomeWords(u.outcome),
                  u.detail.empty() ? "-" : u.detail, std::to_string(u.failedRuns), u.passedLater ? t::kYes : t::kNo});
  return tb;
}

std::string MoreUnitsText(const Report& r) {
  // The query caps the list at kFailedUnitsShown but counts the failed units without a cap: 1250
  // failed units with 1000 listed leave 250 to mention. The text is empty when the list is
  // complete, and callers test for that.
  const std::int64_t more = r.failedUnitsTotal - std::int64_t(r.failedUnits.size());
  return more > 0 ? t::kMoreBefore + std::to_string(more) + t::kMoreAfter : std::string();
}

// --- the page ---

bool Numeric(const std::string& cell) {
  // At least one digit is required, so the "-" of a missing value is not a number while "98.5%"
  // and "-3.2" are. A day such as YYYY-MM-DD in digits passes too; "09:00" does not, because of
  // its colon.
  return cell.find_first_of("0123456789") != std::string::npos &&
         cell.find_first_not_of("0123456789.%-") == std::string::npos;
}

// Numbers stand to the right, names and words to the left.
std::string HtmlTable(const Table& tb) {
  std::string s = "<table>\n";
  for (std::size_t i = 0; i < tb.size(); ++i) {
    s += "<tr>";
    for (const std::string& cell : tb[i]) {
      if (i == 0) {
        s += "<th>" + Escaped(cell) + "</th>";
      } else {
        // Alignment is decided cell by cell on the raw text, before escaping. Escaping belongs
        // here because the builders pass on station, file and serial names as stored.
        s += (Numeric(cell) ? "<td class=\"n\">" : "<td>") + Escaped(cell) + "</td>";
      }
    }
    s += "</tr>\n";
  }
  return s + "</table>\n";
}

std::string Section(const char* id, const char* heading, const std::string& body) {
  // The heading is escaped but body goes in as it is, so callers must pass finished HTML. The id
  // is written raw as well and has to be a plain fixed name.
  return std::string("<section id=\"") + id + "\">\n<h2>" + Escaped(heading) + "</h2>\n" + body + "</section>\n";
}

std::string Note(const char* text) { return std::string("<p class=\"note\">") + Escaped(text) + "</p>\n"; }

// Embedded in the page, so that a saved page keeps its look without a second file. The print rules
// ask the browser not to break a section across sheets and drop the heading shade.
constexpr const char* kStyle = R"css(
body { font-family: sans-serif; color: #222; margin: 16px 24px; max-width: 1000px; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 17px; border-bottom: 1px solid #999; padding-bottom: 2px; margin: 22px 0 8px; }
h3 { font-size: 14px; margin: 14px 0 4px; }
.meta { color: #555; margin: 0 0 8px; }
.note { color: #555; }
table { border-collapse: collapse; margin: 8px 0; font-size: 13px; }
th, td { border: 1px solid #bbb; padding: 2px 8px; text-align: left; }
td.n { text-align: right; }
th { background: #eee; }
svg.chart { display: block; max-width: 100%; height: auto; }
@media print {
  body { margin: 0; }
  section { break-inside: avoid; }
  th { background: none; }
}
)css";

}  // namespace

std::string StepText(const std::string& name) {
  // A name the parser does not know is shown as stored, so a record with an unfamiliar step still
  // gets a readable row instead of a blank.
  auto op = records::ParseOperation(name);
  return op ? records::OperationText(*op) : name;
}

std::string OutcomeWords(const std::string& name) {
  auto o = records::ParseOutcome(name);
  return o ? records::OutcomeText(*o) : name;
}

std::string Percent(std::int64_t part, std::int64_t whole) {
  // Nothing to divide by gives "-", which keeps "no data" apart from a real 0%; Share returns 0 in
  // the same case. 3 of 8 gives 37.5.
  if (whole <= 0) return "-";
  return Number(100.0 * double(part) / double(whole), 1) + "%";
}

// The sections follow the order in which WriteTextTables prints them, with charts added. madeAt
// comes from the caller, so no clock is read here.
std::string HtmlPage(const Report& r, const std::string& madeAt) {
  std::string page = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     Escaped(std::string(t::kTitle) + " " + PeriodText(r)) + "</title>\n<style>" + kStyle +
                     "</style>\n</head>\n<body>\n";
  page += "<h1>" + Escaped(t::kTitle) + "</h1>\n<p class=\"meta\">" +
          Escaped(std::string(t::kPeriod) + ": " + PeriodText(r) + "  " + t::kZone + ": " + ZoneText(r) + "  " +
                  t::kStation + ": " + StationText(r) + "  " + t::kMade + ": " + madeAt) +
          "</p>\n";
  // Leaving here keeps the charts and tables below from being drawn over no data, where a peak
  // hour or a shortest run would mean nothing.
  if (r.empty()) return page + Note(t::kEmpty) + "</body>\n</html>\n";

  page += Section("summary", t::kSummary, HtmlTable(SummaryTable(r)));

  BarChart days;
  days.valueName = t::kUnits;
  // The two stacks add up to the day's units, because failed() is units minus passed. Their order
  // matters: the loop fills them by index.
  days.stacks = {{t::kPassed, kDayPassed, {}}, {t::kFailed, kDayFailed, {}}};
  days.share = Series{t::kFirstPassYield, kDayYield, {}};
  for (const DayFigures& d : r.days) {
    // The year is cut from a full ten-character day, leaving MM-DD for a narrow axis; a text of
    // another length is kept whole.
    days.labels.push_back(d.day.size() == 10 ? d.day.substr(5) : d.day);
    days.stacks[0].values.push_back(double(d.passed));
    days.stacks[1].values.push_back(double(d.failed()));
    // A value is added even for a day without first runs, as 0, so that the line stays in step
    // with the labels. The table below shows "-" for the same day.
    days.share->values.push_back(Share(d.firstPassed, d.firstRuns));
  }
  page += Section("days", t::kDays, DrawBars(days) + HtmlTable(DaysTable(r)));

  if (r.causes.empty()) {
    page += Section("causes", t::kCauses, Note(t::kNoFailures));
  } else {
    BarChart pareto;
    pareto.valueName = t::kCount;
    pareto.stacks = {{t::kCount, kCauseBar, {}}};
    pareto.share = Series{t::kCumulative, kCauseLine, {}};
    // The causes must be taken in the order they come, most frequent first, because each
    // cumulative share includes the ones before it: 6, 3 and 1 failed runs give 0.6, 0.9 and 1.
    for (const CauseFigures& c : r.causes) {
      pareto.labels.push_back(CauseText(c.step, c.outcome, c.detail));
      pareto.stacks[0].values.push_back(double(c.runs));
      pareto.share->values.push_back(c.cumulativeShare);
    }
    page += Section("causes", t::kCauses, DrawBars(pareto) + HtmlTable(CausesTable(r)));
  }

  page += Section("stations", t::kStations, HtmlTable(PlacesTable(r.stations, false)));
  BarChart ports;
  ports.valueName = t::kRuns;
  ports.stacks = {{t::kPassed, kPortPassed, {}}, {t::kFailed, kPortFailed, {}}};
  for (const PlaceFigures& p : r.ports) {
    // With several stations the same port name can occur more than once, so the station is put in
    // front; with one station it would only lengthen the labels.
    ports.labels.push_back(r.stations.size() > 1 ? p.station + " " + p.port : p.port);
    ports.stacks[0].values.push_back(double(p.passedRuns));
    ports.stacks[1].values.push_back(double(p.runs - p.passedRuns));
  }
  page += Section("ports", t::kPorts, DrawBars(ports) + HtmlTable(PlacesTable(r.ports, true)));

  page += Section("firmware", t::kFirmware, r.firmware.empty() ? Note(t::kNoFirmware) : HtmlTable(FirmwareTable(r)));

  BarChart hours;
  hours.valueName = t::kRuns;
  hours.stacks = {{t::kRuns, kHourBar, {}}};
  for (int h = 0; h < 24; ++h) {
    // All 24 hours get a bar, also those without runs, so that a bar's position is its hour.
    hours.labels.push_back(std::to_string(h));
    hours.stacks[0].values.push_back(double(r.runsByHour[std::size_t(h)]));
  }
  page += Section("throughput", t::kThroughput, DrawBars(hours) + HtmlTable(ThroughputTable(r)));

  HistogramChart cycle;
  // No limits are set on this chart, unlike the measurement charts below: a cycle time has none in
  // the report.
  cycle.histogram = r.cycle.seconds;
  cycle.colour = kCycleBar;
  cycle.mean = r.cycle.meanSeconds;
  cycle.meanName = t::kMean;
  cycle.valueName = t::kSeconds;
  page += Section("cycle", t::kCycle, DrawHistogram(cycle) + HtmlTable(CycleTable(r)));

  if (r.measurements.empty()) {
    page += Section("measurements", t::kMeasurements, Note(t::kNoMeasurements));
  } else {
    std::string body = HtmlTable(MeasurementsTable(r));
    for (const MeasurementFigures& m : r.measurements) {
      HistogramChart chart;
      // The bins were laid over the values and the limits together, so the limit lines set below
      // fall within the chart even when no value came near them.
      chart.histogram = m.values;
      chart.colour = kMeasureBar;
      chart.low = m.low;
      chart.high = m.high;
      chart.mean = m.mean;
      chart.lowName = t::kLow;
      chart.highName = t::kHigh;
      chart.meanName = t::kMean;
      chart.valueName = m.unit;
      body += "<h3>" + Escaped(m.name + (m.cpk ? "  Cpk " + Number(*m.cpk, 2) : std::string())) + "</h3>\n" +
              DrawHistogram(chart);
    }
    page += Section("measurements", t::kMeasurements, body);
  }

  std::string failed = r.failedUnits.empty() ? Note(t::kNoFailures) : HtmlTable(FailedUnitsTable(r));
  if (const std::string more = MoreUnitsText(r); !more.empty())
    failed += "<p class=\"note\">" + Escaped(more) + "</p>\n";
  page += Section("failed", t::kFailedUnits, failed);
  return page + "</body>\n</html>\n";
}

// --- text tables ---

namespace {

// Columns a terminal gives a text: two for a wide (CJK) character.
std::size_t Columns(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of a UTF-8 character: below 0xe0 two bytes, below 0xf0 three,
    // otherwise four. Width follows from length alone, so three bytes or more count as two
    // columns; one ASCII letter and one Chinese character make 3. A character cut short at the end
    // just ends the loop.
    const std::size_t len = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    n += len >= 3 ? 2 : 1;
    i += len;
  }
  return n;
}

void PrintTable(std::ostream& out, const char* heading, const Table& table) {
  out << "\n" << heading << "\n";
  // Names from outside (stations, ports, files, serial numbers) show their
  // control characters, so that no cell moves the terminal's cursor.
  Table tb = table;
  // This has to come before the widths are measured, since a control character made visible can
  // take more columns than the original.
  for (auto& row : tb)
    for (auto& cell : row) cell = VisibleText(cell);
  std::vector<std::size_t> widths;
  // Columns of numbers to the right, of text to the left; a heading as its column.
  std::vector<bool> right;
  for (std::size_t r = 0; r < tb.size(); ++r) {
    const auto& row = tb[r];
    // A new column starts as a number column and loses that in the loop below at the first body
    // cell that is not numeric.
    if (widths.size() < row.size()) widths.resize(row.size(), 0), right.resize(row.size(), true);
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], Columns(row[c]));
      // The heading row is left out, as its words would turn every column to the left. One "-"
      // among the percentages is enough to align that whole column left, whereas the page decides
      // for each cell.
      if (r > 0 && !Numeric(row[c])) right[c] = false;
    }
  }
  // With a heading alone no cell has been judged, and the columns would all still be marked as
  // numbers.
  if (tb.size() < 2) right.assign(right.size(), false);
  for (const auto& row : tb) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      // The unsigned subtraction cannot wrap, because widths[c] is the maximum over every row,
      // this one included. std::setw would not do here: it counts bytes, not columns.
      const std::string pad(widths[c] - Columns(row[c]), ' ');
      // A left-aligned last column gets no padding, so lines do not end in spaces; a right-aligned
      // one is still padded in front.
      line += right[c] ? pad + row[c] : c + 1 < row.size() ? row[c] + pad : row[c];
      if (c + 1 < row.size()) line += "  ";
    }
    out << "  " << line << "\n";
  }
}

}  // namespace

void WriteTextTables(std::ostream& out, const Report& r) {
  out << t::kTitle << "  " << t::kPeriod << ": " << PeriodText(r) << "  " << t::kZone << ": " << ZoneText(r) << "  "
      << t::kStation << ": " << StationText(r) << "\n";
  if (r.empty()) {
    out << t::kEmpty << "\n";
    return;
  }
  PrintTable(out, t::kSummary, SummaryTable(r));
  PrintTable(out, t::kDays, DaysTable(r));
  // An empty list gets a sentence in place of a table that would have a heading and nothing under
  // it; firmware, measurements and failed units are handled alike.
  if (r.causes.empty()) {
    out << "\n" << t::kCauses << "\n  " << t::kNoFailures << "\n";
  } else {
    PrintTable(out, t::kCauses, CausesTable(r));
  }
  PrintTable(out, t::kStations, PlacesTable(r.stations, false));
  PrintTable(out, t::kPorts, PlacesTable(r.ports, true));
  if (r.firmware.empty()) {
    out << "\n" << t::kFirmware << "\n  " << t::kNoFirmware << "\n";
  } else {
    PrintTable(out, t::kFirmware, FirmwareTable(r));
  }
  PrintTable(out, t::kThroughput, ThroughputTable(r));
  PrintTable(out, t::kCycle, CycleTable(r));
  if (r.measurements.empty()) {
    out << "\n" << t::kMeasurements << "\n  " << t::kNoMeasurements << "\n";
  } else {
    PrintTable(out, t::kMeasurements, MeasurementsTable(r));
  }
  if (r.failedUnits.empty()) {
    out << "\n" << t::kFailedUnits << "\n  " << t::kNoFailures << "\n";
  } else {
    PrintTable(out, t::kFailedUnits, FailedUnitsTable(r));
    if (const std::string more = MoreUnitsText(r); !more.empty()) out << "  " << more << "\n";
  }
}

// --- JSON ---

Json ToJson(const Report& r) {
  auto histogram = [](const Histogram& h) {
    // Edges are not listed, since a reader can derive them: with start 10 and width 2, bin 3
    // covers 16 up to 18.
    return Json{{"start", h.start}, {"width", h.width}, {"counts", h.counts}};
  };
  // An absent limit or Cpk becomes null, because 0 would read as a real value.
  auto optional = [](std::optional<double> v) { return v ? Json(*v) : Json(nullptr); };
  Json j;
  j["type"] = "report";
  // These are the days shown, not the ones asked for: without a since in the query this is the
  // first day that has runs, and an empty text if there is none.
  j["since"] = r.firstDay;
  j["until"] = r.lastDay;
  j["zone"] = r.zone;
  j["station"] = r.query.station;
  j["empty"] = r.empty();
  const Totals& x = r.totals;
  // Yields are fractions from 0 to 1 here, not percentages. A yield of 0 can also mean that there
  // were no first runs, which first_runs beside it tells apart.
  j["totals"] = {{"units", x.units},
                 {"passed", x.passed},
                 {"failed", x.failed()},
                 {"runs", x.runs},
                 {"passed_runs", x.passedRuns},
                 {"first_runs", x.firstRuns},
                 {"first_passed", x.firstPassed},
                 {"first_pass_yield", Share(x.firstPassed, x.firstRuns)}};
  // Starting from an explicit array makes an empty list come out as [] rather than null; the other
  // lists below do the same.
  j["days"] = Json::array();
  for (const DayFigures& d : r.days)
    j["days"].push_back({{"day", d.day},
                         {"units", d.units},
                         {"passed", d.passed},
                         {"failed", d.failed()},
                         {"first_runs", d.firstRuns},
                         {"first_passed", d.firstPassed},
                         {"first_pass_yield", Share(d.firstPassed, d.firstRuns)}});
  j["causes"] = Json::array();
  // Step and outcome keep their stored names here, where the tables show display words, so a
  // program can match on them.
  for (const CauseFigures& c : r.causes)
    j["causes"].push_back({{"step", c.step},
                           {"outcome", c.outcome},
                           {"detail", c.detail},
                           {"runs", c.runs},
                           {"cumulative_share", c.cumulativeShare}});
  auto places = [](const std::vector<PlaceFigures>& list, bool withPort) {
    Json a = Json::array();
    for (const PlaceFigures& p : list) {
      // Built key by key because a station's entry has no port key at all, rather than an empty
      // one.
      Json o{{"station", p.station}};
      if (withPort) o["port"] = p.port;
      o["units"] = p.units;
      o["runs"] = p.runs;
      o["passed_runs"] = p.passedRuns;
      o["yield"] = Share(p.passedRuns, p.runs);
      a.push_back(o);
    }
    return a;
  };
  j["stations"] = places(r.stations, false);
  j["ports"] = places(r.ports, true);
  j["firmware"] = Json::array();
  for (const FirmwareFigures& f : r.firmware)
    j["firmware"].push_back({{"file_name", f.fileName},
                             {"sha256", f.sha256},
                             {"units", f.units},
                             {"runs", f.runs},
                             {"passed_runs", f.passedRuns},
                             {"yield", Share(f.passedRuns, f.runs)}});
  j["throughput"] = {
      {"runs_by_hour", r.runsByHour}, {"busy_hours", r.busyHours}, {"runs_per_busy_hour", UnitsPerHour(r)}};
  const CycleTime& c = r.cycle;
  j["cycle_time"] = {{"runs", c.runs},
                     {"mean_s", c.meanSeconds},
                     {"min_s", c.minSeconds},
                     {"median_s", c.medianSeconds},
                     {"p90_s", c.p90Seconds},
                     {"max_s", c.maxSeconds},
                     {"histogram_s", histogram(c.seconds)}};
  j["measurements"] = Json::array();
  for (const MeasurementFigures& m : r.measurements)
    j["measurements"].push_back({{"name", m.name},
                                 {"unit", m.unit},
                                 {"low", optional(m.low)},
                                 {"high", optional(m.high)},
                                 {"n", m.n},
                                 {"mean", m.mean},
                                 {"sd", m.sd},
                                 {"cpk", optional(m.cpk)},
                                 {"outside", m.outside},
                                 {"histogram", histogram(m.values)}});
  j["failed_units"] = Json::array();
  // The time stays in UTC milliseconds, leaving the zone and format to the reader, and an unknown
  // serial stays an empty text instead of the table's wording.
  for (const FailedUnit& u : r.failedUnits)
    j["failed_units"].push_back({{"serial", u.serial},
                                 {"model", u.model},
                                 {"station", u.station},
                                 {"port", u.port},
                                 {"last_failed_ms", u.lastFailedMs},
                                 {"step", u.step},
                                 {"outcome", u.outcome},
                                 {"detail", u.detail},
                                 {"failed_runs", u.failedRuns},
                                 {"passed_later", u.passedLater}});
  // This can exceed the length of failed_units, which stops at kFailedUnitsShown; comparing the
  // two shows whether the list was cut.
  j["failed_units_total"] = r.failedUnitsTotal;
  return j;
}

}  // namespace zv::report
