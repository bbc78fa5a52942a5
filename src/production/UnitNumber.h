// The unit number, the last three characters of a serial number.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// The unit number after `text`: its leading integer read as the C
// library's atoi reads it (0 when there is none), plus one, remainder of
// 1000 with the sign of the dividend, 0 becoming 1, formatted "%.3d".
// A negative text stays negative ("-5" gives "-004"), which the length
// check of the write then refuses.
std::string NextUnitNumber(std::string_view text);

}  // namespace zv
