/*
 * Supplies the Windows text for the command's help and exit statuses from two constant tables.
 * Each accessor hands out a span over its table, which lives as long as the program, so a caller
 * may keep the span and need not copy it.
 */
#include "platform/HelpWording.h"

namespace zv {
namespace {

// The fields are the option, a placeholder for its value and the text. The placeholder is empty
// for an option without one, as with "all".
constexpr HelpWording kWindowsWording[] = {
    {"port", "COMn",
     "a COM port to use (COM3); repeat it for several instruments (the window: preselected in the "
     "list; records: that port's rows)"},
    {"all", "", "the COM ports of USB serial adapters"},
    {"records", "URL",
     "the line's production record (postgresql://...); else records= of the settings below (the MSI's "
     "RECORDS_URL, then %ProgramData%\\zvtool\\zvtool.conf, then %APPDATA%\\zvtool\\zvtool.conf). Every "
     "user of this PC shares its own record, %ProgramData%\\zvtool\\records.sqlite, with a daily log beside it"},
    {"set-latency", "MS",
     "ports: write the latency timer (1..255 ms) of each --port, else of every FTDI USB adapter: the LatencyTimer "
     "value in the adapter's registry key, so it needs a prompt run as administrator, and takes effect once the "
     "adapter is unplugged and plugged in again"},
};

// A console program is stopped by its console's keys, by its console
// closing, and by the user's session ending.
constexpr StatusWording kWindowsStatusWording[] = {
    {8,
     "Ctrl+C or Ctrl+Break, the console window closed, or a log-off or shut-down stopped the run, or its output "
     "could not be written"},
};

}  // namespace

// The span takes its length from the array, so an added row needs no count changed.
std::span<const HelpWording> PlatformHelpWording() { return kWindowsWording; }
std::span<const StatusWording> PlatformStatusWording() { return kWindowsStatusWording; }

}  // namespace zv
