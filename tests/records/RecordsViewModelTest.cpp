// The records view's model over this station's SQLite record: the filters,
// the bound with its note, the order of a column, the failure tone, a unit's
// history, the CSV of what is shown and the report of the filtered period.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/RecordsView.h"
#include "records/RecordStore.h"
#include "support/RecordsFixture.h"
#include "support/RecordsViewChecks.h"
#include "support/RecordsViewFixture.h"

namespace zvtest {
namespace {

using zv::RecordsView;

class RecordsViewModel : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    zv::records::RecordStore::Options options;
    options.databasePath = dir_ / "records.sqlite";
    store_ = zv::records::RecordStore::Open(options, &error);
    ASSERT_TRUE(store_) << error;
    const ViewFixture f = MakeViewFixture();
    for (const auto& run : f.runs) ASSERT_TRUE(store_->PutRun(run, &error)) << error;
    for (const auto& row : f.rows) ASSERT_TRUE(store_->Add(row, &error)) << error;
  }
  RecordsView View(std::size_t limit = 1000) {
    RecordsView::Options o;
    o.limit = limit;
    o.reportFolder = dir_ / "reports";
    o.openInBrowser = [this](const std::string& path) {
      opened_.push_back(path);
      return true;
    };
    o.nowMs = [] { return *zv::records::ParseLocalDate("2027-01-04 12:00"); };
    return RecordsView(store_.get(), o);
  }

  ScratchDir dir_;
  std::unique_ptr<zv::records::RecordStore> store_;
  std::vector<std::string> opened_;
};

TEST_F(RecordsViewModel, FiltersNarrowToTheirRows) {
  RecordsView view = View();
  CheckFiltersNarrowToTheirRows(view);
}

TEST_F(RecordsViewModel, ADayThatIsNoneIsSaidAndReadsNothing) {
  RecordsView view = View();
  const struct {
    zv::RecordsCriteria c;
    const char* status;
  } cases[] = {
      {{.from = "2027-13-01"}, "日期格式错误（应为 YYYY-MM-DD）: 2027-13-01"},
      {{.to = "2027-02-30"}, "日期格式错误（应为 YYYY-MM-DD）: 2027-02-30"},
      {{.from = "4 Jan"}, "日期格式错误（应为 YYYY-MM-DD）: 4 Jan"},
      {{.from = "2027-01-05", .to = "2027-01-04"}, "结束日期早于开始日期"},
  };
  for (const auto& k : cases) {
    EXPECT_FALSE(view.Load(k.c));
    EXPECT_EQ(view.Status(), k.status);
    EXPECT_EQ(view.Rows(), 0u);
  }
}

TEST_F(RecordsViewModel, TheBoundShowsTheNewestRowsAndSaysThereAreMore) {
  RecordsView view = View(3);
  ASSERT_TRUE(view.Load({}));
  EXPECT_EQ(Shown(view), (std::vector<std::string>{"r7", "r6", "r5"}));
  EXPECT_EQ(view.Status(), "只显示最新的 3 条，还有更多记录符合条件，请缩小筛选范围");
  ASSERT_TRUE(view.Load({.failedOnly = true}));  // two: no more than the bound
  EXPECT_EQ(view.Status(), "显示 2 条");
  RecordsView exact = View(7);
  ASSERT_TRUE(exact.Load({}));
  EXPECT_EQ(exact.Status(), "显示 7 条");
}

TEST_F(RecordsViewModel, AColumnSortsByWhatItHoldsAndASecondClickTurnsIt) {
  RecordsView view = View();
  ASSERT_TRUE(view.Load({}));
  // Frames as numbers (text would put "1000/1000" before "20/10"); rows
  // without frames first.
  view.SortBy(8);
  EXPECT_EQ(Shown(view), (std::vector<std::string>{"r2", "r6", "r5", "r3", "r7", "r1", "r4"}));
  EXPECT_FALSE(view.Descending());
  view.SortBy(8);
  EXPECT_EQ(Shown(view), (std::vector<std::string>{"r4", "r1", "r7", "r3", "r5", "r6", "r2"}));
  // The end time as a time, the newest first on its first click.
  view.SortBy(0);
  EXPECT_EQ(Shown(view), (std::vector<std::string>{"r7", "r6", "r5", "r4", "r3", "r2", "r1"}));
  view.SortBy(0);
  EXPECT_EQ(Shown(view), (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5", "r6", "r7"}));
  // Text: the station, rows of one station in the record's order.
  view.SortBy(1);
  EXPECT_EQ(Shown(view), (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5", "r6", "r7"}));
  // The order stays over a new reading.
  ASSERT_TRUE(view.Load({.failedOnly = true}));
  EXPECT_EQ(Shown(view), (std::vector<std::string>{"r3", "r5"}));
  view.SortBy(1);
  EXPECT_EQ(Shown(view), (std::vector<std::string>{"r5", "r3"}));
}

TEST_F(RecordsViewModel, AFailedRowHasTheFailureTone) {
  RecordsView view = View();
  ASSERT_TRUE(view.Load({}));
  std::vector<std::string> failed;
  for (std::size_t i = 0; i < view.Rows(); ++i)
    if (view.ToneOf(i) == zv::station::Tone::Failed)
      failed.push_back(ViewRowName(view.RecordAt(i).id));
    else
      EXPECT_EQ(view.ToneOf(i), zv::station::Tone::Plain);
  EXPECT_EQ(failed, (std::vector<std::string>{"r5", "r3"}));
}

TEST_F(RecordsViewModel, AUnitsHistoryIsItsRunsWithTheirSteps) {
  RecordsView view = View();
  ASSERT_TRUE(view.Load({.serial = "09310000002", .port = "/dev/ttyUSB1"}));
  ASSERT_EQ(Shown(view), (std::vector<std::string>{"r4"}));
  // From its last row, the whole unit: the failed run and the one that passed.
  const zv::UnitHistory h = view.HistoryOf(0);
  EXPECT_EQ(h.error, "");
  EXPECT_EQ(h.unit, "09310000002");
  ASSERT_EQ(h.runs.size(), 2u);
  EXPECT_EQ(h.runs[0].heading, "2027-01-04 08:59:00  st-1  /dev/ttyUSB0  操作员 op  ZV4001  09310000002  无应答");
  EXPECT_EQ(h.runs[0].tone, zv::station::Tone::Failed);
  ASSERT_EQ(h.runs[0].steps.size(), 2u);
  EXPECT_EQ(h.runs[0].steps[0][3], "连接");
  EXPECT_EQ(h.runs[0].steps[1][3], "程序下载");
  EXPECT_EQ(h.runs[0].stepTones, (std::vector<zv::station::Tone>{zv::station::Tone::Plain, zv::station::Tone::Failed}));
  EXPECT_EQ(h.runs[1].heading, "2027-01-04 09:30:00  st-1  /dev/ttyUSB1  操作员 op  ZV4001  09310000002  成功");
  EXPECT_EQ(h.runs[1].tone, zv::station::Tone::Plain);
  ASSERT_EQ(h.runs[1].steps.size(), 1u);
  EXPECT_EQ(h.runs[1].steps[0][8], "1000/1000");
}

TEST_F(RecordsViewModel, TheCsvIsWhatIsShownInItsOrderAsTheRecordsVerbWritesIt) {
  RecordsView view = View();
  ASSERT_TRUE(view.Load({.failedOnly = true}));
  view.SortBy(1);  // station: r3 (st-1) before r5 (st-2)
  std::ostringstream out;
  view.WriteCsv(out);
  const std::string csv = out.str();
  const std::string header =
      "\xEF\xBB\xBFid,started_utc,ended_utc,station,port,usb_vendor,usb_product,usb_serial,operation,file_name,"
      "file_size,file_sha256,frames_sent,frames_acked,model,serial,outcome,log,run,operator\r\n";
  ASSERT_EQ(csv.substr(0, header.size()), header);
  std::vector<std::string> lines;
  std::istringstream in(csv.substr(header.size()));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 39), "\"018f0000-0000-7000-8000-000000000003\",");
  EXPECT_NE(lines[0].find(",firmware,\"ZV40_v2.hex\",4096,"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(",\"ZV4001\",\"09310000002\",no_reply,\"failed\",\"run-b\",\"op\"\r"), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1].substr(0, 39), "\"018f0000-0000-7000-8000-000000000005\",");

  // To a file; one that cannot be written says so.
  std::string line;
  EXPECT_TRUE(view.ExportCsv(dir_ / "shown.csv", &line));
  EXPECT_EQ(line, "已导出 2 条: " + (dir_ / "shown.csv"));
  std::ifstream file(dir_ / "shown.csv", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), csv);
  EXPECT_FALSE(view.ExportCsv(dir_ / "no-such-folder/shown.csv", &line));
  EXPECT_EQ(line, "导出失败: " + (dir_ / "no-such-folder/shown.csv"));
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(RecordsViewModel, TheReportIsOfTheFilteredPeriodAndStationAndOpensInTheBrowser) {
  RecordsView view = View();
  ASSERT_TRUE(view.Load({.from = "2027-01-04", .to = "2027-01-04", .failedOnly = true, .station = "st-1"}));
  std::string line, path;
  ASSERT_TRUE(view.OpenReport(&line, &path)) << line;
  EXPECT_EQ(path, dir_ / "reports/zvtool-report-2027-01-04-2027-01-04.html");
  EXPECT_EQ(opened_, std::vector<std::string>{path});
  EXPECT_EQ(line, "报表已生成: " + path);
  const std::string page = Read(path);
  EXPECT_NE(page.find("统计期间: 2027-01-04 ~ 2027-01-04"), std::string::npos);
  EXPECT_NE(page.find("工位: st-1"), std::string::npos);
  // Unit 09310000002 failed once that day: it stands in the failed units' table; r5 (st-2) does not.
  EXPECT_NE(page.find("09310000002"), std::string::npos);
  EXPECT_EQ(page.find("09320000003"), std::string::npos);

  // The station's counters: today's report of one station.
  opened_.clear();
  ASSERT_TRUE(view.OpenTodaysReport("st-2", &line, &path)) << line;
  EXPECT_EQ(path, dir_ / "reports/zvtool-report-2027-01-04-2027-01-04.html");
  EXPECT_NE(Read(path).find("工位: st-2"), std::string::npos);

  // A browser that cannot be started: the page is there, and the line says where.
  RecordsView::Options o;
  o.reportFolder = dir_ / "reports";
  o.openInBrowser = [](const std::string&) { return false; };
  RecordsView blind(store_.get(), o);
  ASSERT_TRUE(blind.Load({.from = "2027-01-05"}));
  EXPECT_FALSE(blind.OpenReport(&line, &path));
  EXPECT_EQ(line, "无法打开浏览器，报表已保存在: " + (dir_ / "reports/zvtool-report-2027-01-05-end.html"));
  EXPECT_NE(Read(path).find("统计期间: 2027-01-05 ~ 2027-01-05"), std::string::npos);
}

// What the line's server is told of the station's zone: its name, then
// its offset as a POSIX rule (west of Greenwich counts positive there).
TEST(RecordsViewZones, TheStationsZoneByNameThenByOffset) {
  const char* saved = std::getenv("TZ");
  const std::string was = saved ? saved : "";
  const struct {
    const char* tz;
    std::vector<std::string> zones;
  } cases[] = {
      {"CST-8", {"CST-8", "<+0800>-08:00"}},
      {":NST3:30", {"NST3:30", "<-0330>+03:30"}},
      {"UTC0", {"UTC0", "UTC"}},
  };
  for (const auto& k : cases) {
    setenv("TZ", k.tz, 1);
    tzset();
    EXPECT_EQ(zv::StationZones(1799999999000), k.zones) << k.tz;
  }
  if (saved)
    setenv("TZ", was.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(RecordsViewNoRecord, SaysSoAndDoesNothing) {
  RecordsView view(nullptr, {});
  EXPECT_FALSE(view.Load({}));
  EXPECT_EQ(view.Status(), "生产记录无法打开");
  std::string line;
  EXPECT_FALSE(view.OpenReport(&line));
  EXPECT_EQ(line, "生产记录无法打开");
}

}  // namespace
}  // namespace zvtest
