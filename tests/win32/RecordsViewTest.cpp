// "生产记录…" in the Win32 window: the log's context menu opens the record's
// newest rows, newest first, in the Qt window's columns and words, and the
// serial-number field filters them; without a record the window says so.
// Needs a display.
// The program's headers come before <windows.h> (gtest includes it).
#include "ui/win32/Win32FrontEnd.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/WinText.h"
#include "production/ImageLoader.h"
#include "records/Record.h"
#include "records/RecordStore.h"
#include "support/RecordsViewFixture.h"
#include "support/ScriptedPeer.h"
#include "support/Win32Steps.h"
#include "ui/win32/RecordsWindow.h"

namespace {

std::string TextOf(HWND w) {
  wchar_t text[512] = {};
  ::GetWindowTextW(w, text, 512);
  return zv::win::Narrow(text);
}

std::string Cell(HWND list, int row, int column) {
  wchar_t text[512] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 512;
  ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return zv::win::Narrow(text);
}

int Rows(HWND list) { return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// The window takes in what its view's thread finished, until nothing is under way.
void Settle(zv::win::RecordsWindow* w) {
  for (int i = 0; i < 2500 && w->Busy(); ++i) {
    Pump();
    ::Sleep(2);
  }
  Pump();
  EXPECT_FALSE(w->Busy());
}

// The rows of the popup menu open now, as "text" or "text (grayed)";
// separators as "".
std::vector<std::string> MenuRows(HMENU menu) {
  std::vector<std::string> rows;
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    std::string row = zv::win::Narrow(text);
    if (!row.empty() && (::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED)) row += " (grayed)";
    rows.push_back(row);
  }
  return rows;
}

class TempFolder {
 public:
  TempFolder()
      : path_(std::filesystem::temp_directory_path() / ("zv-records-view-" + std::to_string(::GetCurrentProcessId()))) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Runs the window and picks the row `up` rows from the bottom of the log's
// context menu, as the menu key and the keyboard do; once `opened` finds
// what that row opens (or after ten seconds), `seen` looks at it and the
// window closes. Returns the rows the menu had.
std::vector<std::string> PickFromTheLogsMenu(CProductionDlg& dlg, zv::win::Win32Shell& shell, int up,
                                             const std::function<bool(zv::win::MainDialog&)>& opened,
                                             const std::function<void(zv::win::MainDialog&)>& seen) {
  zv::FrontEndOptions options;
  zv::win::MainDialog window(dlg, shell, options);
  enum { kStart, kInMenu, kChosen } stage = kStart;
  std::vector<std::string> menu;
  int ticks = 0;
  bool finished = false;
  zvtest::StepTimer steps([&] {
    const HWND w = shell.Window();
    if (!w || finished) return finished;  // `seen` may pump: no step runs twice
    if (++ticks > 500 || (stage == kChosen && opened(window))) {
      ::EndMenu();
      finished = true;
      seen(window);
      dlg.CloseNow();
      return true;
    }
    if (stage == kStart) {
      ::PostMessageW(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(::GetDlgItem(w, zv::res::IDC_LOG)), -1);
      stage = kInMenu;
    } else if (stage == kInMenu) {
      const HWND popup = ::FindWindowW(L"#32768", nullptr);
      if (!popup || !::IsWindowVisible(popup)) return false;
      menu = MenuRows(reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0)));
      // From no row picked, Up picks the last row, then the ones above it.
      for (int i = 0; i < up; ++i) ::PostMessageW(popup, WM_KEYDOWN, VK_UP, 0);
      ::PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
      stage = kChosen;
    }
    return false;
  });
  EXPECT_NE(window.Run(), -1);
  return menu;
}

// "生产记录…", the menu's last row.
std::vector<std::string> OpenFromTheLogsMenu(CProductionDlg& dlg, zv::win::Win32Shell& shell,
                                             const std::function<void(zv::win::RecordsWindow*)>& seen) {
  return PickFromTheLogsMenu(
      dlg, shell, 1, [](zv::win::MainDialog& w) { return w.RecordsShown() && !w.RecordsShown()->Busy(); },
      [&](zv::win::MainDialog& w) { seen(w.RecordsShown()); });
}

TEST(Win32Window, RecordsViewOpensFromTheLogsMenu) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  TempFolder folder;
  std::string error;
  auto record = zv::records::Record::Open({folder.File("records.sqlite"), "", "", "station-1"}, &error);
  ASSERT_EQ(error, "");
  ASSERT_NE(record->store(), nullptr);
  const struct {
    zv::records::Operation op;
    zv::records::Outcome outcome;
    std::vector<std::string> log;
  } rows[] = {
      {zv::records::Operation::Firmware, zv::records::Outcome::Success, {"解析完成，开始下载...", "程序下载成功"}},
      {zv::records::Operation::Firmware, zv::records::Outcome::NoReply, {}},
      {zv::records::Operation::Connect, zv::records::Outcome::PortLost, {"串口打开失败", "串口被其他程序占用"}},
  };
  for (int n = 0; n < 3; ++n) {
    zv::records::RowData r;
    r.id = zv::records::NewRecordId();
    r.startedMs = 1765800000000 + n * 1000;
    r.endedMs = r.startedMs + 500;
    r.station = "station-1";
    r.port = "COM5";
    r.operation = rows[n].op;
    r.outcome = rows[n].outcome;
    r.log = rows[n].log;
    if (r.operation == zv::records::Operation::Firmware) {
      r.fileName = "固件200k.hex";
      r.framesSent = 2048;
      r.framesAcked = 1000;
    }
    r.model = "ZV4001";
    r.serial = "0931-12345" + std::to_string(n);
    ASSERT_TRUE(record->store()->Add(r, &error)) << error;
  }

  zv::win::Win32Shell shell;
  auto images = zv::MakeImageLoader();
  zv::LinkSetup link;
  link.factory = zvtest::ScriptedPeer::Factory(std::make_shared<zvtest::ScriptedPeer>());
  CProductionDlg dlg(shell, *images, link);
  dlg.SetRecord(record.get());

  int shown = -1, filtered = -1;
  std::vector<std::string> newest, middle, oldest;
  std::string status, filteredSerial;
  const std::vector<std::string> menu = OpenFromTheLogsMenu(dlg, shell, [&](zv::win::RecordsWindow* view) {
    if (!view) return;
    const HWND list = view->List();
    shown = Rows(list);
    for (int c = 1; c < 9; ++c) {
      newest.push_back(Cell(list, 0, c));
      middle.push_back(Cell(list, 1, c));
      oldest.push_back(Cell(list, 2, c));
    }
    status = TextOf(view->Status());
    ::SetWindowTextW(view->SerialFilter(), L"123451");  // a part of the number is enough
    Settle(view);
    filtered = Rows(list);
    filteredSerial = Cell(list, 0, 6);
  });

  // No log line picked: nothing to copy.
  EXPECT_EQ(menu, (std::vector<std::string>{"复制\tCtrl+C (grayed)", "全选\tCtrl+A", "", "工位模式…", "生产记录…"}));
  ASSERT_EQ(shown, 3) << "the records view did not open from the menu";
  EXPECT_EQ(newest, (std::vector<std::string>{"station-1", "COM5", "连接", "串口被其他程序占用", "ZV4001",
                                              "0931-123452", "", ""}));
  EXPECT_EQ(middle, (std::vector<std::string>{"station-1", "COM5", "程序下载", "无应答", "ZV4001", "0931-123451",
                                              "固件200k.hex", "2048/1000"}));
  EXPECT_EQ(oldest[3], "程序下载成功");
  EXPECT_EQ(status, "显示 3 条");
  EXPECT_EQ(filtered, 1);
  EXPECT_EQ(filteredSerial, "0931-123451");
}

TEST(Win32Window, RecordsViewSaysWhenThereIsNoRecord) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  zv::win::Win32Shell shell;
  auto images = zv::MakeImageLoader();
  zv::LinkSetup link;
  link.factory = zvtest::ScriptedPeer::Factory(std::make_shared<zvtest::ScriptedPeer>());
  CProductionDlg dlg(shell, *images, link);  // no record: nothing could be opened
  std::string status;
  int rows = -1;
  OpenFromTheLogsMenu(dlg, shell, [&](zv::win::RecordsWindow* view) {
    if (!view) return;
    status = TextOf(view->Status());
    rows = Rows(view->List());
  });
  EXPECT_EQ(status, "生产记录无法打开");
  EXPECT_EQ(rows, 0);
}

// "工位模式…", the row above it, opens the station window beside the
// main window, owned by it.
TEST(Win32Window, StationWindowOpensFromTheLogsMenu) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  zv::win::Win32Shell shell;
  auto images = zv::MakeImageLoader();
  zv::LinkSetup link;
  link.factory = zvtest::ScriptedPeer::Factory(std::make_shared<zvtest::ScriptedPeer>());
  CProductionDlg dlg(shell, *images, link);
  auto station = [] { return ::FindWindowW(nullptr, L"ZV40测试工具 - 工位模式"); };
  HWND owner = nullptr, main = nullptr;
  PickFromTheLogsMenu(
      dlg, shell, 2, [&](zv::win::MainDialog&) { return station() != nullptr; },
      [&](zv::win::MainDialog&) {
        main = shell.Window();
        if (HWND w = station()) owner = ::GetWindow(w, GW_OWNER);
      });
  EXPECT_NE(main, nullptr);
  EXPECT_EQ(owner, main) << "the station window did not open from the menu, or not beside the main window";
  EXPECT_EQ(station(), nullptr) << "the station window outlived the main window";
}

// The view's filters, order, colours, history, CSV and report over a small
// record of known units (support/RecordsViewFixture.h), the window driven
// by the messages its controls send.
class RecordsViewWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
    zv::records::RecordStore::Options o;
    o.databasePath = folder_.File("records.sqlite");
    std::string error;
    store_ = zv::records::RecordStore::Open(o, &error);
    ASSERT_TRUE(store_) << error;
    const zvtest::ViewFixture f = zvtest::MakeViewFixture();
    for (const auto& run : f.runs) ASSERT_TRUE(store_->PutRun(run, &error)) << error;
    for (const auto& row : f.rows) ASSERT_TRUE(store_->Add(row, &error)) << error;
    zv::win::RecordsWindow::Hooks hooks;
    hooks.saveAs = [this] { return folder_.File("shown.csv"); };
    hooks.openInBrowser = [this](const std::string& path) {
      opened_.push_back(path);
      return true;
    };
    hooks.reportFolder = folder_.File("reports");
    hooks.beforeRead = [this](const std::atomic<bool>& cancel) {
      std::unique_lock lock(gateMu_);
      ++reads_;
      gateCv_.notify_all();
      while (held_ && !cancel) gateCv_.wait_for(lock, std::chrono::milliseconds(5));
      ++left_;
      gateCv_.notify_all();
    };
    window_ = std::make_unique<zv::win::RecordsWindow>(store_.get(), nullptr, hooks);
    window_->Show(nullptr);
    ASSERT_NE(window_->Hwnd(), nullptr);
    Settle(window_.get());
  }
  // Reads wait in the hook while held: a record or a server that is slow.
  void Hold(bool held) {
    std::lock_guard lock(gateMu_);
    held_ = held;
    gateCv_.notify_all();
  }
  // Until `n` reads have reached the hook.
  bool ReadsReached(int n) {
    std::unique_lock lock(gateMu_);
    return gateCv_.wait_for(lock, std::chrono::seconds(5), [&] { return reads_ >= n; });
  }
  int Reads() {
    std::lock_guard lock(gateMu_);
    return reads_;
  }
  void TearDown() override {
    window_.reset();
    store_.reset();
  }

  // The end times of the rows, top to bottom: each row of the fixture ends at its own.
  std::vector<std::string> Ends() const {
    Settle(window_.get());
    std::vector<std::string> ends;
    for (int i = 0; i < Rows(window_->List()); ++i) ends.push_back(Cell(window_->List(), i, 0));
    return ends;
  }
  // The colour the list draws a row's text in, asked as the list asks its window.
  COLORREF DrawnColour(int row) const {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = window_->List();
    draw.nmcd.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(window_->List()));
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    draw.clrText = RGB(1, 2, 3);  // the list's own, left alone for a row that passed
    ::SendMessageW(window_->Hwnd(), WM_NOTIFY, draw.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&draw));
    return draw.clrText;
  }
  void ClickHeader(int column) const {
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(window_->List(), LVM_GETHEADER, 0, 0));
    RECT r{};
    ::SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ::SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(header, WM_LBUTTONUP, 0, at);
  }
  void DoubleClick(int row) const {
    RECT r{};
    r.left = LVIR_LABEL;
    ::SendMessageW(window_->List(), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    ::SendMessageW(window_->List(), WM_LBUTTONDBLCLK, MK_LBUTTON,
                   MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  static void Type(HWND field, const wchar_t* text) { ::SetWindowTextW(field, text); }
  static void Click(HWND button) { ::SendMessageW(button, BM_CLICK, 0, 0); }

  TempFolder folder_;
  std::unique_ptr<zv::records::RecordStore> store_;
  std::unique_ptr<zv::win::RecordsWindow> window_;
  std::vector<std::string> opened_;
  std::mutex gateMu_;
  std::condition_variable gateCv_;
  bool held_ = false;
  int reads_ = 0, left_ = 0;  // reads that reached the hook, and that left it
};

constexpr const char* kR1 = "2027-01-03 10:00:40";
constexpr const char* kR2 = "2027-01-04 08:59:01";
constexpr const char* kR3 = "2027-01-04 09:00:12";
constexpr const char* kR4 = "2027-01-04 09:30:45";
constexpr const char* kR5 = "2027-01-04 10:00:08";
constexpr const char* kR6 = "2027-01-05 08:00:02";
constexpr const char* kR7 = "2027-01-06 00:01:00";
constexpr COLORREF kFailureRed = RGB(0xc6, 0x28, 0x28);

TEST_F(RecordsViewWindow, FiltersNarrowTheListAndFailedRowsAreDrawnInTheFailureColour) {
  EXPECT_EQ(Ends(), (std::vector<std::string>{kR7, kR6, kR5, kR4, kR3, kR2, kR1}));
  EXPECT_EQ(TextOf(window_->Status()), "显示 7 条");
  Type(window_->FromFilter(), L"2027-01-04");
  Type(window_->ToFilter(), L"2027-01-04");
  EXPECT_EQ(Ends(), (std::vector<std::string>{kR5, kR4, kR3, kR2}));
  EXPECT_EQ(DrawnColour(0), kFailureRed);   // r5, its port lost
  EXPECT_EQ(DrawnColour(1), RGB(1, 2, 3));  // r4 passed
  Click(window_->FailedFilter());
  EXPECT_EQ(Ends(), (std::vector<std::string>{kR5, kR3}));
  EXPECT_EQ(DrawnColour(1), kFailureRed);
  Type(window_->StationFilter(), L"st-1");
  EXPECT_EQ(Ends(), (std::vector<std::string>{kR3}));

  Click(window_->FailedFilter());
  Type(window_->StationFilter(), L"");
  Type(window_->ModelFilter(), L"ZV4001");
  Type(window_->SerialFilter(), L"0000002");
  Type(window_->PortFilter(), L"/dev/ttyUSB1");
  EXPECT_EQ(Ends(), (std::vector<std::string>{kR4}));

  Type(window_->PortFilter(), L"");
  Type(window_->FromFilter(), L"2027-01-32");
  Settle(window_.get());
  EXPECT_EQ(Rows(window_->List()), 0);
  EXPECT_EQ(TextOf(window_->Status()), "日期格式错误（应为 YYYY-MM-DD）: 2027-01-32");
}

TEST_F(RecordsViewWindow, AHeaderClickSortsItsColumnAndASecondTurnsIt) {
  ClickHeader(8);  // frames, as numbers
  std::vector<std::string> frames;
  for (int i = 0; i < Rows(window_->List()); ++i) frames.push_back(Cell(window_->List(), i, 8));
  EXPECT_EQ(frames, (std::vector<std::string>{"", "", "5/2", "20/10", "100/100", "300/300", "1000/1000"}));
  ClickHeader(8);
  EXPECT_EQ(Cell(window_->List(), 0, 8), "1000/1000");
  ClickHeader(0);  // the end time, newest first
  EXPECT_EQ(Ends(), (std::vector<std::string>{kR7, kR6, kR5, kR4, kR3, kR2, kR1}));
  ClickHeader(0);
  EXPECT_EQ(Ends(), (std::vector<std::string>{kR1, kR2, kR3, kR4, kR5, kR6, kR7}));
}

// A tree item's text and its colour role.
std::pair<std::string, zv::station::Tone> ItemOf(HWND tree, HTREEITEM item) {
  wchar_t text[512] = {};
  TVITEMW t{};
  t.mask = TVIF_TEXT | TVIF_PARAM;
  t.hItem = item;
  t.pszText = text;
  t.cchTextMax = 512;
  ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&t));
  return {zv::win::Narrow(text), static_cast<zv::station::Tone>(t.lParam)};
}

HTREEITEM Next(HWND tree, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

TEST_F(RecordsViewWindow, ADoubleClickShowsTheUnitsRunsAndTheirSteps) {
  Type(window_->PortFilter(), L"/dev/ttyUSB1");
  Type(window_->SerialFilter(), L"09310000002");
  ASSERT_EQ(Ends(), std::vector<std::string>{kR4});
  DoubleClick(0);
  Settle(window_.get());
  const HWND tree = window_->HistoryTree();
  ASSERT_NE(tree, nullptr) << "no history opened";
  EXPECT_EQ(TextOf(window_->History()), "单元履历 - 09310000002");
  std::vector<std::pair<std::string, zv::station::Tone>> runs;
  std::vector<std::vector<std::pair<std::string, zv::station::Tone>>> steps;
  for (HTREEITEM run = Next(tree, nullptr, TVGN_ROOT); run; run = Next(tree, run, TVGN_NEXT)) {
    runs.push_back(ItemOf(tree, run));
    steps.emplace_back();
    for (HTREEITEM step = Next(tree, run, TVGN_CHILD); step; step = Next(tree, step, TVGN_NEXT))
      steps.back().push_back(ItemOf(tree, step));
  }
  using zv::station::Tone;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].first, "2027-01-04 08:59:00  st-1  /dev/ttyUSB0  操作员 op  ZV4001  09310000002  无应答");
  EXPECT_EQ(runs[0].second, Tone::Failed);
  ASSERT_EQ(steps[0].size(), 2u);
  EXPECT_EQ(steps[0][0].first, std::string(kR2) + "  st-1  /dev/ttyUSB0  连接  ok  ZV4001  09310000002");
  EXPECT_EQ(steps[0][0].second, Tone::Plain);
  EXPECT_EQ(steps[0][1].second, Tone::Failed);
  EXPECT_EQ(runs[1].second, Tone::Plain);
  ASSERT_EQ(steps[1].size(), 1u);
  EXPECT_EQ(steps[1][0].first,
            std::string(kR4) + "  st-1  /dev/ttyUSB1  程序下载  ok  ZV4001  09310000002  ZV40_v2.hex  1000/1000");
}

TEST_F(RecordsViewWindow, ExportWritesTheRowsShownAndReportOpensThePeriodsPage) {
  Type(window_->FromFilter(), L"2027-01-05");
  Settle(window_.get());
  ClickHeader(8);  // r6 (no frames) before r7
  Click(window_->ExportButton());
  std::ifstream csv(folder_.File("shown.csv"), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 30), "\xEF\xBB\xBFid,started_utc,ended_utc,st");
  EXPECT_EQ(lines[1].substr(0, 38), "\"018f0000-0000-7000-8000-000000000006\"");
  EXPECT_EQ(lines[2].substr(0, 38), "\"018f0000-0000-7000-8000-000000000007\"");
  EXPECT_EQ(TextOf(window_->Status()), "显示 2 条  已导出 2 条: " + folder_.File("shown.csv"));

  Click(window_->ReportButton());
  Settle(window_.get());
  const std::string page = folder_.File("reports") + "\\zvtool-report-2027-01-05-end.html";
  ASSERT_EQ(opened_, std::vector<std::string>{page});
  std::ifstream in(page, std::ios::binary);
  const std::string html(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(html.find("统计期间: 2027-01-05 ~ 2027-01-05"), std::string::npos);
  EXPECT_EQ(TextOf(window_->Status()), "显示 2 条  报表已生成: " + page);
}

// A read held up leaves the window answering: a timer fires, a second
// 刷新 and a typed filter are taken; the rows shown stay until the newest
// request's arrive, the older one's dropped.
TEST_F(RecordsViewWindow, AHeldUpReadLeavesTheWindowAnsweringAndTheNewestRequestWins) {
  Hold(true);
  const int before = Reads();
  Click(window_->RefreshButton());
  ASSERT_TRUE(ReadsReached(before + 1));
  EXPECT_EQ(TextOf(window_->Status()), "正在读取生产记录…");
  bool ticked = false;
  static bool* t_ticked = nullptr;
  t_ticked = &ticked;
  const UINT_PTR timer = ::SetTimer(window_->Hwnd(), 0, 1, [](HWND, UINT, UINT_PTR, DWORD) { *t_ticked = true; });
  for (int i = 0; i < 500 && !ticked; ++i) {
    Pump();
    ::Sleep(2);
  }
  ::KillTimer(window_->Hwnd(), timer);
  EXPECT_TRUE(ticked) << "the window did not answer while the read ran";
  Click(window_->RefreshButton());
  Type(window_->StationFilter(), L"st-2");
  Pump();
  EXPECT_TRUE(window_->Busy());
  EXPECT_EQ(Rows(window_->List()), 7);  // the rows read before stay meanwhile
  Hold(false);
  EXPECT_EQ(Ends(), (std::vector<std::string>{kR7, kR6, kR5}));
  EXPECT_EQ(TextOf(window_->Status()), "显示 3 条");
  // The second 刷新, superseded before it began, read nothing.
  EXPECT_EQ(Reads(), before + 2);
}

// Closing while a read is held up: the read is told to give up (the hook
// lets go though still held), the view goes without waiting, and the
// window opens again to a fresh read. (Wine takes its own time over
// destroying a window: the close itself is not what is timed.)
TEST_F(RecordsViewWindow, ClosingDuringAReadCutsItShort) {
  Hold(true);
  const int before = Reads();
  Click(window_->RefreshButton());
  ASSERT_TRUE(ReadsReached(before + 1));
  ::SendMessageW(window_->Hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(window_->Hwnd(), nullptr);
  {
    std::unique_lock lock(gateMu_);
    EXPECT_TRUE(gateCv_.wait_for(lock, std::chrono::seconds(2), [&] { return left_ > before; }))
        << "the read was not told to give up";
  }
  window_->Show(nullptr);
  Hold(false);
  EXPECT_EQ(Ends(), (std::vector<std::string>{kR7, kR6, kR5, kR4, kR3, kR2, kR1}));
  // The window and its view go mid-read, the read still held: the view
  // does not wait for it to be let go.
  Hold(true);
  Click(window_->RefreshButton());
  ASSERT_TRUE(ReadsReached(before + 3));
  window_.reset();
  EXPECT_TRUE(held_);
}

}  // namespace
