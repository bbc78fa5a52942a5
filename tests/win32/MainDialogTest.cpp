// The Win32 window's own watch, on the real dialog: an adapter pulled
// while the line is idle, and a console's Ctrl+C. Needs a display (Wine
// draws on X; scripts/test-windows gives it one).
// The program's headers come before <windows.h> (gtest includes it).
#include "ui/win32/Win32FrontEnd.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/ConsoleControl.h"
#include "production/ImageLoader.h"
#include "support/ScriptedPeer.h"
#include "support/Win32MainWindow.h"
#include "support/Win32Steps.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool Logged(CProductionDlg& dlg, const std::string& line) {
  for (const std::string& l : dlg.Window().Items(zv::res::IDC_LOG))
    if (l == line) return true;
  return false;
}

TEST(Win32Window, IdleUnplugIsNoticedAndCtrlCClosesTheWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  auto peer = std::make_shared<zvtest::ScriptedPeer>();
  zv::SignalWatcher signals;
  zv::FrontEndOptions options;
  options.stopSignals = &signals;
  zvtest::Win32MainWindow t(options, peer);
  CProductionDlg& dlg = t.dlg;
  zv::win::Win32Shell& shell = t.shell;
  zv::win::MainDialog& window = t.window;

  enum { kConnect, kUnplug, kNoticed, kClosing } stage = kConnect;
  const Clock::time_point giveUp = Clock::now() + 20s;
  zvtest::StepTimer steps([&] {
    if (Clock::now() > giveUp) {
      dlg.CloseNow();  // the watch failed; the checks below say how
      return true;
    }
    switch (stage) {
      case kConnect:
        if (!shell.Window()) return false;
        EXPECT_TRUE(t.PickPort());
        EXPECT_TRUE(dlg.Window().UserClick(zv::res::IDC_CONNECT));
        stage = kUnplug;
        return false;
      case kUnplug:
        if (!Logged(dlg, "串口打开成功")) return false;
        peer->Unplug();
        stage = kNoticed;
        return false;
      case kNoticed:
        if (!Logged(dlg, "串口连接已断开")) return false;
        // As the console's control thread does on Ctrl+C.
        zv::win::HandleConsoleControl(CTRL_C_EVENT, 0ms);
        stage = kClosing;
        return false;
      default: return false;  // the window's tick closes it
    }
  });
  ASSERT_NE(window.Run(), -1);

  std::string log;
  for (const std::string& l : dlg.Window().Items(zv::res::IDC_LOG)) log += l + "\n";
  ASSERT_EQ(stage, kClosing) << "the unplug was not noticed; the log:\n" << log;
  EXPECT_EQ(dlg.State().Value(), STATE_DISCONNECTED);
  EXPECT_EQ(dlg.Window().Text(zv::res::IDC_CONNECT), "连接");
  EXPECT_TRUE(dlg.Window().Enabled(zv::res::IDC_CONNECT));
  EXPECT_EQ(window.Signalled(), 2) << "the window did not close on Ctrl+C";
}

// The service view's mode pages look as the operator can use them: greyed
// with the tab control until a connect, as the Qt window shows them.
TEST(Win32Window, ThePagesLookOutOfReachUntilAConnect) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  zv::FrontEndOptions options;
  options.service = true;
  zvtest::Win32MainWindow t(options);
  CProductionDlg& dlg = t.dlg;
  zv::win::Win32Shell& shell = t.shell;
  zv::win::MainDialog& window = t.window;

  std::vector<bool> looks;  // the Independent page's mode button: before, connected, after
  auto modeButton = [&] {
    HWND tab = ::GetDlgItem(shell.Window(), zv::res::IDC_TAB);
    for (HWND page = ::FindWindowExW(tab, nullptr, nullptr, nullptr); page;
         page = ::FindWindowExW(tab, page, nullptr, nullptr))
      if (HWND b = ::GetDlgItem(page, 1030)) return b;
    return HWND{};
  };
  bool ran = false;  // a wait on the line serves this timer again meanwhile
  zvtest::StepTimer steps([&] {
    if (!shell.Window() || ran) return false;
    ran = true;
    HWND button = modeButton();
    EXPECT_NE(button, nullptr);
    looks.push_back(button && ::IsWindowEnabled(button));
    EXPECT_TRUE(t.PickPort());
    EXPECT_TRUE(dlg.Window().UserClick(zv::res::IDC_CONNECT));
    looks.push_back(button && ::IsWindowEnabled(button));
    EXPECT_TRUE(dlg.Window().UserClick(zv::res::IDC_CONNECT));  // disconnects
    looks.push_back(button && ::IsWindowEnabled(button));
    dlg.CloseNow();
    return true;
  });
  ASSERT_NE(window.Run(), -1);
  EXPECT_EQ(looks, (std::vector<bool>{false, true, false}));
}

// Ctrl+C does not wait out a silent instrument: the handshake's wait (here
// a minute) is cut short and the window closes.
TEST(Win32Window, CtrlCDuringAWaitCutsItShortAndCloses) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  auto peer = std::make_shared<zvtest::ScriptedPeer>();
  peer->Hold();
  zv::SignalWatcher signals;
  zv::FrontEndOptions options;
  options.stopSignals = &signals;
  zv::LinkTimeouts timeouts;
  timeouts.reply = 60s;
  zvtest::Win32MainWindow t(options, peer, timeouts);
  CProductionDlg& dlg = t.dlg;
  zv::win::Win32Shell& shell = t.shell;
  zv::win::MainDialog& window = t.window;

  enum { kConnect, kWaiting, kSignalled } stage = kConnect;
  Clock::time_point signalledAt{};
  const Clock::time_point giveUp = Clock::now() + 20s;
  zvtest::StepTimer steps([&] {
    if (Clock::now() > giveUp) {
      dlg.CloseNow();
      return true;
    }
    switch (stage) {
      case kConnect:
        if (!shell.Window()) return false;
        EXPECT_TRUE(t.PickPort());
        stage = kWaiting;  // before the click: the wait serves this timer again
        dlg.Window().UserClick(zv::res::IDC_CONNECT);
        return false;
      case kWaiting:
        if (!shell.Blocking()) return false;
        signalledAt = Clock::now();
        zv::win::HandleConsoleControl(CTRL_C_EVENT, 0ms);
        stage = kSignalled;
        return false;
      default: return false;  // the window's tick closes it
    }
  });
  ASSERT_NE(window.Run(), -1);
  peer->Release();
  ASSERT_EQ(stage, kSignalled) << "the wait never served the test's timer";
  EXPECT_LT(Clock::now() - signalledAt, 10s) << "Ctrl+C waited for the handshake's time-out";
  EXPECT_EQ(window.Signalled(), 2);
}

// The window as on Linux: the menu "工具" with the tools and the about box,
// the first focus in the port list, the progress bar's percentage. (The
// records view's icon is the exe's resource, which this test has not.)
TEST(Win32Window, HasTheToolsMenuStartsInThePortListAndShowsThePercentage) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  zvtest::Win32MainWindow t;
  CProductionDlg& dlg = t.dlg;
  zv::win::Win32Shell& shell = t.shell;
  zv::win::MainDialog& window = t.window;

  std::vector<std::wstring> bar, tools;
  bool portFocused = false;
  std::wstring percent;
  int stage = 0;
  const Clock::time_point giveUp = Clock::now() + 20s;
  zvtest::StepTimer steps([&] {
    if (Clock::now() > giveUp) {
      dlg.CloseNow();
      return true;
    }
    HWND w = shell.Window();
    if (!w) return false;
    HWND progress = ::GetDlgItem(w, zv::res::IDC_PROGRESS);
    wchar_t text[128] = {};
    if (stage == 0) {
      HWND port = ::GetDlgItem(w, zv::res::IDC_PORT);
      portFocused = ::GetFocus() == port || ::IsChild(port, ::GetFocus());
      HMENU menu = ::GetMenu(w);
      for (int i = 0; menu && i < ::GetMenuItemCount(menu); ++i) {
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        bar.push_back(text);
      }
      HMENU sub = menu ? ::GetSubMenu(menu, 0) : nullptr;
      for (int i = 0; sub && i < ::GetMenuItemCount(sub); ++i) {
        text[0] = 0;
        ::GetMenuStringW(sub, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        tools.push_back(text);
      }
      dlg.Window().SetPos(zv::res::IDC_PROGRESS, 40);
      // "生产记录…" from the menu bar.
      if (sub) ::SendMessageW(w, WM_COMMAND, ::GetMenuItemID(sub, 1), 0);
      stage = 1;
      return false;
    }
    ::GetWindowTextW(progress, text, 128);
    if (std::wstring(text) != L"40%" || !window.RecordsShown()) return false;
    percent = text;
    dlg.CloseNow();
    return true;
  });
  ASSERT_NE(window.Run(), -1);
  EXPECT_EQ(bar, (std::vector<std::wstring>{L"工具(&T)"}));
  EXPECT_EQ(tools, (std::vector<std::wstring>{L"工位模式…", L"生产记录…", L"", L"关于 ZV20生产工具(&A)..."}));
  EXPECT_TRUE(portFocused) << "the first focus is not in the port list";
  EXPECT_EQ(percent, L"40%");
}

TEST(ProgressText, SaysThePercentAndTheTimeLeftWhileATransferRuns) {
  using namespace std::chrono_literals;
  zv::win::ProgressText text;
  const auto t0 = zv::win::ProgressText::Clock::time_point{} + 100s;
  EXPECT_EQ(text.Update(0, false, t0), L"0%");
  EXPECT_EQ(text.Update(10, true, t0), L"10%");  // first seen: nothing to reckon from
  EXPECT_EQ(text.Update(20, true, t0 + 4s), L"20%    剩余 0:32");
  EXPECT_EQ(text.Update(55, true, t0 + 18s), L"55%    剩余 0:18");
  EXPECT_EQ(text.Update(100, false, t0 + 40s), L"100%");
  EXPECT_EQ(text.Update(3, true, t0 + 50s), L"3%");  // a new transfer starts afresh
  EXPECT_EQ(text.Update(4, true, t0 + 52s), L"4%    剩余 3:12");
}

}  // namespace
