#include "platform/HelpWording.h"

namespace zv {
namespace {

constexpr HelpWording kWindowsWording[] = {
    {"port", "COMn",
     "a COM port to use (COM3); repeat it for several instruments (the window: preselected in the "
     "list; records: that port's rows)"},
    {"all", "", "the COM ports of USB serial adapters"},
    {"records", "URL",
     "the line's production record (postgresql://...); else records= in "
     "%APPDATA%\\zvtool\\zvtool.conf. This PC keeps its own in "
     "%LOCALAPPDATA%\\zvtool\\records.sqlite, with a daily log beside it"},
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

std::span<const HelpWording> PlatformHelpWording() { return kWindowsWording; }
std::span<const StatusWording> PlatformStatusWording() { return kWindowsStatusWording; }

}  // namespace zv
