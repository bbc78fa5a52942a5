#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "platform/SignalWatcher.h"

namespace zvtest {
namespace {

volatile std::sig_atomic_t g_before = 0;
void Before(int sig) { g_before = sig; }

TEST(SignalWatcher, TermIntAndHupBecomeEventsAndGetTheirHandlingBack) {
  // SIGHUP's default action would end the process at the last raise; this handler survives it and
  // leaves a mark to check.
  auto previous = std::signal(SIGHUP, &Before);
  {
    zv::SignalWatcher watcher;
    ASSERT_GE(watcher.Fd(), 0);
    EXPECT_EQ(watcher.Take(), 0);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      std::raise(sig);
      EXPECT_EQ(watcher.Wait(std::chrono::milliseconds(1000)), sig);
      EXPECT_EQ(watcher.Take(), 0) << "taken once";
    }
    std::raise(SIGINT);
    std::raise(SIGTERM);
    EXPECT_EQ(watcher.Take(), SIGINT) << "the first one counts";
  }
  std::raise(SIGHUP);
  EXPECT_EQ(g_before, SIGHUP) << "the handling from before is back";
  std::signal(SIGHUP, previous);
}

// A loop whose work ended is woken without a signal, and a signal that
// comes after the wake-up is not hidden behind it.
TEST(SignalWatcher, AWakeUpEndsTheWaitAndHidesNoSignal) {
  zv::SignalWatcher watcher;
  std::thread waker([&] { watcher.Wake(); });
  EXPECT_EQ(watcher.Wait(std::chrono::hours(1)), 0);
  waker.join();
  watcher.Wake();
  std::raise(SIGTERM);
  EXPECT_EQ(watcher.Wait(std::chrono::hours(1)), SIGTERM);
  EXPECT_EQ(watcher.Take(), 0);
}

// `nohup zvtool …`: a hang-up the tool was started to ignore is not a
// close, and stays ignored after the watcher.
TEST(SignalWatcher, ASignalIgnoredFromTheStartStaysIgnored) {
  auto previous = std::signal(SIGHUP, SIG_IGN);
  {
    zv::SignalWatcher watcher;
    std::raise(SIGHUP);
    EXPECT_EQ(watcher.Take(), 0);  // raise() runs a handler before it returns
    std::raise(SIGTERM);
    EXPECT_EQ(watcher.Wait(std::chrono::milliseconds(1000)), SIGTERM) << "the others are still caught";
  }
  EXPECT_EQ(std::signal(SIGHUP, previous), SIG_IGN);
}

}  // namespace
}  // namespace zvtest
