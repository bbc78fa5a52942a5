// The line report on the line's PostgreSQL server: the same record of known
// units as on a station (support/ReportFixture.h) gives the same figures,
// computed by the server in the zone asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/Report.h"
#include "records/PgStore.h"
#include "report/PgSource.h"
#include "support/Json.h"
#include "support/PgDatabase.h"
#include "support/RecordsFixture.h"
#include "support/ReportFixture.h"

namespace zvtest {
namespace {

using namespace zv::report;
using testing::ElementsAre;
using testing::FieldsAre;

// Fills a PostgreSQL database with the fixture's known units and checks the report the server
// computes from it. SetUp makes the database, creates the schema and inserts the rows through
// PgStore; Compute then reads them back over a second connection opened by OpenPgSource, so the
// rows must be in before it is called. The tests compare totals, days, causes and run times with
// fixed figures, shift the time zone, add measurement rows to the same record, and drive
// PrintReport as the command line does.
class ReportPg : public PgDatabaseTest {
 protected:
  void SetUp() override {
    MakeDatabase("zvrep");
    // A skip or fatal failure inside MakeDatabase returns only from that call, so SetUp has to
    // stop itself before it connects.
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    auto store = zv::records::PgStore::Connect(url_, 5, &error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->EnsureSchema(&error)) << error;
    ASSERT_TRUE(store->Insert(ReportFixtureRows(), &error)) << error;
  }
  Report Compute(const char* since, const char* until, const std::string& zone, const std::string& station = "") {
    std::string error;
    auto source = OpenPgSource(url_, &error);
    EXPECT_TRUE(source) << error;
    ReportQuery q;
    // A null day leaves that end of the period open; two nulls take the whole record.
    if (since) q.since = ParseDay(since);
    if (until) q.until = ParseDay(until);
    q.timeZone = zone;
    q.station = station;
    Report r;
    // ASSERT cannot be used in a function that returns a value, so a source that failed to open is
    // recorded above and an empty Report goes back.
    if (source) {
      EXPECT_TRUE(ComputeReport(*source, q, &r, &error)) << error;
    }
    return r;
  }
};

TEST_F(ReportPg, TheServerCountsAsTheStationDoes) {
  const Report r = Compute("2027-01-04", "2027-01-05", kFixtureZone);
  EXPECT_EQ(r.zone, kFixtureZone);
  // In order: units, passed units, runs, passed runs, first runs, first runs passed.
  EXPECT_THAT(r.totals, FieldsAre(8, 4, 11, 5, 7, 3));
  EXPECT_THAT(r.days, ElementsAre(FieldsAre("2027-01-04", 4, 2, 3, 1), FieldsAre("2027-01-05", 5, 3, 4, 2)));
  ASSERT_EQ(r.causes.size(), 4u);
  EXPECT_EQ(r.causes[0].step, "firmware");
  EXPECT_EQ(r.causes[0].runs, 3);
  EXPECT_EQ(r.causes[1].step, "connect");
  // Six failed runs in all, so the shares climb 3/6, 4/6, 5/6 and end at 6/6.
  EXPECT_DOUBLE_EQ(r.causes[3].cumulativeShare, 1.0);
  EXPECT_THAT(r.ports,
              ElementsAre(FieldsAre("line-a", "/dev/ttyUSB0", 3, 4, 1), FieldsAre("line-a", "/dev/ttyUSB1", 2, 3, 2),
                          FieldsAre("line-b", "/dev/ttyUSB0", 4, 4, 2)));
  EXPECT_THAT(r.firmware, ElementsAre(FieldsAre(kFw1, kSha1, 2, 3, 2), FieldsAre(kFw2, kSha2, 5, 6, 3)));
  EXPECT_EQ(r.runsByHour[9], 6);
  EXPECT_EQ(r.busyHours, 6);
  // With eleven runs sorted by length, the median is the 6th and the 90th percentile the 10th.
  EXPECT_DOUBLE_EQ(r.cycle.medianSeconds, 58);
  EXPECT_DOUBLE_EQ(r.cycle.p90Seconds, 66);
  ASSERT_EQ(r.failedUnitsTotal, 5);
  EXPECT_EQ(r.failedUnits[0].serial, "S004");
  EXPECT_TRUE(r.failedUnits[4].passedLater);
}

// The days are the zone's: in UTC the line's morning is the evening before.
TEST_F(ReportPg, DaysFollowTheZoneAskedFor) {
  const Report utc = Compute(nullptr, nullptr, "UTC");
  EXPECT_EQ(utc.zone, "UTC");
  // Local 01-04 09:00 is 01-04 01:00 UTC; R0 (01-03 15:00 local) is 07:00 UTC.
  ASSERT_EQ(utc.days.size(), 3u);
  // The same six runs that count at hour 9 in the fixture's zone, eight hours earlier.
  EXPECT_EQ(utc.runsByHour[1], 6);
  const Report line = Compute(nullptr, nullptr, kFixtureZone, "line-b");
  // Four units with one run each, so runs and first runs agree.
  EXPECT_THAT(line.totals, FieldsAre(4, 2, 4, 2, 4, 2));
  EXPECT_EQ(line.runsByHour[14], 1);
}

TEST_F(ReportPg, MeasurementsAreCountedByTheServer) {
  std::string error;
  auto store = zv::records::PgStore::Connect(url_, 5, &error);
  ASSERT_TRUE(store) << error;
  // These rows join those SetUp inserted, so the causes below come from both sets.
  ASSERT_TRUE(store->Insert(MeasurementFixtureRows(), &error)) << error;
  const Report r = Compute("2027-01-04", "2027-01-04", kFixtureZone);
  ASSERT_EQ(r.measurements.size(), 2u);
  EXPECT_EQ(r.measurements[1].name, "ch2-load CH2 I");
  EXPECT_NEAR(r.measurements[1].mean, 0.552, 1e-9);
  // The spread divides by n - 1: sqrt(0.00788 / 4). Dividing by n would give about 0.0397 and fail
  // here.
  EXPECT_NEAR(r.measurements[1].sd, 0.0443846820, 1e-9);
  ASSERT_TRUE(r.measurements[1].cpk);
  EXPECT_NEAR(*r.measurements[1].cpk, 0.3604847272, 1e-9);
  // The highest value, 0.552 + 0.058 = 0.610, lies above the limit of 0.60.
  EXPECT_EQ(r.measurements[1].outside, 1);
  std::int64_t binned = 0;
  for (auto c : r.measurements[0].values.counts) binned += c;
  EXPECT_EQ(binned, 5);
  // The fixture's firmware no_reply (3) comes first, then the test's failed step among the single causes.
  bool named = false;
  for (const CauseFigures& c : r.causes) named = named || (c.step == "test" && c.detail == "ch2-load");
  EXPECT_TRUE(named);
}

TEST_F(ReportPg, AZoneTheServerDoesNotKnowIsACommandLineError) {
  zv::cli::Parsed p = zv::cli::ParseCommandLine({"report", "--tz", "Mars/Olympus", "--json"});
  // The parser accepts the unknown zone; the refusal comes from PrintReport, as exit code 2 with
  // nothing on the output stream.
  ASSERT_EQ(p.kind, zv::cli::Parsed::Kind::Run);
  std::ostringstream out, err;
  EXPECT_EQ(zv::cli::PrintReport(p.invocation, {"", url_}, "", out, err), 2);
  EXPECT_THAT(err.str(), testing::HasSubstr("Mars/Olympus"));
  EXPECT_EQ(out.str(), "");

  p = zv::cli::ParseCommandLine({"report", "--tz", kFixtureZone, "--since", "2027-01-05", "--json"});
  std::ostringstream good, said;
  ASSERT_EQ(zv::cli::PrintReport(p.invocation, {"", url_}, "", good, said), 0) << said.str();
  const auto j = Json::parse(good.str());
  EXPECT_EQ(j["zone"], kFixtureZone);
  // The period is open after 01-05, the fixture's last day, so the units equal that day's 5.
  EXPECT_EQ(j["totals"]["units"], 5);
}

}  // namespace
}  // namespace zvtest
