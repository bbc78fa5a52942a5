// The window front end of the tool: Qt Widgets, or the Win32 dialogs on
// Windows. The build links exactly one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/SignalWatcher.h"
#include "records/Settings.h"
#include "session/Session.h"

namespace zv {
namespace records {
class Record;
}

struct FrontEndOptions {
  bool service = false;  // show the controls the templates create hidden
  std::string port;      // preselected in the port list when it is there
  bool station = false;  // the station window instead of the main window
  LinkSetup link;        // the window's session: port factory, time-outs, wire trace, warnings
  // A station slot's session: as `link`, its trace lines naming the slot's
  // port. Unset: the system's ports, no trace.
  std::function<LinkSetup(const std::string& port)> stationLink;
  // When set, a termination signal closes the window as its close box does,
  // without asking, and the exit code is 128 + the signal's number.
  SignalWatcher* stopSignals = nullptr;
  // The production record the window's operations add to; may be null.
  records::Record* record = nullptr;
  // What reading the settings found (a user's value the machine's
  // overrides, a password kept badly): a line each in the window's log at
  // start, for an operator who never sees standard error.
  std::vector<records::SettingsNote> settingsNotes;
};

// Called first, before anything is printed. On Windows the tool is a window
// program with no console of its own: started from a console with its
// output not redirected, it prints there (scripted mode), in UTF-8.
void PrepareConsole();

// Runs the main window until it closes; returns the process exit code.
int RunFrontEnd(int& argc, char** argv, const FrontEndOptions& options);

// A setting that stops the tool before its window opens (`line`, already
// said on standard error), in a box that waits for the operator: started
// from a shortcut, nobody sees standard error. Nothing without a display.
void ShowStartError(int& argc, char** argv, const std::string& line);

}  // namespace zv
