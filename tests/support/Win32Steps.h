// A Win32 window test's steps run on the window's own thread, from a thread
// timer that the window's modal loop serves: one step a tick (20 ms) until a
// step says it is done. The timer lives as long as this object.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

namespace zvtest {

class StepTimer {
 public:
  explicit StepTimer(std::function<bool()> step) {
    Step() = std::move(step);
    timer_ = ::SetTimer(nullptr, 0, 20, &Tick);
  }
  ~StepTimer() {
    ::KillTimer(nullptr, timer_);
    Step() = nullptr;
  }
  StepTimer(const StepTimer&) = delete;
  StepTimer& operator=(const StepTimer&) = delete;

 private:
  static std::function<bool()>& Step() {
    static std::function<bool()> step;
    return step;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (Step() && Step()()) Step() = nullptr;
  }
  UINT_PTR timer_ = 0;
};

}  // namespace zvtest
