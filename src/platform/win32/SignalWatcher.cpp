// Windows has no termination signals; a console's Ctrl+C, Ctrl+Break and
// close, and a log-off or shutdown, come to a control handler on a thread
// of their own. They are turned into the same event, numbered as the
// signals they stand for (SIGINT 2, SIGTERM 15, SIGHUP 1). There is no
// descriptor to watch: Fd() is -1, and Wait() serves the loops.
//
// For a close, a log-off or a shutdown, Windows ends the process as soon as
// the handler returns: returning at once would cut a transfer with no
// ":STOP", and leave the instrument in its download mode. The handler waits
// instead until the watcher goes, which the program makes the last thing
// it does after the window or the script has stopped and joined its work.
#include "platform/SignalWatcher.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/win32/ConsoleControl.h"

namespace zv {
namespace {

std::atomic<int> g_signal{0};
std::atomic<HANDLE> g_event{nullptr};
// Set when the watcher goes. Never closed: a handler may still be waiting
// on it, and it is one handle per watcher.
std::atomic<HANDLE> g_cleanedUp{nullptr};

BOOL WINAPI OnConsoleControl(DWORD type) { return win::HandleConsoleControl(type, win::kCloseGrace); }

DWORD Milliseconds(std::chrono::milliseconds t) {
  return t.count() < 0 ? 0 : static_cast<DWORD>(std::min<long long>(t.count(), INFINITE - 1));
}

}  // namespace

namespace win {

BOOL HandleConsoleControl(DWORD type, std::chrono::milliseconds grace) {
  int sig = 0;
  bool ending = false;  // the process ends when this returns
  switch (type) {
    case CTRL_C_EVENT: sig = 2; break;
    case CTRL_BREAK_EVENT: sig = 1; break;
    case CTRL_CLOSE_EVENT:
      sig = 1;
      ending = true;
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      sig = 15;
      ending = true;
      break;
    default: return FALSE;
  }
  int none = 0;
  g_signal.compare_exchange_strong(none, sig);
  if (HANDLE e = g_event.load()) ::SetEvent(e);
  if (ending) {
    if (HANDLE done = g_cleanedUp.load()) ::WaitForSingleObject(done, Milliseconds(grace));
  }
  return TRUE;
}

}  // namespace win

SignalWatcher::SignalWatcher() {
  HANDLE e = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!e) return;  // the console keeps its default: the program still ends
  g_signal = 0;
  g_event = e;
  g_cleanedUp = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

SignalWatcher::~SignalWatcher() {
  // A handler waiting for the clean-up is let go first: the system calls
  // the handlers under the lock that removing one takes, so removing ours
  // first would wait out the whole grace with the work already done.
  if (HANDLE done = g_cleanedUp.exchange(nullptr)) ::SetEvent(done);
  ::SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
  if (HANDLE e = g_event.exchange(nullptr)) ::CloseHandle(e);
}

int SignalWatcher::Take() {
  if (HANDLE e = g_event.load()) ::ResetEvent(e);
  return g_signal.exchange(0);
}

void SignalWatcher::Wake() {
  // The event without a signal: Take() then says 0.
  if (HANDLE e = g_event.load()) ::SetEvent(e);
}

int SignalWatcher::Wait(std::chrono::milliseconds timeout) {
  HANDLE e = g_event.load();
  if (!e) return 0;
  return ::WaitForSingleObject(e, Milliseconds(timeout)) == WAIT_OBJECT_0 ? Take() : 0;
}

}  // namespace zv
