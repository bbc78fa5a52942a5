// Windows has no termination signals; a console's Ctrl+C, Ctrl+Break and
// close, and a log-off or shutdown, come to a control handler on a thread
// of their own. They are turned into the same event, numbered as the
// signals they stand for (SIGINT 2, SIGTERM 15, SIGHUP 1). There is no
// descriptor to watch: Fd() is -1, and Wait() serves the loops.
#include "platform/SignalWatcher.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace zv {
namespace {

std::atomic<int> g_signal{0};
std::atomic<HANDLE> g_event{nullptr};

BOOL WINAPI OnConsoleControl(DWORD type) {
  int sig = 0;
  switch (type) {
    case CTRL_C_EVENT: sig = 2; break;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: sig = 1; break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: sig = 15; break;
    default: return FALSE;
  }
  int none = 0;
  g_signal.compare_exchange_strong(none, sig);
  if (HANDLE e = g_event.load()) ::SetEvent(e);
  return TRUE;
}

}  // namespace

SignalWatcher::SignalWatcher() {
  HANDLE e = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!e) return;  // the console keeps its default: the program still ends
  g_event = e;
  ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

SignalWatcher::~SignalWatcher() {
  ::SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
  if (HANDLE e = g_event.exchange(nullptr)) ::CloseHandle(e);
}

int SignalWatcher::Take() {
  if (HANDLE e = g_event.load()) ::ResetEvent(e);
  return g_signal.exchange(0);
}

int SignalWatcher::Wait(std::chrono::milliseconds timeout) {
  HANDLE e = g_event.load();
  if (!e) return 0;
  DWORD ms = timeout.count() < 0 ? 0 : static_cast<DWORD>(std::min<long long>(timeout.count(), INFINITE - 1));
  return ::WaitForSingleObject(e, ms) == WAIT_OBJECT_0 ? Take() : 0;
}

}  // namespace zv
