#include "platform/HelpWording.h"

namespace zv {

// The command line's own rows are Linux's.
std::span<const HelpWording> PlatformHelpWording() { return {}; }
std::span<const StatusWording> PlatformStatusWording() { return {}; }

}  // namespace zv
