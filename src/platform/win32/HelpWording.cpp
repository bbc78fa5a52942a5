#include "platform/HelpWording.h"

namespace zv {
namespace {

constexpr HelpWording kWindowsWording[] = {
    {"port", "COMn", "a COM port to use (COM3); repeat it for several instruments (the window: preselected in the "
                     "list)"},
    {"all", "", "the COM ports of USB serial adapters"},
    {"records", "URL", "the line's production record (postgresql://...); else records= in "
                       "%APPDATA%\\zvtool\\zvtool.conf. This PC keeps its own in "
                       "%LOCALAPPDATA%\\zvtool\\records.sqlite, with a daily log beside it"},
};

}  // namespace

std::span<const HelpWording> PlatformHelpWording() { return kWindowsWording; }

}  // namespace zv
