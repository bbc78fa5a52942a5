// The user's folders for this tool's settings and data: by the XDG base
// directory rules on Linux, the application-data folders on Windows.
#pragma once

#include <string>

namespace zv {

// $XDG_CONFIG_HOME/zvtool, else $HOME/.config/zvtool;
// %APPDATA%\zvtool on Windows.
std::string ConfigFolder();
// $XDG_DATA_HOME/zvtool, else $HOME/.local/share/zvtool;
// %LOCALAPPDATA%\zvtool on Windows.
std::string DataFolder();

}  // namespace zv
