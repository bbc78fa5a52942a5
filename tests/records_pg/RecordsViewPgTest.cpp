// The records view's model over the line's PostgreSQL server: the same
// fixture gives the same rows as on a station, the line's word is said
// under the table, a unit's history and the report come from the server,
// and a server out of reach leaves the station's own rows, said so.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "app/RecordsView.h"
#include "records/PgStore.h"
#include "records/RecordStore.h"
#include "support/PgDatabase.h"
#include "support/RecordsFixture.h"
#include "support/RecordsViewChecks.h"
#include "support/RecordsViewFixture.h"
#include "support/ReportFixture.h"

namespace zvtest {
namespace {

class RecordsViewPg : public PgDatabaseTest {
 protected:
  void SetUp() override {
    MakeDatabase("zvview");
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    auto store = zv::records::PgStore::Connect(url_, 5, &error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->EnsureSchema(&error)) << error;
    const ViewFixture f = MakeViewFixture();
    ASSERT_TRUE(store->Insert(f.rows, &error)) << error;
    ASSERT_TRUE(store->PutRuns(f.runs, std::vector<std::int64_t>(f.runs.size(), 1), &error)) << error;
  }
  void TearDown() override {
    store_.reset();
    DropDatabase();
  }
  // A station whose own record is empty, set to the line's server `url`.
  zv::RecordsView View(const std::string& url, std::chrono::milliseconds statementTimeout = std::chrono::seconds(3)) {
    zv::records::RecordStore::Options o;
    o.databasePath = dir_ / "station.sqlite";
    o.serverUrl = url;
    o.connectTimeoutSeconds = 2;
    o.statementTimeout = statementTimeout;
    o.closeGrace = std::chrono::milliseconds(0);
    std::string error;
    store_ = zv::records::RecordStore::Open(o, &error);
    EXPECT_TRUE(store_) << error;
    zv::RecordsView::Options v;
    v.reportFolder = dir_ / "reports";
    v.openInBrowser = [this](const std::string& path) {
      opened_.push_back(path);
      return true;
    };
    return zv::RecordsView(store_.get(), v);
  }

  ScratchDir dir_;
  std::unique_ptr<zv::records::RecordStore> store_;
  std::vector<std::string> opened_;
};

TEST_F(RecordsViewPg, FiltersNarrowToTheirRowsOnTheLinesServer) {
  zv::RecordsView view = View(url_);
  CheckFiltersNarrowToTheirRows(view);
  ASSERT_TRUE(view.Load({.failedOnly = true}));
  EXPECT_EQ(view.Status(), "显示 2 条（生产线服务器）");
  EXPECT_EQ(view.ToneOf(0), zv::station::Tone::Failed);
}

TEST_F(RecordsViewPg, AUnitsHistoryAndTheReportComeFromTheServer) {
  zv::RecordsView view = View(url_);
  ASSERT_TRUE(view.Load({.serial = "0000002", .port = "/dev/ttyUSB1"}));
  ASSERT_EQ(Shown(view), std::vector<std::string>{"r4"});
  const zv::UnitHistory h = view.HistoryOf(0);
  EXPECT_EQ(h.error, "");
  ASSERT_EQ(h.runs.size(), 2u);
  EXPECT_EQ(h.runs[0].steps.size(), 2u);
  EXPECT_EQ(h.runs[0].tone, zv::station::Tone::Failed);
  EXPECT_EQ(h.runs[1].steps.size(), 1u);

  ASSERT_TRUE(view.Load({.from = "2027-01-05", .to = "2027-01-05", .station = "st-2"}));
  std::string line, path;
  ASSERT_TRUE(view.OpenReport(&line, &path)) << line;
  EXPECT_EQ(opened_, std::vector<std::string>{path});
  std::ifstream in(path, std::ios::binary);
  const std::string page(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(page.find("统计期间: 2027-01-05 ~ 2027-01-05"), std::string::npos);
  // The station's own record is empty: what is counted is the line's.
  EXPECT_EQ(page.find("所选期间没有生产记录"), std::string::npos);
  EXPECT_NE(page.find("/dev/ttyUSB1"), std::string::npos);
}

TEST_F(RecordsViewPg, AServerOutOfReachLeavesTheStationsRowsAndSaysSo) {
  zv::RecordsView view = View("postgresql://nobody@%2Fnonexistent%2Fsocket/zv");
  ASSERT_TRUE(view.Load({}));
  EXPECT_EQ(view.Rows(), 0u);
  EXPECT_EQ(view.Status(), "生产记录服务器无法读取，以下为本工位的记录  显示 0 条");
}

// Another client holds the record's table: the view's read is given up at
// the statement time-out, not waited for, and the station's rows are shown.
TEST_F(RecordsViewPg, AReadTheServerHoldsUpIsGivenUpAtTheStatementTimeOut) {
  PGconn* locker = PQconnectdb(url_.c_str());
  ASSERT_EQ(PQstatus(locker), CONNECTION_OK) << PQerrorMessage(locker);
  PQclear(PQexec(locker, "BEGIN"));
  PGresult* locked = PQexec(locker, "LOCK TABLE zvtool_records IN ACCESS EXCLUSIVE MODE");
  ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQerrorMessage(locker);
  PQclear(locked);
  zv::RecordsView view = View(url_, std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(view.Load({}));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(3)) << "the read waited for the lock";
  EXPECT_EQ(view.Status(), "生产记录服务器无法读取，以下为本工位的记录  显示 0 条");
  // Until 刷新 the station's record is read, without asking the held-up server.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_TRUE(view.Load({.failedOnly = true}));
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(250));
  PQclear(PQexec(locker, "ROLLBACK"));
  PQfinish(locker);
  EXPECT_TRUE(view.Load({.failedOnly = true}, true));
  EXPECT_EQ(view.Status(), "显示 2 条（生产线服务器）");
  store_.reset();
}

// A read the server holds up runs off the caller's thread: asking returns
// at once and says the rows are being read, a newer request's rows are the
// ones shown, and a view that goes meanwhile cuts the statement short
// instead of waiting out its time-out.
TEST_F(RecordsViewPg, AHeldUpReadRunsAsideAndClosingCutsItShort) {
  PGconn* locker = PQconnectdb(url_.c_str());
  ASSERT_EQ(PQstatus(locker), CONNECTION_OK) << PQerrorMessage(locker);
  PQclear(PQexec(locker, "BEGIN"));
  PGresult* locked = PQexec(locker, "LOCK TABLE zvtool_records IN ACCESS EXCLUSIVE MODE");
  ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQerrorMessage(locker);
  PQclear(locked);
  std::chrono::steady_clock::time_point closing;
  {
    zv::RecordsView view = View(url_, std::chrono::seconds(30));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(view.Request({}));
    ASSERT_TRUE(view.Request({.failedOnly = true}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_TRUE(view.Reading());
    EXPECT_EQ(view.Status(), "正在读取生产记录…");
    EXPECT_FALSE(view.Settle(std::chrono::milliseconds(300)));  // still held
    closing = std::chrono::steady_clock::now();                 // the view goes while the server holds its statement
  }
  EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(2)) << "closing waited for the read";
  // Released: the line answers again and the newest request's rows are shown.
  PQclear(PQexec(locker, "ROLLBACK"));
  PQfinish(locker);
  zv::RecordsView again = View(url_);
  ASSERT_TRUE(again.Request({}));
  ASSERT_TRUE(again.Request({.failedOnly = true}));
  ASSERT_TRUE(again.Settle(std::chrono::seconds(10)));
  EXPECT_EQ(again.Status(), "显示 2 条（生产线服务器）");
  EXPECT_EQ(Shown(again), (std::vector<std::string>{"r5", "r3"}));
}

// The station keeps China's time (its rows' days are those), the line's
// server Los Angeles': r5 began at 10:00 on the 4th here, 18:00 on the 3rd
// there. The report of the 4th counts the station's day, as the view does.
class RecordsViewPgZones : public RecordsViewPg {
  StationZone zone_;
};

TEST_F(RecordsViewPgZones, TheReportCountsTheStationsDaysWhateverTheServersZone) {
  ASSERT_TRUE(Admin("ALTER DATABASE " + name_ + " SET TimeZone TO 'America/Los_Angeles'"));
  zv::RecordsView view = View(url_);
  ASSERT_TRUE(view.Load({.from = "2027-01-04", .to = "2027-01-04", .station = "st-2"}));
  ASSERT_EQ(Shown(view), std::vector<std::string>{"r5"});
  std::string line, path;
  ASSERT_TRUE(view.OpenReport(&line, &path)) << line;
  std::ifstream in(path, std::ios::binary);
  const std::string page(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(page.find("所选期间没有生产记录"), std::string::npos);
  EXPECT_NE(page.find("09320000003"), std::string::npos) << "r5's failed unit is of the 4th";
  // The 3rd at the station holds no row of st-2, whatever the server's 3rd holds.
  ASSERT_TRUE(view.Load({.from = "2027-01-03", .to = "2027-01-03", .station = "st-2"}));
  ASSERT_TRUE(view.OpenReport(&line, &path)) << line;
  std::ifstream third(path, std::ios::binary);
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(third), {}).find("所选期间没有生产记录"), std::string::npos);
}

}  // namespace
}  // namespace zvtest
