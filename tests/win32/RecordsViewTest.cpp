// "生产记录…" in the Win32 window: the log's context menu opens the record's
// newest rows, newest first, in the Qt window's columns and words, and the
// serial-number field filters them; without a record the window says so.
// Needs a display.
// The program's headers come before <windows.h> (gtest includes it).
#include "ui/win32/Win32FrontEnd.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/WinText.h"
#include "production/ImageLoader.h"
#include "records/Journal.h"
#include "support/ScriptedPeer.h"
#include "support/Win32Steps.h"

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
  zvtest::StepTimer steps([&] {
    const HWND w = shell.Window();
    if (!w) return false;
    if (++ticks > 500 || (stage == kChosen && opened(window))) {
      ::EndMenu();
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
      dlg, shell, 1, [](zv::win::MainDialog& w) { return w.RecordsShown() != nullptr; },
      [&](zv::win::MainDialog& w) { seen(w.RecordsShown()); });
}

TEST(Win32Window, RecordsViewOpensFromTheLogsMenu) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  TempFolder folder;
  std::string error;
  auto journal = zv::records::Journal::Open({folder.File("records.sqlite"), "", "", "station-1"}, &error);
  ASSERT_EQ(error, "");
  ASSERT_NE(journal->record(), nullptr);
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
    zv::records::Record r;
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
    ASSERT_TRUE(journal->record()->Add(r, &error)) << error;
  }

  zv::win::Win32Shell shell;
  auto images = zv::MakeImageLoader();
  zv::LinkSetup link;
  link.factory = zvtest::ScriptedPeer::Factory(std::make_shared<zvtest::ScriptedPeer>());
  CProductionDlg dlg(shell, *images, link);
  dlg.SetJournal(journal.get());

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
  EXPECT_EQ(status, "显示最近 3 条");
  EXPECT_EQ(filtered, 1);
  EXPECT_EQ(filteredSerial, "0931-123451");
}

TEST(Win32Window, RecordsViewSaysWhenThereIsNoRecord) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  zv::win::Win32Shell shell;
  auto images = zv::MakeImageLoader();
  zv::LinkSetup link;
  link.factory = zvtest::ScriptedPeer::Factory(std::make_shared<zvtest::ScriptedPeer>());
  CProductionDlg dlg(shell, *images, link);  // no journal: nothing could be opened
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

}  // namespace
