// The user's folders for this tool's settings and data, by the XDG base
// directory rules on every platform (Wine and a plain Windows account give
// the same answer as long as they set HOME).
#pragma once

#include <string>

namespace zv {

// $XDG_CONFIG_HOME/zvtool, else $HOME/.config/zvtool.
std::string ConfigFolder();
// $XDG_DATA_HOME/zvtool, else $HOME/.local/share/zvtool.
std::string DataFolder();

}  // namespace zv
