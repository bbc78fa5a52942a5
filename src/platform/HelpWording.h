// The parts of the command line's help that are told in the system's own
// terms (the names of its ports, the place of the settings file, how the
// latency timer is written, what interrupts a run): the help text takes
// these over its own rows.
#pragma once

#include <span>
#include <string_view>

namespace zv {

struct HelpWording {
  std::string_view option;     // the option's long name
  std::string_view valueName;  // what its value is called in the help
  std::string_view help;       // empty: the option is not offered here
};

// An exit code's meaning as the system's user knows it.
struct StatusWording {
  int code;
  std::string_view meaning;
};

std::span<const HelpWording> PlatformHelpWording();
std::span<const StatusWording> PlatformStatusWording();

}  // namespace zv
