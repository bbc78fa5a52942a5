// This machine's local time zone by a name the tz database (and so the
// line's PostgreSQL server) knows: the zone TZ names ("Asia/Shanghai", or a
// POSIX rule such as "CST-8"), else the zone /etc/localtime points into.
// Empty where the system names its zones otherwise (Windows) or gives none:
// the caller then says the zone by its offset.
#pragma once

#include <string>

namespace zv {

std::string LocalZoneName();

}  // namespace zv
