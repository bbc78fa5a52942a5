// The station window on Windows: one row per slot (a list view) with its
// port, instrument, progress, time left, state and last log line, the
// job's inputs above it and the counters. The slots' jobs run on threads of
// their own (station::Station); this window only takes in what they post.
#pragma once

// The program's headers come before <windows.h> (see Win32FrontEnd.h).
#include "session/Session.h"
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zv {
class SignalWatcher;
namespace records {
class Record;
}
}  // namespace zv

namespace zv::win {

struct StationWindowArgs {
  // The production record each slot operation adds a row to; null: none.
  records::Record* record = nullptr;
  // A termination signal closes the window without the question (the
  // running units are stopped first); the exit code is 128 + the signal.
  SignalWatcher* stopSignals = nullptr;
  // Unset: station::DefaultStorePath() (%ProgramData%\zvtool\station.conf); "": nothing is remembered.
  std::optional<std::string> storePath;
  // The port list is read again this often, besides every device change
  // the system announces (which not every system delivers).
  int scanIntervalMs = 1000;
  // How each slot's session makes its port; empty: the system's COM ports.
  std::function<LinkSetup(const std::string& path)> link;
  // The counters' link, today's line report of this station: where the
  // page goes (empty: the system's temporary folder), how it is opened
  // (empty: the shell's "open", the system's browser) and the clock that
  // says what today is.
  std::string reportFolder;
  std::function<bool(const std::string& path)> openInBrowser;
  std::function<std::int64_t()> nowMs;
  // Shown in the job's message line when the window opens (what reading
  // the settings found), until the next message.
  std::vector<std::string> startLines;
};

// `zvtool --station`: the window alone, until it closes; the exit code.
int RunStationWindow(const StationWindowArgs& args);

// From the main window: the station window beside it, owned by it (it
// closes with it), on the caller's thread. One at a time: a second call
// brings the open one to the front.
void OpenStationWindow(HWND owner, const StationWindowArgs& args = {});

// For the main window's close: the station window beside it closes first,
// with the question its own close box asks while units run. False when the
// operator keeps it running (the main window should then stay open too);
// true when none is open.
bool CloseStationWindow();

}  // namespace zv::win
