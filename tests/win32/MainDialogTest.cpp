// The Win32 window's own watch, on the real dialog: an adapter pulled
// while the line is idle, and a console's Ctrl+C. Needs a display (Wine
// draws on X; scripts/test-windows gives it one).
// The program's headers come before <windows.h> (gtest includes it).
#include "ui/win32/Win32FrontEnd.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/ConsoleControl.h"
#include "platform/win32/WinText.h"
#include "production/ImageLoader.h"
#include "records/Record.h"
#include "support/ScriptedPeer.h"
#include "support/Win32Drawn.h"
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
// What the settings found opens the window's log, for an operator who
// never sees standard error.
TEST(Win32Window, TheLogSaysAUserSettingTheMachinesOverrides) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  zv::FrontEndOptions options;
  zv::records::SettingsNote note;
  note.kind = zv::records::SettingsNote::Kind::UserValueIgnored;
  note.key = "records";
  note.place = "C:\\Users\\li\\AppData\\Roaming\\zvtool\\zvtool.conf";
  note.other = "HKLM\\SOFTWARE\\zvtool";
  options.settingsNotes = {note};
  zvtest::Win32MainWindow t(options);
  std::vector<std::string> log;
  zvtest::StepTimer steps([&] {
    if (!t.shell.Window()) return false;
    log = t.dlg.Window().Items(zv::res::IDC_LOG);
    t.dlg.CloseNow();
    return true;
  });
  ASSERT_NE(t.window.Run(), -1);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(),
            "设置 records= 在 C:\\Users\\li\\AppData\\Roaming\\zvtool\\zvtool.conf 中不用：HKLM\\SOFTWARE\\zvtool "
            "已为本机所有用户设定");
}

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

// A record of its own in a folder of its own, gone with the object.
struct TempRecord {
  explicit TempRecord(const std::string& name)
      : dir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::GetCurrentProcessId()))) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    record = zv::records::Record::Open({(dir / "records.sqlite").string(), "", "", "station-1"}, &error);
  }
  ~TempRecord() {
    record.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::filesystem::path dir;
  std::string error;
  std::unique_ptr<zv::records::Record> record;
};

// Keys as the keyboard's driver and the dialog make them: a character's
// WM_CHAR, Enter's key going down and up; queued for the window's own loop.
void PostChars(HWND to, const std::string& chars) {
  for (char c : chars) {
    if (c >= 'A' && c <= 'Z') ::PostMessageW(to, WM_KEYDOWN, VK_SHIFT, 1);  // as a scanner types capitals
    ::PostMessageW(to, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
  }
}
void PostEnter(HWND to) {
  ::PostMessageW(to, WM_KEYDOWN, VK_RETURN, 1);
  ::PostMessageW(to, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u));
}

std::vector<std::string> SerialWrites(const zvtest::ScriptedPeer& peer) {
  std::vector<std::string> writes;
  for (const std::string& t : peer.Texts())
    if (t.rfind("WRITEINFO ", 0) == 0) writes.push_back(t.substr(0, 28));
  return writes;
}

std::string TextOf(HWND w) {
  wchar_t text[256] = {};
  ::GetWindowTextW(w, text, 256);
  return zv::win::Narrow(text);
}

// The system's message box over `owner` (a question the window asks), if
// one is open.
HWND BoxOver(HWND owner) {
  struct Find {
    HWND owner;
    HWND box;
  } find{owner, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        auto& f = *reinterpret_cast<Find*>(p);
        wchar_t cls[16] = {};
        ::GetClassNameW(w, cls, 16);
        if (w == f.owner || std::wstring(cls) != L"#32770" || ::GetWindow(w, GW_OWNER) != f.owner ||
            !::IsWindowVisible(w))
          return TRUE;
        f.box = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.box;
}
// The box's question (its text control) and its title.
std::string BoxText(HWND box) { return TextOf(::GetDlgItem(box, 0xFFFF)); }

std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// A barcode scanner's keys, a burst and Enter, write exactly the number
// scanned wherever the focus is (here in the console line, which gets none
// of it), capitals typed with Shift included; a person's keys still reach
// the focused control; a badge scanned into the operator's field is the
// name the record's runs take, the next badge replacing it.
TEST(Win32Window, AScanWritesTheNumberScannedAndABadgeNamesTheOperator) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  TempRecord record("zv-win32-scan");
  ASSERT_EQ(record.error, "");
  zv::FrontEndOptions options;
  options.service = true;
  zvtest::Win32MainWindow t(options);
  t.dlg.SetRecord(record.record.get());
  CProductionDlg& dlg = t.dlg;
  zv::win::MainDialog& window = t.window;
  Clock::time_point now = Clock::now();  // the reader's clock, moved by the steps
  window.SetClock([&now] { return now; });

  enum { kStart, kFirst, kSecond, kTyping, kTyped, kBadge, kBadgeAgain, kDone } stage = kStart;
  std::string console, middle, unit, operatorAfterFirst, operatorAfterSecond;
  int ticks = 0;
  const Clock::time_point giveUp = Clock::now() + 30s;
  zvtest::StepTimer steps([&] {
    if (Clock::now() > giveUp) {
      dlg.CloseNow();
      return true;
    }
    HWND w = t.shell.Window();
    if (!w) return false;
    HWND consoleLine = ::GetDlgItem(w, zv::res::IDC_CONSOLE);
    switch (stage) {
      case kStart:
        EXPECT_TRUE(t.PickPort());
        stage = kFirst;
        EXPECT_TRUE(dlg.Window().UserClick(zv::res::IDC_CONNECT));
        EXPECT_TRUE(dlg.Window().UserClick(1008));  // ZV2002, code 0931
        ::SetFocus(consoleLine);
        PostChars(consoleLine, "1234001");
        PostEnter(consoleLine);
        return false;
      case kFirst:
        // Written, and the wait for its answer over: keys typed during a
        // wait are dropped, as the window's other input then is.
        if (t.shell.Blocking() || Count(dlg.Window().Items(zv::res::IDC_LOG), "序列号焼写成功") < 1) return false;
        console = TextOf(consoleLine);
        stage = kSecond;
        // The next unit, the focus wherever the write left it.
        PostChars(::GetFocus() ? ::GetFocus() : consoleLine, "AB12002");
        PostEnter(::GetFocus() ? ::GetFocus() : consoleLine);
        return false;
      case kSecond:
        if (t.shell.Blocking() || Count(dlg.Window().Items(zv::res::IDC_LOG), "序列号焼写成功") < 2) return false;
        middle = TextOf(::GetDlgItem(w, zv::res::IDC_SERIAL_MIDDLE));
        unit = TextOf(::GetDlgItem(w, zv::res::IDC_SERIAL_UNIT));
        ::SetFocus(consoleLine);
        PostChars(consoleLine, "O");
        stage = kTyping;
        ticks = 0;
        return false;
      case kTyping:
        // A person's keys, 150 ms apart.
        now += 150ms;
        if (++ticks == 1) PostChars(consoleLine, "N");
        if (ticks < 3) return false;
        stage = kTyped;
        return false;
      case kTyped:
        if (TextOf(consoleLine) != "ON" && ++ticks < 100) return false;
        console += "|" + TextOf(consoleLine);
        ::SetFocus(window.OperatorEdit());
        PostChars(window.OperatorEdit(), "E1234567");
        PostEnter(window.OperatorEdit());
        stage = kBadge;
        ticks = 0;
        return false;
      case kBadge:
        if (record.record->Operator() != "E1234567" && ++ticks < 100) return false;
        operatorAfterFirst = record.record->Operator();
        PostChars(window.OperatorEdit(), "E7654321");
        PostEnter(window.OperatorEdit());
        stage = kBadgeAgain;
        ticks = 0;
        return false;
      case kBadgeAgain:
        if (record.record->Operator() != "E7654321" && ++ticks < 100) return false;
        operatorAfterSecond = record.record->Operator() + "|" + TextOf(window.OperatorEdit());
        stage = kDone;
        dlg.CloseNow();
        return true;
      default: return false;
    }
  });
  ASSERT_NE(window.Run(), -1);
  t.dlg.SetRecord(nullptr);
  EXPECT_EQ(stage, kDone);
  EXPECT_EQ(SerialWrites(*t.peer),
            (std::vector<std::string>{"WRITEINFO ZV2002 09311234001", "WRITEINFO ZV2002 0931AB12002"}));
  EXPECT_EQ(console, "|ON") << "the scans reached the console line, or the person's keys did not";
  EXPECT_EQ(middle, "AB12");
  EXPECT_EQ(unit, "002");
  EXPECT_EQ(operatorAfterFirst, "E1234567");
  EXPECT_EQ(operatorAfterSecond, "E7654321|E7654321");
  EXPECT_EQ(Count(dlg.Window().Items(zv::res::IDC_LOG), "序列号焼写成功"), 2u);
}

// A number the record holds for another unit: the window asks before it
// writes it again, 取消 writes nothing, 确定 writes it as the unit's rework.
TEST(Win32Window, ANumberAlreadyRecordedIsWrittenAgainOnlyAsConfirmedRework) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  TempRecord record("zv-win32-rework");
  ASSERT_EQ(record.error, "");
  zv::FrontEndOptions options;
  options.service = true;
  zvtest::Win32MainWindow t(options);
  t.dlg.SetRecord(record.record.get());
  CProductionDlg& dlg = t.dlg;
  zv::win::MainDialog& window = t.window;

  enum { kStart, kWritten, kAsked, kRefused, kAskedAgain, kReworked, kDone } stage = kStart;
  std::vector<std::string> questions;
  std::vector<std::size_t> writes;  // after each answer
  std::size_t logMark = 0;
  std::vector<std::string> afterNo;
  const Clock::time_point giveUp = Clock::now() + 30s;
  auto write = [&] {
    dlg.Window().SetText(zv::res::IDC_SERIAL_MIDDLE, "1234");
    dlg.Window().SetText(zv::res::IDC_SERIAL_UNIT, "567");
    // As the button is clicked, from the window's own loop.
    ::PostMessageW(t.shell.Window(), WM_COMMAND, MAKEWPARAM(zv::res::IDC_WRITE_SERIAL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(t.shell.Window(), zv::res::IDC_WRITE_SERIAL)));
  };
  zvtest::StepTimer steps([&] {
    if (Clock::now() > giveUp) {
      if (HWND box = BoxOver(t.shell.Window())) ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
      dlg.CloseNow();
      return true;
    }
    HWND w = t.shell.Window();
    if (!w) return false;
    const std::vector<std::string> log = dlg.Window().Items(zv::res::IDC_LOG);
    switch (stage) {
      case kStart:
        EXPECT_TRUE(t.PickPort());
        stage = kWritten;
        EXPECT_TRUE(dlg.Window().UserClick(zv::res::IDC_CONNECT));
        EXPECT_TRUE(dlg.Window().UserClick(1008));
        write();
        return false;
      case kWritten:
        if (t.shell.Blocking() || Count(log, "序列号焼写成功") < 1) return false;
        // Another unit on the port: a run of its own.
        stage = kAsked;
        EXPECT_TRUE(dlg.Window().UserClick(zv::res::IDC_CONNECT));
        EXPECT_TRUE(dlg.Window().UserClick(zv::res::IDC_CONNECT));
        logMark = log.size();
        write();
        return false;
      case kAsked:
      case kAskedAgain: {
        HWND box = BoxOver(w);
        if (!box) return false;
        questions.push_back(BoxText(box));
        const bool yes = stage == kAskedAgain;
        stage = yes ? kReworked : kRefused;
        ::PostMessageW(box, WM_COMMAND, yes ? IDOK : IDCANCEL, 0);
        return false;
      }
      case kRefused:
        if (t.shell.Blocking() || BoxOver(w) || !dlg.Window().Enabled(zv::res::IDC_CONNECT)) return false;
        writes.push_back(SerialWrites(*t.peer).size());
        afterNo.assign(log.begin() + static_cast<std::ptrdiff_t>(std::min(logMark, log.size())), log.end());
        stage = kAskedAgain;
        write();
        return false;
      case kReworked:
        if (t.shell.Blocking() || Count(log, "序列号焼写成功") < 2) return false;
        writes.push_back(SerialWrites(*t.peer).size());
        stage = kDone;
        dlg.CloseNow();
        return true;
      default: return false;
    }
  });
  ASSERT_NE(window.Run(), -1);
  t.dlg.SetRecord(nullptr);
  EXPECT_EQ(stage, kDone);
  ASSERT_EQ(questions.size(), 2u);
  for (const std::string& q : questions) {
    EXPECT_EQ(q.rfind("序列号09311234567已于", 0), 0u) << q;
    EXPECT_NE(q.find("确定作为返修，重新写入该序列号吗？"), std::string::npos) << q;
  }
  EXPECT_EQ(writes, (std::vector<std::size_t>{1, 2})) << "取消 wrote the number, or 确定 did not";
  EXPECT_EQ(Count(afterNo, "序列号焼写成功"), 0u);
  const std::vector<std::string> log = dlg.Window().Items(zv::res::IDC_LOG);
  EXPECT_EQ(Count(log, "返修：重新写入该序列号"), 1u);
  EXPECT_EQ(Count(log, "序列号焼写成功"), 2u);
}

// A test plan's prompt is the system's box over the window with the
// question and its answers; 是 passes the step, 否 fails it, and the plan's
// verdict is the operator's.
TEST(Win32Window, APlansPromptAsksInABoxAndTheAnswerIsThePlansVerdict) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  const std::filesystem::path plan =
      std::filesystem::temp_directory_path() / ("zv-win32-plan-" + std::to_string(::GetCurrentProcessId()) + ".yaml");
  std::ofstream(plan) << "name: lamp check\nsteps:\n  - mode: INDEPEND\n  - prompt: CH1 lamp lit?\n";
  zv::FrontEndOptions options;
  options.service = true;
  zvtest::Win32MainWindow t(options);
  CProductionDlg& dlg = t.dlg;
  zv::win::MainDialog& window = t.window;

  struct Run {
    int answer;
    std::string question, title, verdict;
  };
  std::vector<Run> runs{{IDYES, "", "", ""}, {IDNO, "", "", ""}};
  std::size_t run = 0;
  enum { kStart, kStartRun, kAsking, kAnswered, kDone } stage = kStart;
  std::size_t logMark = 0;
  const Clock::time_point giveUp = Clock::now() + 30s;
  zvtest::StepTimer steps([&] {
    if (Clock::now() > giveUp) {
      if (HWND box = BoxOver(t.shell.Window())) ::PostMessageW(box, WM_COMMAND, IDNO, 0);
      dlg.CloseNow();
      return true;
    }
    HWND w = t.shell.Window();
    if (!w) return false;
    const std::vector<std::string> log = dlg.Window().Items(zv::res::IDC_LOG);
    switch (stage) {
      case kStart:
        EXPECT_TRUE(t.PickPort());
        stage = kStartRun;
        EXPECT_TRUE(dlg.Window().UserClick(zv::res::IDC_CONNECT));
        return false;
      case kStartRun:
        if (!dlg.CanRunTestPlan()) return false;
        logMark = log.size();
        stage = kAsking;
        dlg.RunTestPlan(plan.string());
        return false;
      case kAsking: {
        HWND box = BoxOver(w);
        if (!box) return false;
        runs[run].question = BoxText(box);
        runs[run].title = TextOf(box);
        stage = kAnswered;
        ::PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(runs[run].answer), 0);
        return false;
      }
      case kAnswered:
        if (dlg.TestRunning() || !dlg.CanRunTestPlan()) return false;
        runs[run].verdict = log.empty() ? "" : log.back();
        if (++run < runs.size()) {
          stage = kStartRun;
          return false;
        }
        stage = kDone;
        dlg.CloseNow();
        return true;
      default: return false;
    }
  });
  ASSERT_NE(window.Run(), -1);
  std::filesystem::remove(plan);
  EXPECT_EQ(stage, kDone);
  for (const Run& r : runs) {
    EXPECT_EQ(r.question, "CH1 lamp lit?\n（是 = 通过，否 = 不通过）");
    EXPECT_EQ(r.title, "操作员确认");
  }
  EXPECT_EQ(runs[0].verdict, "功能测试通过");
  EXPECT_EQ(runs[1].verdict, "功能测试未通过：CH1 lamp lit?");
}

// The service view draws the picture its model holds beside the picture's
// path, each colour as RGB565 keeps it, and nothing once it has none.
TEST(Win32Window, TheServiceViewDrawsThePictureBesideItsPath) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  zv::FrontEndOptions options;
  options.service = true;
  zvtest::Win32MainWindow t(options);
  CProductionDlg& dlg = t.dlg;
  zv::win::Win32Shell& shell = t.shell;
  zv::win::MainDialog& window = t.window;

  RECT picture{}, path{};
  bool shown = false;
  COLORREF drawn = CLR_INVALID, cleared = CLR_INVALID;
  int across = 0, down = 0;  // the picture's pixels along the middle row and column
  zvtest::StepTimer steps([&] {
    HWND w = shell.Window();
    if (!w) return false;
    HWND box = ::GetDlgItem(w, zv::res::IDC_IMAGE_PREVIEW);
    shown = box && ::IsWindowVisible(box);
    ::GetWindowRect(box, &picture);
    ::GetWindowRect(::GetDlgItem(w, zv::res::IDC_IMAGE_PATH), &path);
    // (255, 143, 23) as the transfer sends it: 0xFC62, low byte first.
    auto screen = std::make_shared<std::vector<std::uint8_t>>(192000);
    for (std::size_t i = 0; i < screen->size(); i += 2) (*screen)[i] = 0x62, (*screen)[i + 1] = 0xFC;
    dlg.Window().SetImage(zv::res::IDC_IMAGE_PREVIEW, screen);
    RECT inside{};
    ::GetClientRect(box, &inside);
    const zvtest::Drawn pixels(box);
    drawn = pixels.At(inside.right / 2, inside.bottom / 2);
    for (int x = 0; x < inside.right; ++x) across += pixels.At(x, inside.bottom / 2) == drawn;
    for (int y = 0; y < inside.bottom; ++y) down += pixels.At(inside.right / 2, y) == drawn;
    dlg.Window().SetImage(zv::res::IDC_IMAGE_PREVIEW, nullptr);
    cleared = zvtest::Drawn(box).At(inside.right / 2, inside.bottom / 2);
    dlg.CloseNow();
    return true;
  });
  ASSERT_NE(window.Run(), -1);
  EXPECT_TRUE(shown);
  // Beside the path, on its line.
  EXPECT_GT(picture.left, path.right);
  EXPECT_LT(picture.top, path.bottom);
  EXPECT_GT(picture.bottom, path.top);
  EXPECT_EQ(drawn, RGB(0xF8, 0x8C, 0x10));
  // In the screen's shape (400 x 240), as large as the control allows.
  EXPECT_NEAR(across * 3, down * 5, 8) << across << " x " << down;
  EXPECT_EQ(cleared, ::GetSysColor(COLOR_BTNFACE));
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
