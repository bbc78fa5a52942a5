// The report's SQL, the same for both databases. Two working tables are
// made on the connection (temporary: they go with it, and the record itself
// is only read): one row per run, then each run with its unit and day. Every
// figure is then one aggregate over the second.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "report/Source.h"

namespace zv::report {
namespace {

constexpr const char* kRunsTable = "zv_report_runs";
constexpr const char* kUnitRunsTable = "zv_report_unit_runs";

// Runs from rows: a row names its run; rows of tools older than run ids are
// told apart by their connections (on each station's port a run begins with
// a connection and holds every row until the next one). A run passed when
// all its rows did; its cause is its first row that did not
// ("step|outcome|",  a failed test's failing step ("step|outcome|failing step"); its
// firmware is its last firmware row's file ("sha256|name"). Its unit's
// serial number is the one the run wrote with success (a number the
// instrument refused is no unit's); an older row carries the number known
// for its port.
//
// The first and last rows are found as the least and greatest of texts that
// begin with the row's start (UTC ms, 13 digits from 2001 to 2286) and its
// id (a UUID, 36 characters), so the rows are grouped once and never ranked.
std::string RunsSql(const Source& s) {
  const std::string columns =
      "id, station, port, operation, outcome, started_ms, ended_ms, serial, model, file_name, file_sha256";
  return std::string("CREATE TEMP TABLE ") + kRunsTable + " AS WITH src AS (" + s.RowsOfPeriod() +
         "), legacy AS (SELECT src.*, SUM(CASE WHEN operation = 'connect' THEN 1 ELSE 0 END) OVER "
         "(PARTITION BY station, port ORDER BY started_ms, ord ROWS UNBOUNDED PRECEDING) AS run_no FROM src "
         "WHERE run = ''), keyed AS (SELECT 'i' || run AS run_key, run AS run_id, " +
         columns +
         " FROM src WHERE run <> '' UNION ALL SELECT 'c' || station || '|' || port || '|' || CAST(run_no AS TEXT), "
         "'', " +
         columns +
         " FROM legacy), "
         "grouped AS (SELECT run_key, MAX(run_id) AS run_id, MIN(station) AS station, MIN(port) AS port, "
         "MIN(started_ms) AS started_ms, MAX(ended_ms) AS ended_ms, "
         "MAX(CASE WHEN operation = 'serial' AND outcome = 'success' THEN serial END) AS written_serial, "
         "MAX(CASE WHEN operation = 'serial' AND outcome = 'success' THEN model END) AS written_model, "
         "MAX(serial) AS any_serial, MAX(model) AS any_model, "
         "MIN(CASE WHEN outcome = 'success' THEN 1 ELSE 0 END) AS passed, "
         "MIN(CASE WHEN outcome <> 'success' THEN CAST(started_ms AS TEXT) || '|' || id || '|' || operation || '|' || "
         "outcome END) AS first_fail, "
         "MAX(CASE WHEN operation = 'firmware' THEN CAST(started_ms AS TEXT) || '|' || file_sha256 || '|' || "
         "file_name END) AS last_fw FROM keyed GROUP BY run_key) "
         "SELECT g.run_key, g.station, g.port, g.started_ms, g.ended_ms, "
         "CASE WHEN g.run_id <> '' THEN COALESCE(NULLIF(u.serial, ''), g.written_serial, '') "
         "ELSE COALESCE(g.any_serial, '') END AS serial, "
         "CASE WHEN g.run_id <> '' THEN COALESCE(NULLIF(u.model, ''), g.written_model, '') "
         "ELSE COALESCE(g.any_model, '') END AS model, "
         "g.passed, CASE WHEN g.first_fail IS NULL THEN NULL ELSE substr(g.first_fail, 52) || '|' || COALESCE(" +
         s.FailingStepOf("substr(g.first_fail, 15, 36)") +
         ", '') END AS cause, substr(g.last_fw, 15) AS fw FROM grouped g LEFT JOIN " + s.RunsTable() +
         " u ON g.run_id <> '' AND u.id = g.run_id";
}

// Each run with its unit (serial number, else the run itself), its local
// day and hour, and flags: the unit's first run in the whole record, its
// last run of that day, its last run of the period.
std::string UnitRunsSql(const Source& s) {
  const std::string order = "ORDER BY started_ms, run_key";
  const std::string reverse = "ORDER BY started_ms DESC, run_key DESC";
  return std::string("CREATE TEMP TABLE ") + kUnitRunsTable + " AS WITH keyed AS (SELECT r.*, " +
         "CASE WHEN serial <> '' THEN 's' || serial ELSE 'r' || run_key END AS unit, " + s.DayOf("started_ms") +
         " AS day, " + s.HourOf("started_ms") + " AS hour, " +
         "CAST(ended_ms - started_ms AS BIGINT) AS took_ms FROM " + kRunsTable +
         " r), ranked AS (SELECT keyed.*, ROW_NUMBER() OVER (PARTITION BY unit " + order +
         ") AS unit_rank, ROW_NUMBER() OVER (PARTITION BY unit, day " + reverse +
         ") AS day_rank, ROW_NUMBER() OVER (PARTITION BY unit " + reverse +
         ") AS last_rank FROM keyed) SELECT ranked.*, "
         "CASE WHEN unit_rank = 1 AND NOT (serial <> '' AND " +
         s.EarlierRunOf("ranked.serial", "ranked.started_ms") +
         ") THEN 1 ELSE 0 END AS first_ever, "
         "CASE WHEN day_rank = 1 THEN 1 ELSE 0 END AS last_of_day, "
         "CASE WHEN last_rank = 1 THEN 1 ELSE 0 END AS last_overall FROM ranked";
}

std::int64_t Int(const Source::Cell& c) { return c.null ? 0 : std::strtoll(c.text.c_str(), nullptr, 10); }
double Real(const Source::Cell& c) { return c.null ? 0.0 : std::strtod(c.text.c_str(), nullptr); }
std::string Text(const Source::Cell& c) { return c.null ? std::string() : c.text; }
// "a|b" at its first bar: a digest and its file's name, a cause's step and the rest.
std::pair<std::string, std::string> Split(const std::string& joined) {
  const auto bar = joined.find('|');
  if (bar == std::string::npos) return {joined, ""};
  return {joined.substr(0, bar), joined.substr(bar + 1)};
}
struct Cause {
  std::string step, outcome, detail;
};
Cause SplitCause(const std::string& joined) {
  auto [step, rest] = Split(joined);
  auto [outcome, detail] = Split(rest);
  return {step, outcome, detail};
}

class Queries {
 public:
  Queries(Source& s, std::string* error) : s_(s), error_(error) {}

  bool Exec(const std::string& sql, const Source::Params& params = {}) { return s_.Run(sql, params, nullptr, error_); }
  bool Select(const std::string& sql, Source::Rows* rows, const Source::Params& params = {}) {
    rows->clear();
    return s_.Run(sql, params, rows, error_);
  }

 private:
  Source& s_;
  std::string* error_;
};

std::string From() { return std::string(" FROM ") + kUnitRunsTable; }

bool CycleFigures(Queries& q, CycleTime* c) {
  Source::Rows rows;
  if (!q.Select("SELECT COUNT(*), SUM(took_ms), MIN(took_ms), MAX(took_ms)" + From(), &rows)) return false;
  const std::int64_t n = Int(rows[0][0]);
  c->runs = n;
  if (n == 0) return true;
  const std::int64_t lo = Int(rows[0][2]), hi = Int(rows[0][3]);
  c->meanSeconds = Real(rows[0][1]) / double(n) / 1000.0;
  c->minSeconds = double(lo) / 1000.0;
  c->maxSeconds = double(hi) / 1000.0;
  // The run at a rank, counted from the shortest.
  auto atRank = [&](std::int64_t rank, double* seconds) {
    Source::Rows r;
    if (!q.Select("SELECT took_ms" + From() + " ORDER BY took_ms LIMIT 1 OFFSET CAST($1 AS BIGINT)", &r,
                  {std::to_string(rank)}))
      return false;
    *seconds = r.empty() ? 0 : double(Int(r[0][0])) / 1000.0;
    return true;
  };
  // The median of an even count is the mean of its two middle runs.
  double a = 0, b = 0;
  if (!atRank((n - 1) / 2, &a) || !atRank(n / 2, &b)) return false;
  c->medianSeconds = (a + b) / 2;
  if (!atRank(std::min(n - 1, std::int64_t(std::ceil(0.9 * double(n))) - 1), &c->p90Seconds)) return false;
  // Bins of whole milliseconds, so that the database divides integers.
  const auto width = std::max<std::int64_t>(1, std::int64_t(std::llround(NiceWidth(double(lo), double(hi), 20))));
  const std::int64_t start = lo / width * width;
  const std::int64_t bins = hi / width - lo / width + 1;
  c->seconds.start = double(start) / 1000.0;
  c->seconds.width = double(width) / 1000.0;
  c->seconds.counts.assign(std::size_t(bins), 0);
  if (!q.Select(
          "SELECT (took_ms - CAST($1 AS BIGINT)) / CAST($2 AS BIGINT) AS bin, COUNT(*)" + From() + " GROUP BY bin",
          &rows, {std::to_string(start), std::to_string(width)}))
    return false;
  for (auto& row : rows) {
    const std::int64_t bin = std::clamp<std::int64_t>(Int(row[0]), 0, bins - 1);
    c->seconds.counts[std::size_t(bin)] += Int(row[1]);
  }
  return true;
}

std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Each measurement of the period's tests, by its step, channel, quantity,
// unit and limits (a plan that changed its limits makes a new one): count,
// mean, spread (two passes: the squared deviations from the mean already
// found, so that large values and small spreads keep their digits) and the
// values in bins over their range and the limits.
bool Measurements(Queries& q, Source& s, const ReportQuery& query, std::vector<MeasurementFigures>* out) {
  const std::string source = s.MeasurementsOfPeriod();
  if (source.empty()) return true;
  const std::string join =
      " FROM zv_report_m m JOIN zv_report_mg g ON m.step = g.step AND m.channel = g.channel AND m.quantity = "
      "g.quantity AND m.unit = g.unit AND m.low = g.low AND m.high = g.high";
  if (!q.Exec("DROP TABLE IF EXISTS zv_report_mg") || !q.Exec("DROP TABLE IF EXISTS zv_report_m") ||
      !q.Exec("CREATE TEMP TABLE zv_report_m AS " + source, s.SourceParams(query)) ||
      !q.Exec("CREATE TEMP TABLE zv_report_mg AS SELECT ROW_NUMBER() OVER (ORDER BY MIN(idx), step, channel, "
              "quantity, unit, low, high) AS gid, step, channel, quantity, unit, low, high, COUNT(*) AS n, "
              "AVG(value) AS mean, MIN(value) AS lo, MAX(value) AS hi, "
              "SUM(CASE WHEN value < low OR value > high THEN 1 ELSE 0 END) AS outside, "
              "CAST(0 AS DOUBLE PRECISION) AS bin_start, CAST(1 AS DOUBLE PRECISION) AS bin_width "
              "FROM zv_report_m GROUP BY step, channel, quantity, unit, low, high"))
    return false;
  Source::Rows rows;
  if (!q.Select("SELECT gid, step, channel, quantity, unit, low, high, n, mean, lo, hi, outside FROM zv_report_mg "
                "ORDER BY gid",
                &rows))
    return false;
  std::vector<MeasurementFigures> list;
  std::vector<std::int64_t> gids;
  for (auto& g : rows) {
    MeasurementFigures m;
    m.name = Text(g[1]) + " " + Text(g[2]) + " " + Text(g[3]);
    m.unit = Text(g[4]);
    const double low = Real(g[5]), high = Real(g[6]);
    if (std::isfinite(low)) m.low = low;
    if (std::isfinite(high)) m.high = high;
    m.n = Int(g[7]);
    m.mean = Real(g[8]);
    m.outside = Int(g[11]);
    // The bins cover the values and the limits.
    double lo = Real(g[9]), hi = Real(g[10]);
    if (m.low) lo = std::min(lo, *m.low);
    if (m.high) hi = std::max(hi, *m.high);
    m.values = NiceBins(lo, hi, 24);
    gids.push_back(Int(g[0]));
    list.push_back(std::move(m));
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!q.Exec("UPDATE zv_report_mg SET bin_start = CAST($1 AS DOUBLE PRECISION), bin_width = CAST($2 AS DOUBLE "
                "PRECISION) WHERE gid = CAST($3 AS BIGINT)",
                {Num(list[i].values.start), Num(list[i].values.width), std::to_string(gids[i])}))
      return false;
  }
  auto index = [&](std::int64_t gid) -> MeasurementFigures* {
    for (std::size_t i = 0; i < gids.size(); ++i)
      if (gids[i] == gid) return &list[i];
    return nullptr;
  };
  if (!q.Select("SELECT g.gid, SUM((m.value - g.mean) * (m.value - g.mean))" + join + " GROUP BY g.gid", &rows))
    return false;
  for (auto& d : rows) {
    if (MeasurementFigures* m = index(Int(d[0]))) {
      m->sd = SampleSd(m->n, Real(d[1]));
      m->cpk = Cpk(m->mean, m->sd, m->low, m->high);
    }
  }
  // A value on a bin's edge belongs to the bin above it, whatever the last digit of a division says.
  if (!q.Select("SELECT g.gid, " + s.WholePartOf("(m.value - g.bin_start) / g.bin_width + 1e-9") + " AS bin, COUNT(*)" +
                    join + " GROUP BY g.gid, bin",
                &rows))
    return false;
  for (auto& b : rows) {
    if (MeasurementFigures* m = index(Int(b[0]))) {
      const auto last = std::int64_t(m->values.counts.size()) - 1;
      m->values.counts[std::size_t(std::clamp<std::int64_t>(Int(b[1]), 0, last))] += Int(b[2]);
    }
  }
  *out = std::move(list);
  return true;
}

}  // namespace

bool ComputeReport(Source& source, const ReportQuery& query, Report* out, std::string* error) {
  Report r;
  r.query = query;
  Queries q(source, error);
  Source::Rows rows;
  if (!source.Begin(query, error)) return false;
  r.zone = source.Zone();
  if (!q.Exec(std::string("DROP TABLE IF EXISTS ") + kUnitRunsTable) ||
      !q.Exec(std::string("DROP TABLE IF EXISTS ") + kRunsTable) ||
      !q.Exec(RunsSql(source), source.SourceParams(query)) || !q.Exec(UnitRunsSql(source)))
    return false;

  if (!q.Select("SELECT COUNT(*), SUM(passed), SUM(last_overall), SUM(last_overall * passed), SUM(first_ever), "
                "SUM(first_ever * passed), MIN(day), MAX(day)" +
                    From(),
                &rows))
    return false;
  const auto& t = rows[0];
  r.totals = {Int(t[2]), Int(t[3]), Int(t[0]), Int(t[1]), Int(t[4]), Int(t[5])};
  r.firstDay = query.since ? DayText(*query.since) : Text(t[6]);
  r.lastDay = query.until ? DayText(*query.until) : Text(t[7]);

  if (!q.Select("SELECT day, SUM(last_of_day), SUM(last_of_day * passed), SUM(first_ever), "
                "SUM(first_ever * passed)" +
                    From() + " GROUP BY day ORDER BY day",
                &rows))
    return false;
  for (auto& d : rows) r.days.push_back({Text(d[0]), Int(d[1]), Int(d[2]), Int(d[3]), Int(d[4])});
  r.days = WithEmptyDays(std::move(r.days), r.firstDay, r.lastDay);

  if (!q.Select("SELECT cause, COUNT(*) AS n" + From() + " WHERE passed = 0 GROUP BY cause ORDER BY n DESC, cause",
                &rows))
    return false;
  const std::int64_t failedRuns = r.totals.runs - r.totals.passedRuns;
  std::int64_t running = 0;
  for (auto& c : rows) {
    running += Int(c[1]);
    const Cause cause = SplitCause(Text(c[0]));
    r.causes.push_back({cause.step, cause.outcome, cause.detail, Int(c[1]), Share(running, failedRuns)});
  }

  if (!q.Select(
          "SELECT station, COUNT(DISTINCT unit), COUNT(*), SUM(passed)" + From() + " GROUP BY station ORDER BY station",
          &rows))
    return false;
  for (auto& p : rows) r.stations.push_back({Text(p[0]), "", Int(p[1]), Int(p[2]), Int(p[3])});
  if (!q.Select("SELECT station, port, COUNT(DISTINCT unit), COUNT(*), SUM(passed)" + From() +
                    " GROUP BY station, port ORDER BY station, port",
                &rows))
    return false;
  for (auto& p : rows) r.ports.push_back({Text(p[0]), Text(p[1]), Int(p[2]), Int(p[3]), Int(p[4])});

  if (!q.Select("SELECT fw, COUNT(DISTINCT unit), COUNT(*), SUM(passed)" + From() +
                    " WHERE fw IS NOT NULL GROUP BY fw ORDER BY MIN(started_ms), fw",
                &rows))
    return false;
  for (auto& f : rows) {
    const auto [sha, name] = Split(Text(f[0]));
    r.firmware.push_back({name, sha, Int(f[1]), Int(f[2]), Int(f[3])});
  }

  if (!q.Select("SELECT hour, COUNT(*)" + From() + " GROUP BY hour", &rows)) return false;
  for (auto& h : rows) {
    const std::int64_t hour = Int(h[0]);
    if (hour >= 0 && hour < 24) r.runsByHour[std::size_t(hour)] += Int(h[1]);
  }
  if (!q.Select("SELECT COUNT(*) FROM (SELECT DISTINCT day, hour" + From() + ") hours", &rows)) return false;
  r.busyHours = Int(rows[0][0]);

  if (!CycleFigures(q, &r.cycle)) return false;
  if (!Measurements(q, source, query, &r.measurements)) return false;

  if (!q.Select("SELECT COUNT(DISTINCT unit)" + From() + " WHERE passed = 0", &rows)) return false;
  r.failedUnitsTotal = Int(rows[0][0]);
  if (!q.Select(std::string("WITH f AS (SELECT unit, serial, model, station, port, started_ms, cause, "
                            "ROW_NUMBER() OVER (PARTITION BY unit ORDER BY started_ms DESC) AS rn, "
                            "COUNT(*) OVER (PARTITION BY unit) AS n") +
                    From() + " WHERE passed = 0), ok AS (SELECT unit, MAX(started_ms) AS at" + From() +
                    " WHERE passed = 1 GROUP BY unit) "
                    "SELECT f.serial, f.model, f.station, f.port, f.started_ms, f.cause, f.n, "
                    "CASE WHEN ok.at > f.started_ms THEN 1 ELSE 0 END FROM f LEFT JOIN ok ON ok.unit = f.unit "
                    "WHERE f.rn = 1 ORDER BY f.started_ms DESC, f.unit LIMIT CAST($1 AS BIGINT)",
                &rows, {std::to_string(kFailedUnitsShown)}))
    return false;
  for (auto& u : rows) {
    const Cause cause = SplitCause(Text(u[5]));
    r.failedUnits.push_back({Text(u[0]), Text(u[1]), Text(u[2]), Text(u[3]), Int(u[4]), cause.step, cause.outcome,
                             cause.detail, Int(u[6]), Int(u[7]) != 0});
  }

  *out = std::move(r);
  return true;
}

}  // namespace zv::report
