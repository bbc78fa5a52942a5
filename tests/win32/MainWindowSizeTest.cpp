// The main window's size on a laptop: in both views it opens inside the
// work area of a 1366 x 768 screen above a 40-pixel taskbar with every
// control in reach, a larger window gives the log the room, and the
// smallest it can be made still shows every control and a few log lines.
// Needs a display (scripts/test-windows gives Wine one).
// The program's headers come before <windows.h> (gtest includes it).
#include "ui/win32/Win32FrontEnd.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "production/ImageLoader.h"
#include "support/ScriptedPeer.h"
#include "support/Win32MainWindow.h"
#include "support/Win32Steps.h"

namespace {

// The desktop's work area for one test: the laptop's screen less its
// taskbar; the one before comes back afterwards.
class WorkArea {
 public:
  explicit WorkArea(RECT area) {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &before_, 0);
    ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0);
  }
  ~WorkArea() { ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &before_, 0); }
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

 private:
  RECT before_{};
};

// The least outer size the window allows (its answer to WM_GETMINMAXINFO).
SIZE LeastSize(HWND dialog) {
  MINMAXINFO info{};
  ::SendMessageW(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return {info.ptMinTrackSize.x, info.ptMinTrackSize.y};
}

RECT ClientRectOf(HWND dialog, HWND control) {
  RECT r;
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The shown controls that stick out of the dialog's client area.
std::vector<int> Outside(HWND dialog) {
  RECT client;
  ::GetClientRect(dialog, &client);
  std::vector<int> out;
  for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(c)) continue;
    const RECT r = ClientRectOf(dialog, c);
    if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom) out.push_back(::GetDlgCtrlID(c));
  }
  return out;
}

int Height(const RECT& r) { return r.bottom - r.top; }
int Width(const RECT& r) { return r.right - r.left; }

TEST(Win32Window, FitsALaptopScreenAndTheLogTakesTheRoom) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  const WorkArea laptop({0, 0, 1366, 768 - 40});
  for (bool service : {false, true}) {
    SCOPED_TRACE(service ? "service view" : "main view");
    zv::FrontEndOptions options;
    options.service = service;
    zvtest::Win32MainWindow t(options);
    CProductionDlg& dlg = t.dlg;
    zv::win::Win32Shell& shell = t.shell;
    zv::win::MainDialog& window = t.window;

    zvtest::StepTimer steps([&] {
      const HWND w = shell.Window();
      if (!w) return false;
      using namespace zv::res;
      auto at = [&](int id) { return ClientRectOf(w, ::GetDlgItem(w, id)); };
      RECT outer;
      ::GetWindowRect(w, &outer);
      EXPECT_GE(outer.left, 0);
      EXPECT_GE(outer.top, 0);
      EXPECT_LE(outer.right, 1366);
      // Under Wine 宋体 is drawn with a stand-in face 1.75 pixels a unit
      // down instead of 1.5: the service view's least height is then a
      // pixel over the work area (with 宋体 it is some 90 pixels under, see
      // TemplateLayout.ServiceViewCanShrinkToALaptopScreen). The window is
      // never taller than the work area or its least height, whichever is
      // more, and never below the screen's edge.
      EXPECT_LE(outer.bottom, std::max<LONG>(728, LeastSize(w).cy)) << "the window reaches under the taskbar";
      EXPECT_LE(outer.bottom, 768);
      if (service) {
        EXPECT_EQ(Height(outer), std::max<LONG>(728, LeastSize(w).cy)) << "the service view gives up log lines to fit";
      } else {
        EXPECT_LE(outer.bottom, 728);
      }
      EXPECT_EQ(Outside(w), std::vector<int>{});
      EXPECT_LE(at(IDC_LOG).bottom, at(IDC_CLEAR).top);
      const RECT log = at(IDC_LOG), clear = at(IDC_CLEAR), cancel = at(IDCANCEL), port = at(IDC_PORT),
                 tab = at(IDC_TAB);

      // Larger: the log takes all of it, what is below it and to its right moves along.
      ::SetWindowPos(w, nullptr, 0, 0, Width(outer) + 100, Height(outer) + 30, SWP_NOMOVE | SWP_NOZORDER);
      EXPECT_EQ(Height(at(IDC_LOG)), Height(log) + 30);
      EXPECT_EQ(Width(at(IDC_LOG)), Width(log) + 100);
      EXPECT_EQ(at(IDC_CLEAR).top, clear.top + 30);
      EXPECT_EQ(at(IDC_CLEAR).left, clear.left);
      EXPECT_EQ(at(IDCANCEL).left, cancel.left + 100) << "取消 stays flush with the log's right edge";
      EXPECT_EQ(at(IDC_PORT).left, port.left);
      EXPECT_EQ(at(IDC_PORT).top, port.top);
      EXPECT_EQ(at(IDC_TAB).left, tab.left + 100) << "the column beside the log moves with it";
      EXPECT_EQ(Height(at(IDC_TAB)), Height(tab));
      EXPECT_EQ(Outside(w), std::vector<int>{});

      // As small as it goes: every control still in the window, the log
      // still above its buttons with a few lines.
      ::SetWindowPos(w, nullptr, 0, 0, 200, 200, SWP_NOMOVE | SWP_NOZORDER);
      RECT least;
      ::GetWindowRect(w, &least);
      EXPECT_EQ(Width(least), Width(outer));
      EXPECT_EQ(Height(least), LeastSize(w).cy);
      EXPECT_EQ(Outside(w), std::vector<int>{});
      EXPECT_LE(at(IDC_LOG).bottom, at(IDC_CLEAR).top);
      RECT lines{0, 0, 0, zv::win::MainDialog::kLeastLogHeight};
      ::MapDialogRect(w, &lines);
      EXPECT_GE(Height(at(IDC_LOG)), lines.bottom);
      dlg.CloseNow();
      return true;
    });
    ASSERT_NE(window.Run(), -1);
  }
}

}  // namespace
