// The Win32 window's wait on the instrument (Win32Shell::RunBlocking), on a
// real message queue: a message-only window stands in for the dialog, so no
// display is needed. Painting goes the way the timers go (dispatched); what
// Wine cannot show is the busy cursor over a real window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ui/win32/Win32FrontEnd.h"

namespace zv::win {
namespace {

// What reached the window procedure.
struct Seen {
  std::atomic<int> ticks{0};
  std::atomic<int> input{0};
  std::atomic<int> posted{0};
  std::vector<std::intptr_t> postedOrder;  // UI thread only
};

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* seen = reinterpret_cast<Seen*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (seen) {
    if (msg == WM_TIMER) ++seen->ticks;
    if (Win32Shell::FromWindowMessage(msg) == WM_USER + 7) {
      ++seen->posted;
      seen->postedOrder.push_back(static_cast<std::intptr_t>(wparam));
    }
    if ((msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
        (msg >= WM_NCMOUSEMOVE && msg <= WM_NCXBUTTONDBLCLK) || msg == WM_SYSCOMMAND)
      ++seen->input;
  }
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND MakeWindow(Seen& seen) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZvWaitLoopTest";
  ::RegisterClassW(&wc);
  HWND hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (hwnd) ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seen));
  return hwnd;
}

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

TEST(WaitLoop, ServesTimersDropsInputAndHoldsPostedMessagesInOrder) {
  Seen seen;
  HWND hwnd = MakeWindow(seen);
  ASSERT_TRUE(hwnd);
  Win32Shell shell;
  shell.SetWindow(hwnd);
  ASSERT_NE(::SetTimer(hwnd, 1, 5, nullptr), 0u);

  // Queued before the wait: the operator's keys and clicks (Alt+F4, the
  // close box, a wheel turn, the taskbar's close) and a message of the program.
  const UINT input[] = {WM_KEYDOWN,    WM_CHAR,          WM_SYSKEYDOWN,  WM_LBUTTONDOWN, WM_LBUTTONUP,
                        WM_MOUSEWHEEL, WM_NCLBUTTONDOWN, WM_RBUTTONDOWN, WM_SYSCOMMAND};
  for (UINT m : input) ::PostMessageW(hwnd, m, m == WM_SYSCOMMAND ? SC_CLOSE : 0, 0);
  shell.Post(WM_USER + 7, 1);

  int ticksBeforeEnd = 0, postedDuring = -1, inputDuring = -1;
  bool blockingSeen = false;
  shell.RunBlocking([&] {
    shell.Post(WM_USER + 7, 2);  // a worker's message, as the transfer posts them
    // The window's timers run while the work waits: a few ticks come
    // (bounded, never a timed assertion).
    const int start = seen.ticks;
    for (int i = 0; i < 2000 && seen.ticks < start + 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ticksBeforeEnd = seen.ticks - start;
    postedDuring = seen.posted;
    inputDuring = seen.input;
  });
  blockingSeen = shell.Blocking();
  ::KillTimer(hwnd, 1);

  EXPECT_GE(ticksBeforeEnd, 3);
  EXPECT_EQ(postedDuring, 0) << "a posted message was handled before the work returned";
  EXPECT_EQ(inputDuring, 0);
  EXPECT_FALSE(blockingSeen);

  // After the wait, the program's messages come, in their order; the
  // input never does.
  Pump();
  EXPECT_EQ(seen.postedOrder, (std::vector<std::intptr_t>{1, 2}));
  EXPECT_EQ(seen.input, 0);
  ::DestroyWindow(hwnd);
}

TEST(WaitLoop, WithoutAWindowTheWorkRunsInPlace) {
  Win32Shell shell;
  std::thread::id ranOn;
  shell.RunBlocking([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace zv::win
