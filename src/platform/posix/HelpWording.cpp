#include "platform/HelpWording.h"

namespace zv {
namespace {

// The command line's own rows name ports and folders as Linux does; only
// what it leaves to the system is here.
constexpr HelpWording kPosixWording[] = {
    {"set-latency", "MS",
     "ports: write the latency timer (1..255 ms) of each --port, else of every FTDI USB adapter; Linux: needs "
     "write access to its sysfs file, Windows: an administrator, and the adapter plugged in again"},
};

constexpr StatusWording kPosixStatusWording[] = {
    {8, "Ctrl-C, SIGTERM or SIGHUP stopped the run"},
};

}  // namespace

std::span<const HelpWording> PlatformHelpWording() { return kPosixWording; }
std::span<const StatusWording> PlatformStatusWording() { return kPosixStatusWording; }

}  // namespace zv
