// Waiting in a Qt test for something the event loop brings about.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace zvtest {

// Runs the event loop until done() holds; false when the deadline passed.
// The timer wakes the loop while nothing else arrives.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QTimer tick;
  tick.start(5);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace zvtest
