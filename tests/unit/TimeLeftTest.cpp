// The time left of a transfer, as the station (bytes since its start) and
// the windows (the percentage since they first saw it) reckon it.
#include <gtest/gtest.h>

#include "job/ProgressGate.h"
#include "job/TimeLeft.h"

using zv::job::TimeLeft;
using namespace std::chrono_literals;

TEST(TimeLeft, TheTimeSoFarScaledToWhatIsLeft) {
  // The time is passed in as an argument, so the checks use made-up moments counted from the
  // clock's epoch and need no sleeping.
  const TimeLeft::Clock::time_point t0{};
  TimeLeft left;
  EXPECT_FALSE(left.Seconds(t0 + 1s, 10, 100)) << "not started";
  left.Start(t0);
  EXPECT_FALSE(left.Seconds(t0 + 1s, 0, 6200)) << "nothing sent yet";
  // 1550 bytes took 10 s and 4650 are left, three times as many: 10 * 4650 / 1550 = 30.
  EXPECT_EQ(left.Seconds(t0 + 10s, 1550, 6200), 30);
  EXPECT_EQ(left.Seconds(t0 + 10s, 6000, 6200), 0) << "0.33 s rounds down";
  EXPECT_EQ(left.Seconds(t0 + 10s, 4000, 6200), 6) << "5.5 s rounds up";
  EXPECT_EQ(left.Seconds(t0 + 12s, 6200, 6200), 0);
}

TEST(TimeLeft, AWindowReckonsFromThePercentageItFirstSaw) {
  const TimeLeft::Clock::time_point t0{};
  TimeLeft left;
  EXPECT_FALSE(left.FromPercent(true, 10, t0)) << "first seen";
  EXPECT_FALSE(left.FromPercent(true, 10, t0 + 2s)) << "no figure since";
  // Ten points in the 4 s since 10% was first seen, 80 to go: 4 * 80 / 10 = 32.
  EXPECT_EQ(left.FromPercent(true, 20, t0 + 4s), 32);
  // A percentage that falls makes this call the new starting point, so the next figure is 1 s * 94
  // / 2 = 47.
  EXPECT_FALSE(left.FromPercent(true, 4, t0 + 40s)) << "a new transfer starts again";
  EXPECT_EQ(left.FromPercent(true, 6, t0 + 41s), 47);
  EXPECT_FALSE(left.FromPercent(false, 50, t0 + 42s)) << "none when no transfer runs";
  EXPECT_FALSE(left.FromPercent(true, 50, t0 + 43s)) << "and seen afresh after";
}

TEST(ProgressGate, WholePercentsAndWithAnIntervalAtLeastThatOften) {
  using zv::job::ProgressGate;
  const ProgressGate::Clock::time_point t0{};
  ProgressGate window, station(std::chrono::seconds(1));
  for (ProgressGate* g : {&window, &station}) {
    EXPECT_EQ(g->Pass(0, 1000, t0), 0) << "the first figure";
    EXPECT_FALSE(g->Pass(9, 1000, t0 + 100ms)) << "still 0%";
    EXPECT_EQ(g->Pass(10, 1000, t0 + 200ms), 1);
  }
  EXPECT_FALSE(window.Pass(11, 1000, t0 + 5s)) << "the window waits for the next percent";
  // Still 1%, but exactly one second after the figure passed at 200 ms, so the interval's bound is
  // inclusive.
  EXPECT_EQ(station.Pass(11, 1000, t0 + 1200ms), 1) << "the station passes it after a second";
  EXPECT_FALSE(station.Pass(12, 1000, t0 + 1300ms));
  window.Reset();
  // 1% was passed before; without the reset it would be held back as a repeat.
  EXPECT_EQ(window.Pass(11, 1000, t0 + 6s), 1) << "a new transfer's first figure";
}
