// The command-line options whose help is told in the system's own terms
// (the names of its ports, the place of the settings file): the help text
// takes these over its own rows.
#pragma once

#include <span>
#include <string_view>

namespace zv {

struct HelpWording {
  std::string_view option;     // the option's long name
  std::string_view valueName;  // what its value is called in the help
  std::string_view help;       // empty: the option is not offered here
};

std::span<const HelpWording> PlatformHelpWording();

}  // namespace zv
