// The line report's figures from a real SQLite record of known units
// (support/ReportFixture.h), against numbers worked out by hand, and the
// page drawn from them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "records/SqliteStore.h"
#include "report/Render.h"
#include "report/Source.h"
#include "support/RecordsFixture.h"
#include "support/ReportFixture.h"

namespace zvtest {
namespace {

using namespace zv::report;
using testing::ElementsAre;
using testing::FieldsAre;

class ReportFigures : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto store = zv::records::SqliteStore::Open(path_, &error);
    ASSERT_TRUE(store) << error;
    for (const auto& row : ReportFixtureRows()) ASSERT_TRUE(store->Add(row, false, &error)) << error;
  }
  Report Compute(const ReportQuery& q) {
    std::string error;
    auto source = OpenSqliteSource(path_, &error);
    EXPECT_TRUE(source) << error;
    Report r;
    if (source) {
      EXPECT_TRUE(ComputeReport(*source, q, &r, &error)) << error;
    }
    return r;
  }
  static ReportQuery Period(const char* since, const char* until, std::string station = "") {
    ReportQuery q;
    if (since) q.since = ParseDay(since);
    if (until) q.until = ParseDay(until);
    q.station = std::move(station);
    return q;
  }

  StationZone zone_;
  ScratchDir dir_;
  std::string path_ = dir_ / "records.sqlite";
};

TEST_F(ReportFigures, TwoDaysOfTwoStationsMatchTheHandCount) {
  const Report r = Compute(Period("2027-01-04", "2027-01-05"));
  EXPECT_EQ(r.firstDay, "2027-01-04");
  EXPECT_EQ(r.lastDay, "2027-01-05");
  // Units S001 S002 R3 S007 S004 S005 S006 S008; their last runs passed for
  // S001 S002 S006 S008; first runs in the record: all but S001 on 01-05 and
  // S007 (first seen 01-03), passed for S001 S006 S008.
  EXPECT_THAT(r.totals, FieldsAre(8, 4, 11, 5, 7, 3));
  // day, units, passed (last run of the day), first runs, of them passed
  EXPECT_THAT(r.days, ElementsAre(FieldsAre("2027-01-04", 4, 2, 3, 1), FieldsAre("2027-01-05", 5, 3, 4, 2)));
  // Six failed runs: firmware no_reply three times, then one each, ties by step name.
  ASSERT_EQ(r.causes.size(), 4u);
  const struct {
    const char* step;
    const char* outcome;
    std::int64_t runs;
    double cumulative;
  } causes[] = {{"firmware", "no_reply", 3, 3.0 / 6},
                {"connect", "refused", 1, 4.0 / 6},
                {"picture", "cancelled", 1, 5.0 / 6},
                {"serial", "refused", 1, 1.0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.causes[i].step, causes[i].step) << i;
    EXPECT_EQ(r.causes[i].outcome, causes[i].outcome) << i;
    EXPECT_EQ(r.causes[i].runs, causes[i].runs) << i;
    EXPECT_DOUBLE_EQ(r.causes[i].cumulativeShare, causes[i].cumulative) << i;
  }
  // station, port, units, runs, passed runs
  EXPECT_THAT(r.stations, ElementsAre(FieldsAre("line-a", "", 4, 7, 3), FieldsAre("line-b", "", 4, 4, 2)));
  EXPECT_THAT(r.ports,
              ElementsAre(FieldsAre("line-a", "/dev/ttyUSB0", 3, 4, 1), FieldsAre("line-a", "/dev/ttyUSB1", 2, 3, 2),
                          FieldsAre("line-b", "/dev/ttyUSB0", 4, 4, 2)));
  EXPECT_THAT(r.firmware, ElementsAre(FieldsAre(kFw1, kSha1, 2, 3, 2), FieldsAre(kFw2, kSha2, 5, 6, 3)));
  EXPECT_EQ(r.runsByHour[9], 6);
  EXPECT_EQ(r.runsByHour[10], 1);
  EXPECT_EQ(r.runsByHour[11], 3);
  EXPECT_EQ(r.runsByHour[14], 1);
  EXPECT_EQ(r.busyHours, 6);  // 01-04 at 9, 10, 11; 01-05 at 9, 11, 14
  // Run times 1 20 30 30 31 58 60 62 64 66 70 s.
  EXPECT_EQ(r.cycle.runs, 11);
  EXPECT_DOUBLE_EQ(r.cycle.meanSeconds, 492.0 / 11);
  EXPECT_DOUBLE_EQ(r.cycle.minSeconds, 1);
  EXPECT_DOUBLE_EQ(r.cycle.maxSeconds, 70);
  EXPECT_DOUBLE_EQ(r.cycle.medianSeconds, 58);
  EXPECT_DOUBLE_EQ(r.cycle.p90Seconds, 66);
  std::int64_t binned = 0;
  for (auto c : r.cycle.seconds.counts) binned += c;
  EXPECT_EQ(binned, 11);
  // Newest failure first; S004 failed twice; S002 passed on its second run.
  ASSERT_EQ(r.failedUnitsTotal, 5);
  ASSERT_EQ(r.failedUnits.size(), 5u);
  const struct {
    const char* serial;
    const char* step;
    std::int64_t failedRuns;
    bool passedLater;
  } failed[] = {{"S004", "firmware", 2, false},
                {"S005", "serial", 1, false},
                {"S007", "picture", 1, false},
                {"", "connect", 1, false},
                {"S002", "firmware", 1, true}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(r.failedUnits[i].serial, failed[i].serial) << i;
    EXPECT_EQ(r.failedUnits[i].step, failed[i].step) << i;
    EXPECT_EQ(r.failedUnits[i].failedRuns, failed[i].failedRuns) << i;
    EXPECT_EQ(r.failedUnits[i].passedLater, failed[i].passedLater) << i;
  }
  EXPECT_EQ(r.failedUnits[0].lastFailedMs, FixtureMs(5, 9, 30));
}

TEST_F(ReportFigures, PeriodAndStationChooseTheRuns) {
  const struct {
    const char* since;
    const char* until;
    const char* station;
    Totals totals;
    std::size_t days;
  } cases[] = {
      // The whole record: S007's first run (01-03, passed) is in it now.
      {nullptr, nullptr, "", {8, 4, 12, 6, 8, 4}, 3},
      {"2027-01-04", "2027-01-04", "", {4, 2, 5, 2, 3, 1}, 1},
      {"2027-01-04", nullptr, "line-b", {4, 2, 4, 2, 4, 2}, 2},
      // Whole days at both ends: 01-05 from its local midnight (16:00 UTC the day before).
      {"2027-01-05", "2027-01-05", "", {5, 3, 6, 3, 4, 2}, 1},
      // Days without a run are shown as such.
      {"2027-01-02", "2027-01-06", "line-a", {4, 2, 8, 4, 4, 2}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.since ? c.since : "-") + " " + (c.until ? c.until : "-") + " " + c.station);
    const Report r = Compute(Period(c.since, c.until, c.station));
    EXPECT_THAT(r.totals, FieldsAre(c.totals.units, c.totals.passed, c.totals.runs, c.totals.passedRuns,
                                    c.totals.firstRuns, c.totals.firstPassed));
    EXPECT_EQ(r.days.size(), c.days);
  }
}

TEST_F(ReportFigures, AnEmptyPeriodIsAReportThatSaysSo) {
  const Report r = Compute(Period("2027-02-01", "2027-02-03"));
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(r.days.size(), 3u);
  EXPECT_THAT(HtmlPage(r, "2027-02-04 08:00"), testing::HasSubstr("所选期间没有生产记录"));
  std::ostringstream text;
  WriteTextTables(text, r);
  EXPECT_THAT(text.str(), testing::HasSubstr("所选期间没有生产记录"));
  EXPECT_EQ(ToJson(r)["empty"], true);
}

// Rows with run ids are grouped by them, and a run's unit is the number
// the run wrote with success: a number the instrument refused makes no unit
// of it, so the unit that took that number next is a first run of its own.
TEST(ReportRuns, ARunsIdAndItsWrittenNumberMakeTheUnit) {
  using zv::records::Operation;
  using zv::records::Outcome;
  StationZone zone;
  ScratchDir dir;
  std::string error;
  auto store = zv::records::SqliteStore::Open(dir / "records.sqlite", &error);
  ASSERT_TRUE(store) << error;
  const struct {
    int minute;
    const char* serial;  // written in the run
    Outcome written;
  } runs[] = {{0, "S100", Outcome::Refused}, {30, "S100", Outcome::Success}, {50, "S101", Outcome::Success}};
  for (const auto& run : runs) {
    auto rows = FixtureRun("line-a", "/dev/ttyUSB0", 4, 9, run.minute, "", 1,
                           {{Operation::Connect}, {Operation::Firmware}, {Operation::Serial, run.written}}, 60);
    zv::records::Run r;
    r.id = zv::records::NewRecordId();
    r.startedMs = rows.front().startedMs;
    r.endedMs = rows.back().endedMs;
    r.station = "line-a";
    r.port = "/dev/ttyUSB0";
    r.outcome = run.written;
    if (run.written == Outcome::Success) r.model = "ZV4001", r.serial = run.serial;
    ASSERT_TRUE(store->PutRun(r, false, 0, &error)) << error;
    for (auto& row : rows) {
      row.run = r.id;
      if (row.operation == Operation::Serial) {
        row.model = "ZV4001", row.serial = run.serial;
        row.serialHeld = run.written == Outcome::Success;
      }
      ASSERT_TRUE(store->Add(row, false, &error)) << error;
    }
  }
  auto source = OpenSqliteSource(dir / "records.sqlite", &error);
  ASSERT_TRUE(source) << error;
  Report r;
  ASSERT_TRUE(ComputeReport(*source, {}, &r, &error)) << error;
  EXPECT_THAT(r.totals, FieldsAre(3, 2, 3, 2, 3, 2));
  ASSERT_EQ(r.failedUnits.size(), 1u);
  EXPECT_EQ(r.failedUnits[0].serial, "");
  EXPECT_EQ(r.failedUnits[0].step, "serial");
}

// Five units' functional tests (support/ReportFixture.h), one at its high
// limit and one beyond: the figures of each measurement by hand, and a
// failed test's cause names its step.
TEST(ReportMeasurements, MeanSpreadAndCpkOfEachMeasurement) {
  StationZone zone;
  ScratchDir dir;
  std::string error;
  auto store = zv::records::SqliteStore::Open(dir / "records.sqlite", &error);
  ASSERT_TRUE(store) << error;
  for (const auto& row : MeasurementFixtureRows()) ASSERT_TRUE(store->Add(row, false, &error)) << error;
  auto source = OpenSqliteSource(dir / "records.sqlite", &error);
  ASSERT_TRUE(source) << error;
  Report r;
  ASSERT_TRUE(ComputeReport(*source, {}, &r, &error)) << error;
  ASSERT_EQ(r.measurements.size(), 2u);
  const struct {
    const char* name;
    double mean, sd, cpk;
    std::int64_t outside;
  } want[] = {
      // deviations -0.04 -0.02 0 0.02 0.04: sd = sqrt(0.004 / 4); Cpk = min(5.05 - 5.01, 5.01 - 4.95) / (3 sd)
      {"ch1-output CH1 V", 5.01, 0.0316227766, 0.4216370214, 0},
      // deviations -0.052 -0.032 -0.002 0.028 0.058: sd = sqrt(0.00788 / 4); Cpk = (0.60 - 0.552) / (3 sd)
      {"ch2-load CH2 I", 0.552, 0.0443846820, 0.3604847272, 1},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const MeasurementFigures& m = r.measurements[i];
    EXPECT_EQ(m.name, want[i].name);
    EXPECT_EQ(m.n, 5);
    EXPECT_NEAR(m.mean, want[i].mean, 1e-9) << m.name;
    EXPECT_NEAR(m.sd, want[i].sd, 1e-9) << m.name;
    ASSERT_TRUE(m.cpk) << m.name;
    EXPECT_NEAR(*m.cpk, want[i].cpk, 1e-9) << m.name;
    EXPECT_EQ(m.outside, want[i].outside) << m.name;
    std::int64_t binned = 0;
    for (auto c : m.values.counts) binned += c;
    EXPECT_EQ(binned, 5) << m.name;
    EXPECT_LE(m.values.start, *m.low);
    EXPECT_GE(m.values.end(), *m.high);
  }
  // CH1's values fall on the edges of its bins (0.005 V from 4.95 V): each
  // in the bin it begins, not in the one below by a division's last digit.
  const Histogram& ch1 = r.measurements[0].values;
  EXPECT_DOUBLE_EQ(ch1.start, 4.95);
  EXPECT_DOUBLE_EQ(ch1.width, 0.005);
  ASSERT_EQ(ch1.counts.size(), 21u);
  for (std::size_t bin : {4, 8, 12, 16, 20}) EXPECT_EQ(ch1.counts[bin], 1) << bin;
  ASSERT_EQ(r.causes.size(), 1u);
  EXPECT_EQ(r.causes[0].step, "test");
  EXPECT_EQ(r.causes[0].outcome, "failed");
  EXPECT_EQ(r.causes[0].detail, "ch2-load");
}

TEST(ReportSource, AStationWithoutARecordFileHasAnEmptyReport) {
  ScratchDir dir;
  std::string error;
  auto source = OpenSqliteSource(dir / "none.sqlite", &error);
  ASSERT_TRUE(source) << error;
  Report r;
  ASSERT_TRUE(ComputeReport(*source, {}, &r, &error)) << error;
  EXPECT_TRUE(r.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "none.sqlite"));
}

// Nothing on the page reaches outside the file: no address, no source to
// load, no script; the charts are drawn inline.
TEST_F(ReportFigures, ThePageNeedsNothingOutsideItself) {
  const std::string page = HtmlPage(Compute(Period("2027-01-04", "2027-01-05")), "2027-01-06 08:00");
  for (const char* outside : {"http:", "https:", "src=", "<script", "url(", "@import", "href="})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  EXPECT_THAT(page, testing::HasSubstr("<svg"));
  EXPECT_THAT(page, testing::HasSubstr("S004"));
}

TEST(ReportDays, OnlyDaysOfTheCalendarAreTaken) {
  for (const char* bad : {"2027-02-29", "2027-13-01", "2027-1-05", "2027-01-5x", "20270105", ""})
    EXPECT_FALSE(ParseDay(bad)) << bad;
  EXPECT_TRUE(ParseDay("2028-02-29"));
  EXPECT_EQ(DayText(NextDay(*ParseDay("2026-12-31"))), "2027-01-01");
}

}  // namespace
}  // namespace zvtest
