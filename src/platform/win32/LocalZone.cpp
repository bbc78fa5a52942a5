#include "platform/LocalZone.h"

namespace zv {

// Windows names its zones ("China Standard Time") by names no tz database
// holds; the period's offset stands for the zone instead.
std::string LocalZoneName() { return {}; }

}  // namespace zv
