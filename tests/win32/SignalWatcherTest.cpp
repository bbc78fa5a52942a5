// The console events as the Windows watcher turns them into signals, and
// the hold on a closing console until the program has cleaned up. The
// handler is called directly: the tests have no console to close.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/SignalWatcher.h"
#include "platform/win32/ConsoleControl.h"

namespace {

using namespace std::chrono_literals;

TEST(SignalWatcher, ConsoleEventsArriveAsSignals) {
  struct Case {
    DWORD type;
    int signal;
  };
  const Case cases[] = {{CTRL_C_EVENT, 2}, {CTRL_BREAK_EVENT, 1}};
  for (const Case& c : cases) {
    zv::SignalWatcher watcher;
    // Interrupts return at once: the program goes on and closes by itself.
    EXPECT_TRUE(zv::win::HandleConsoleControl(c.type, 60s));
    EXPECT_EQ(watcher.Wait(0ms), c.signal) << c.type;
    EXPECT_EQ(watcher.Take(), 0);
  }
}

// A close, a log-off or a shutdown: the process ends when the handler
// returns, so the handler returns only once the watcher has gone.
TEST(SignalWatcher, EndingEventsHoldTheProcessUntilTheWatcherGoes) {
  struct Case {
    DWORD type;
    int signal;
  };
  const Case cases[] = {{CTRL_CLOSE_EVENT, 1}, {CTRL_LOGOFF_EVENT, 15}, {CTRL_SHUTDOWN_EVENT, 15}};
  for (const Case& c : cases) {
    std::optional<zv::SignalWatcher> watcher(std::in_place);
    std::atomic<bool> returned{false};
    std::thread handler([&] {
      EXPECT_TRUE(zv::win::HandleConsoleControl(c.type, 60s));
      returned = true;
    });
    EXPECT_EQ(watcher->Wait(30s), c.signal) << c.type;
    // The program is stopping its transfer now; the process must not end.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned) << c.type;
    watcher.reset();
    handler.join();
    EXPECT_TRUE(returned);
  }
}

TEST(SignalWatcher, TheHoldIsBounded) {
  zv::SignalWatcher watcher;
  // A program stuck in its clean-up still lets Windows end it in time.
  EXPECT_TRUE(zv::win::HandleConsoleControl(CTRL_CLOSE_EVENT, 10ms));
  EXPECT_EQ(watcher.Take(), 1);
}

}  // namespace
