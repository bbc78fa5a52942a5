// The console control handler of the Windows SignalWatcher, reachable for
// tests: no console is needed to call it.
#pragma once

#include <windows.h>

#include <chrono>

namespace zv::win {

// How long a close, log-off or shutdown holds the process for the program
// to stop its transfer: Windows ends the process when the handler returns,
// and on its own after about 5 s.
inline constexpr std::chrono::milliseconds kCloseGrace{4000};

// Handles one console event as the installed handler does: the event is
// passed to the watcher; for a close, log-off or shutdown it then returns
// once the watcher has gone (the program has cleaned up) or `grace` has
// passed. TRUE when the event was handled.
BOOL HandleConsoleControl(DWORD type, std::chrono::milliseconds grace);

}  // namespace zv::win
