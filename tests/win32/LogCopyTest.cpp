// The main window's log: lines picked with Ctrl+A or by hand are copied
// with Ctrl+C onto the clipboard, in the log's order. Needs a display.
// The program's headers come before <windows.h> (gtest includes it).
#include "ui/win32/Win32FrontEnd.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/win32/WinText.h"
#include "production/ImageLoader.h"
#include "support/ScriptedPeer.h"
#include "support/Win32MainWindow.h"
#include "support/Win32Steps.h"

namespace {

std::string Clipboard() {
  std::string text;
  if (!::OpenClipboard(nullptr)) return "(no clipboard)";
  if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(::GlobalLock(h))) {
      text = zv::win::Narrow(p);
      ::GlobalUnlock(h);
    }
  }
  ::CloseClipboard();
  return text;
}

void EmptyClipboard() {
  if (!::OpenClipboard(nullptr)) return;
  ::EmptyClipboard();
  ::CloseClipboard();
}

// A key with Ctrl held, as the list box's thread sees it.
void CtrlKey(HWND w, WPARAM key) {
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  ::SetKeyboardState(keys);
  ::SendMessageW(w, WM_KEYDOWN, key, 0);
  keys[VK_CONTROL] = 0;
  ::SetKeyboardState(keys);
}

TEST(Win32Window, LogLinesAreCopiedWithCtrlC) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the window";
  zvtest::Win32MainWindow t;
  CProductionDlg& dlg = t.dlg;
  zv::win::Win32Shell& shell = t.shell;
  zv::win::MainDialog& window = t.window;

  std::string all, picked;
  zvtest::StepTimer steps([&] {
    if (!shell.Window()) return false;
    for (const char* line : {"串口打开成功", "固件200k.hex", "程序下载成功"}) dlg.AddLog(line);
    const HWND log = ::GetDlgItem(shell.Window(), zv::res::IDC_LOG);
    EmptyClipboard();
    CtrlKey(log, 'A');
    CtrlKey(log, 'C');
    all = Clipboard();
    // Picked by hand: the first and the last line.
    EmptyClipboard();
    ::SendMessageW(log, LB_SETSEL, FALSE, -1);
    ::SendMessageW(log, LB_SETSEL, TRUE, 2);
    ::SendMessageW(log, LB_SETSEL, TRUE, 0);
    CtrlKey(log, 'C');
    picked = Clipboard();
    dlg.CloseNow();
    return true;
  });
  ASSERT_NE(window.Run(), -1);

  EXPECT_EQ(all, "串口打开成功\r\n固件200k.hex\r\n程序下载成功");
  EXPECT_EQ(picked, "串口打开成功\r\n程序下载成功");
}

}  // namespace
