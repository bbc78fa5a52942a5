// "生产记录…": the context menu opens the last rows of the record, newest
// first, and the serial-number field filters them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <chrono>
#include <thread>

#include "app/ProductionDlg.h"
#include "production/ImageLoader.h"
#include "support/RecordsFixture.h"
#include "ui/qt/QtMainWindow.h"

namespace zvtest {

// The window takes in what its view's thread finished, until nothing is under way.
inline void Settle(zv::RecordsWindow* w) {
  // At most 2500 rounds with a sleep of 2 ms, so it gives up after roughly 5 seconds or more.
  // processEvents takes in finished results, and the sleep gives the reading thread time to work.
  for (int i = 0; i < 2500 && w->Busy(); ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One more pass handles events that were posted while the last read ended.
  QApplication::processEvents();
  // A read that never finishes is recorded as a failure here, but the calling test goes on.
  EXPECT_FALSE(w->Busy());
}

}  // namespace zvtest

using namespace zv;

namespace {

TEST(RecordsWindow, ContextMenuShowsTheNewestRowsFilteredBySerial) {
  zvtest::ScratchDir dir;
  records::RecordConfig config{dir / "records.sqlite", "", "", "station-1"};
  std::string error;
  auto record = records::Record::Open(config, &error);
  ASSERT_EQ(error, "");
  // The result column says what the log said last; a row without lines,
  // the kind of outcome.
  const struct {
    records::Operation op;
    records::Outcome outcome;
    std::vector<std::string> log;
  } rows[] = {
      {records::Operation::Firmware, records::Outcome::Success, {"解析完成，开始下载…", "程序下载成功"}},
      {records::Operation::Firmware, records::Outcome::NoReply, {}},
      {records::Operation::Connect, records::Outcome::PortLost, {"串口打开失败", "串口被其他程序占用"}},
  };
  // The loop number goes into the row, so the third one added is the newest and must come out on
  // top.
  for (int n = 0; n < 3; ++n) {
    records::RowData r = zvtest::FullRow(rows[n].op, rows[n].outcome, n);  // serials 0931-123450..2
    // Replaces the fixture's log with the lines of this case; the second row gets none.
    r.log = rows[n].log;
    ASSERT_TRUE(record->store()->Add(r, &error));
  }

  QtShell shell;
  BmpFileLoader images;
  CProductionDlg dlg{shell, images};
  // The model only gets a pointer. record is declared before dlg and so outlives it.
  dlg.SetRecord(record.get());
  MainWindowOptions options;
  options.portRoots = PortRoots{.sysClassTty = "/nonexistent/zv-qt-test",
                                .usbSerialDir = "/nonexistent/zv-qt-test",
                                .registryDir = "/nonexistent/zv-qt-test",
                                .devDir = "/dev",
                                .byIdDir = ""};
  QtMainWindow window(dlg, shell, options);
  window.show();

  ASSERT_EQ(window.RecordsAction()->text(), QStringLiteral("生产记录…"));
  ASSERT_TRUE(window.ContextMenu()->actions().contains(window.RecordsAction()));
  // Does not block as a modal box would, so the records window can be fetched on the next line.
  window.RecordsAction()->trigger();
  RecordsWindow* shown = window.RecordsWindowShown();
  ASSERT_NE(shown, nullptr);
  // The rows are read on another thread; without waiting, the table could still be empty.
  zvtest::Settle(shown);
  QTableWidget* table = shown->Table();
  ASSERT_EQ(table->rowCount(), 3);
  // Table row 0 is the record with n = 2, row 1 has n = 1 and row 2 has n = 0. The checks below
  // cross the two orders in the same way.
  EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("0931-123452"));  // newest first
  EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("连接"));
  // This record logged two lines, and the second is the one shown.
  EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("串口被其他程序占用"));
  EXPECT_EQ(table->item(2, 4)->text(), QStringLiteral("程序下载成功"));
  // No line was logged for this one, so the column falls back to the outcome's own wording.
  EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("无应答"));
  EXPECT_EQ(table->item(1, 3)->text(), QStringLiteral("程序下载"));
  EXPECT_EQ(table->item(1, 8)->text(), QStringLiteral("2048/1000"));

  // Setting the text starts a new read by itself, without a button. The part 123451 fits just the
  // middle serial of 123450 to 123452.
  shown->SerialFilter()->setText(QStringLiteral("123451"));  // a part of it is enough
  zvtest::Settle(shown);
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("0931-123451"));
  shown->SerialFilter()->setText(QStringLiteral("9999"));
  zvtest::Settle(shown);
  // A filter that fits nothing empties the table; the rows of the earlier answer must not linger.
  EXPECT_EQ(table->rowCount(), 0);
}

}  // namespace

// The view's filters, order, colours, history, CSV and report on real
// widgets over a small record of known units (support/RecordsViewFixture.h).
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "records/RecordStore.h"
#include "support/QtClick.h"
#include "support/RecordsViewFixture.h"
#include "ui/qt/RecordsWindow.h"

namespace {

// Keys as the operator types them, one character at a time.
void Type(QWidget* w, const QString& text) {
  // Gives the field the focus first, as an operator would; the key events are then sent to it
  // directly.
  w->setFocus();
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

// A double-click on a cell: press, release, the double-click, release.
void DoubleClick(QTableWidget* table, int row, int column) {
  // Item views take mouse events on their viewport, and visualItemRect answers in the same
  // coordinates.
  QWidget* port = table->viewport();
  const QPoint at = table->visualItemRect(table->item(row, column)).center();
  const QPointF global(port->mapToGlobal(at));
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    // In a release event the button that caused it is still the left one, but the set of buttons
    // held down is already empty.
    QMouseEvent e(type, QPointF(at), global, Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &e);
  }
}

// A click on a column's header.
void ClickHeader(QTableWidget* table, int column) {
  // Clicks the middle of the section: one that starts at 200 and is 80 wide is hit at x = 240. The
  // position follows scrolling, since it is given for the viewport.
  QHeaderView* header = table->horizontalHeader();
  zvtest::Click(header->viewport(), QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                           header->height() / 2));
}

// The end times of the rows shown, top to bottom: each row of the fixture ends at its own.
std::vector<std::string> Ends(QTableWidget* table) {
  // Waits for the read under way, so a test can change a filter and compare at once. The table
  // must sit in a RecordsWindow, which is where the wait gets its Busy state.
  zvtest::Settle(dynamic_cast<RecordsWindow*>(table->window()));
  std::vector<std::string> ends;
  for (int i = 0; i < table->rowCount(); ++i) ends.push_back(table->item(i, 0)->text().toStdString());
  return ends;
}

// The seven rows are known by their end times, numbered from oldest to newest. kR2 to kR5 fall on
// one day, and kR7 ends one minute after midnight; the date filters below build on that.
constexpr const char* kR1 = "2027-01-03 10:00:40";
constexpr const char* kR2 = "2027-01-04 08:59:01";
constexpr const char* kR3 = "2027-01-04 09:00:12";
constexpr const char* kR4 = "2027-01-04 09:30:45";
constexpr const char* kR5 = "2027-01-04 10:00:08";
constexpr const char* kR6 = "2027-01-05 08:00:02";
constexpr const char* kR7 = "2027-01-06 00:01:00";

// Runs the window over a real store in a scratch folder. Hooks stand in for the save dialog and
// the browser, and a gate in front of each read lets a test hold the reading thread and count how
// often it got there.
class RecordsViewWindow : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    records::RecordStore::Options o;
    o.databasePath = dir_ / "records.sqlite";
    store_ = records::RecordStore::Open(o, &error);
    ASSERT_TRUE(store_) << error;
    const zvtest::ViewFixture f = zvtest::MakeViewFixture();
    for (const auto& run : f.runs) ASSERT_TRUE(store_->PutRun(run, &error)) << error;
    for (const auto& row : f.rows) ASSERT_TRUE(store_->Add(row, &error)) << error;
    RecordsWindow::Hooks hooks;
    // A fixed path in place of a file dialog, so an export runs through without anyone answering.
    hooks.saveAs = [this] { return QString::fromStdString(dir_ / "shown.csv"); };
    // Notes the path and reports success; tests look in opened_ to see what would have been shown.
    hooks.openInBrowser = [this](const std::string& path) {
      opened_.push_back(path);
      return true;
    };
    hooks.reportFolder = dir_ / "reports";
    // Called on the reading thread before a read. It counts the arrival, wakes ReadsReached, then
    // stays while the gate is held and the read is not cancelled.
    hooks.beforeRead = [this](const std::atomic<bool>& cancel) {
      std::unique_lock lock(gateMu_);
      ++reads_;
      gateCv_.notify_all();
      while (held_ && !cancel) gateCv_.wait_for(lock, std::chrono::milliseconds(5));
    };
    // Comes last, once the store is filled. The hooks point back to this fixture, so it has to
    // outlive the window.
    window_ = std::make_unique<RecordsWindow>(store_.get(), nullptr, hooks);
    window_->show();
  }
  // The window's reads end before the gate they pass goes.
  void TearDown() override { window_.reset(); }

  zvtest::ScratchDir dir_;
  // Declared before window_, which reads from it through a plain pointer.
  std::unique_ptr<records::RecordStore> store_;
  std::unique_ptr<RecordsWindow> window_;
  std::vector<std::string> opened_;

  // Reads wait in the hook while held: a record or a server that is slow.
  void Hold(bool held) {
    // The flag changes under the lock that the waiting read uses, and the notify lets it go on at
    // once instead of at its next 5 ms look.
    std::lock_guard lock(gateMu_);
    held_ = held;
    gateCv_.notify_all();
  }
  // Until `n` reads have reached the hook.
  bool ReadsReached(int n) {
    std::unique_lock lock(gateMu_);
    // False after 5 seconds without enough reads. It compares with >=, so a further read arriving
    // early does not make it miss the mark.
    return gateCv_.wait_for(lock, std::chrono::seconds(5), [&] { return reads_ >= n; });
  }
  int Reads() {
    // The reading thread changes the count, so it is read under the same lock.
    std::lock_guard lock(gateMu_);
    return reads_;
  }
  // The gate is declared after window_ and would be destroyed before it, which is why TearDown
  // drops the window first.
  std::mutex gateMu_;
  std::condition_variable gateCv_;
  bool held_ = false;
  int reads_ = 0;
};

// A read held up leaves the window answering: a timer fires, a second
// 刷新 and a typed filter are taken; the rows shown stay until the newest
// request's arrive, the older one's dropped.
TEST_F(RecordsViewWindow, AHeldUpReadLeavesTheWindowAnsweringAndTheNewestRequestWins) {
  QTableWidget* table = window_->Table();
  // The read made on opening has to be over before the gate closes, or it would be counted in the
  // sums below.
  zvtest::Settle(window_.get());
  Hold(true);
  const int before = Reads();
  zvtest::Click(window_->RefreshButton());
  // From here on the first request is known to sit in the hook, so what follows happens while it
  // is held up.
  ASSERT_TRUE(ReadsReached(before + 1));
  EXPECT_EQ(window_->Status()->text(), QStringLiteral("正在读取生产记录…"));
  bool ticked = false;
  QTimer::singleShot(0, window_.get(), [&] { ticked = true; });
  // Runs the window's loop while the reading thread is stuck; the timer can fire only if the
  // window is not waiting for it.
  QApplication::processEvents();
  EXPECT_TRUE(ticked);
  zvtest::Click(window_->RefreshButton());
  // Replaces the second refresh, which is still waiting behind the held one.
  window_->StationFilter()->setText(QStringLiteral("st-2"));
  QApplication::processEvents();
  EXPECT_TRUE(window_->Busy());
  EXPECT_EQ(table->rowCount(), 7);  // the rows read before stay meanwhile
  Hold(false);
  // These are the rows of st-2; the held first read, made without a filter, would have brought
  // seven.
  EXPECT_EQ(Ends(table), (std::vector<std::string>{kR7, kR6, kR5}));
  EXPECT_EQ(window_->Status()->text(), QStringLiteral("显示 3 条"));
  // The second 刷新, superseded before it began, read nothing.
  EXPECT_EQ(Reads(), before + 2);
}

// Closing while a read is held up: the read is cut short, nothing waits.
TEST_F(RecordsViewWindow, ClosingDuringAReadEndsAtOnce) {
  zvtest::Settle(window_.get());
  Hold(true);
  const int before = Reads();
  zvtest::Click(window_->RefreshButton());
  ASSERT_TRUE(ReadsReached(before + 1));
  const auto start = std::chrono::steady_clock::now();
  // The gate is still held, so the read can leave the hook only through its cancel flag, which the
  // closing window sets.
  window_.reset();
  // With the flag looked at every 5 ms, half a second leaves ample room; a window that waited for
  // the gate would not come back at all.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(RecordsViewWindow, FiltersNarrowTheTableAndFailedRowsAreInTheFailureColour) {
  QTableWidget* table = window_->Table();
  zvtest::Settle(window_.get());
  EXPECT_EQ(Ends(table), (std::vector<std::string>{kR7, kR6, kR5, kR4, kR3, kR2, kR1}));
  EXPECT_EQ(window_->Status()->text(), QStringLiteral("显示 7 条"));

  // The same day in both fields keeps that whole day: kR2 at 08:59:01 up to kR5 at 10:00:08, while
  // kR1 and kR6 fall outside.
  Type(window_->FromFilter(), QStringLiteral("2027-01-04"));
  Type(window_->ToFilter(), QStringLiteral("2027-01-04"));
  EXPECT_EQ(Ends(table), (std::vector<std::string>{kR5, kR4, kR3, kR2}));
  // Clicks near the left edge, where the box is drawn; the middle of a wide widget may lie beyond
  // the caption and do nothing.
  zvtest::Click(window_->FailedFilter(), QPoint(8, window_->FailedFilter()->height() / 2));
  EXPECT_EQ(Ends(table), (std::vector<std::string>{kR5, kR3}));
  // Both failed rows in the station's failure red, every cell; a passed row in the palette's colour.
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < table->columnCount(); ++c)
      EXPECT_EQ(table->item(row, c)->foreground().color(), QColor(0xc6, 0x28, 0x28)) << row << "," << c;
  // Filters add up: of the failed rows kR5 and kR3 on that day, station st-1 leaves kR3.
  window_->StationFilter()->setText(QStringLiteral("st-1"));
  EXPECT_EQ(Ends(table), (std::vector<std::string>{kR3}));
  EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("failed"));  // the row's last log line

  // The second click takes the tick away again. The two dates stay set for the next step.
  zvtest::Click(window_->FailedFilter(), QPoint(8, window_->FailedFilter()->height() / 2));
  window_->StationFilter()->clear();
  window_->ModelFilter()->setText(QStringLiteral("ZV4001"));
  // Part of the number is enough here too. Model, serial and port together with the day leave one
  // row, which passed.
  window_->SerialFilter()->setText(QStringLiteral("0000002"));
  window_->PortFilter()->setText(QStringLiteral("/dev/ttyUSB1"));
  EXPECT_EQ(Ends(table), (std::vector<std::string>{kR4}));
  // No brush of its own means the cell is drawn in the palette's text colour.
  EXPECT_EQ(table->item(0, 0)->foreground().style(), Qt::NoBrush);

  // A day typed wrong says so and shows nothing.
  window_->PortFilter()->clear();
  // Has the right form but names a day that does not exist, so checking the pattern alone would
  // let it through.
  window_->FromFilter()->setText(QStringLiteral("2027-01-32"));
  zvtest::Settle(window_.get());
  // The earlier row has to go: left standing, it would look like the answer to the wrong date.
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(window_->Status()->text(), QStringLiteral("日期格式错误（应为 YYYY-MM-DD）: 2027-01-32"));
}

TEST_F(RecordsViewWindow, AHeaderClickSortsItsColumnAndASecondTurnsIt) {
  QTableWidget* table = window_->Table();
  zvtest::Settle(window_.get());
  ClickHeader(table, 8);  // frames, as numbers
  std::vector<std::string> frames;
  for (int i = 0; i < table->rowCount(); ++i) frames.push_back(table->item(i, 8)->text().toStdString());
  // Sorted by number, with the rows without frames first. Sorted as text, 100/100 and 1000/1000
  // would come before 20/10.
  EXPECT_EQ(frames, (std::vector<std::string>{"", "", "5/2", "20/10", "100/100", "300/300", "1000/1000"}));
  EXPECT_EQ(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
  // A second click on the same column turns the order, so the largest count moves to the top.
  ClickHeader(table, 8);
  EXPECT_EQ(table->item(0, 8)->text(), QStringLiteral("1000/1000"));
  EXPECT_EQ(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  // This column begins with the newest row, unlike the frames column, whose first click sorts
  // upwards. Coming from another column, the click counts as a first one.
  ClickHeader(table, 0);  // the end time, newest first
  EXPECT_EQ(Ends(table), (std::vector<std::string>{kR7, kR6, kR5, kR4, kR3, kR2, kR1}));
  ClickHeader(table, 0);
  EXPECT_EQ(Ends(table), (std::vector<std::string>{kR1, kR2, kR3, kR4, kR5, kR6, kR7}));
}

TEST_F(RecordsViewWindow, ADoubleClickShowsTheUnitsRunsAndTheirSteps) {
  QTableWidget* table = window_->Table();
  window_->PortFilter()->setText(QStringLiteral("/dev/ttyUSB1"));
  window_->SerialFilter()->setText(QStringLiteral("09310000002"));
  // Must come down to one row, because the double-click below goes to row 0.
  ASSERT_EQ(Ends(table), std::vector<std::string>{kR4});
  DoubleClick(table, 0, 6);
  // The unit's history is read in the background too, so the tree is fetched only after the wait.
  zvtest::Settle(window_.get());
  QTreeWidget* tree = window_->HistoryShown();
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(tree->window()->windowTitle().endsWith(QStringLiteral("09310000002")));
  // Both runs of the unit appear although the port filter fits just the later one: the history
  // goes by serial number and not by the table's filters.
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* first = tree->topLevelItem(0);
  // The older run comes first. Its line gives start, station, port, operator, model, serial and,
  // at the end, the outcome.
  EXPECT_EQ(first->text(0),
            QStringLiteral("2027-01-04 08:59:00  st-1  /dev/ttyUSB0  操作员 op  ZV4001  09310000002  无应答"));
  EXPECT_EQ(first->foreground(0).color(), QColor(0xc6, 0x28, 0x28));
  ASSERT_EQ(first->childCount(), 2);
  EXPECT_EQ(first->child(0)->text(3), QStringLiteral("连接"));
  EXPECT_EQ(first->child(1)->text(3), QStringLiteral("程序下载"));
  // The second step carries the failure colour in its result column, as its run does in the
  // heading.
  EXPECT_EQ(first->child(1)->foreground(4).color(), QColor(0xc6, 0x28, 0x28));
  QTreeWidgetItem* second = tree->topLevelItem(1);
  EXPECT_TRUE(second->text(0).endsWith(QStringLiteral("成功")));
  EXPECT_EQ(second->foreground(0).style(), Qt::NoBrush);
  ASSERT_EQ(second->childCount(), 1);
  // The step of the later run is the table's row kR4, matched by its end time.
  EXPECT_EQ(second->child(0)->text(0), QString::fromUtf8(kR4));
}

TEST_F(RecordsViewWindow, ExportWritesTheRowsShownAndReportOpensThePeriodsPage) {
  window_->FromFilter()->setText(QStringLiteral("2027-01-05"));
  zvtest::Settle(window_.get());
  // An empty count sorts first, which puts r6 on top, the reverse of newest first. The file has to
  // follow this order to pass.
  ClickHeader(window_->Table(), 8);  // r6 (no frames) before r7
  zvtest::Click(window_->ExportButton());
  // Binary mode keeps the bytes as written, so the mark at the start of the file can be compared.
  std::ifstream csv(dir_ / "shown.csv", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  // One heading line and the two rows shown; the five rows filtered out are not exported.
  ASSERT_EQ(lines.size(), 3u);
  // Three bytes of UTF-8 byte order mark and 27 characters of column names make the 30 compared.
  EXPECT_EQ(lines[0].substr(0, 30), "\xEF\xBB\xBFid,started_utc,ended_utc,st");
  // An id of 36 characters and its two quotes make 38; ids ending in 6 and then 7 show the order
  // on screen.
  EXPECT_EQ(lines[1].substr(0, 38), "\"018f0000-0000-7000-8000-000000000006\"");
  EXPECT_EQ(lines[2].substr(0, 38), "\"018f0000-0000-7000-8000-000000000007\"");
  EXPECT_TRUE(window_->Status()->text().endsWith(QString::fromStdString("已导出 2 条: " + (dir_ / "shown.csv"))));

  zvtest::Click(window_->ReportButton());
  // The report is made in the background, so the page and the recorded path are there only after
  // the wait.
  zvtest::Settle(window_.get());
  // The name is built from the two date fields: the first day as typed, and "end" because the last
  // day was left empty.
  const std::string page = dir_ / "reports/zvtool-report-2027-01-05-end.html";
  // Compares the whole list, so opening the page twice would fail as well.
  ASSERT_EQ(opened_, std::vector<std::string>{page});
  std::ifstream in(page, std::ios::binary);
  const std::string html(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(html.find("统计期间: 2027-01-05 ~ 2027-01-05"), std::string::npos);
  EXPECT_TRUE(window_->Status()->text().endsWith(QString::fromStdString("报表已生成: " + page)));
}

}  // namespace
