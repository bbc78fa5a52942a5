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

// The characters of a serial number's typed part (middle field and unit
// number): printable ASCII other than the blank, 0x21 to 0x7E. A blank
// separates the fields of the frame that carries the number, and an LF,
// an ENQ or another control byte ends or breaks it, so the instrument
// would keep another number than the one recorded.
bool SerialCharsValid(std::string_view text);

// A whole serial number of `model`: its 4-character code from the model
// table, then the 4 characters of the middle field and the 3 of the unit
// number, all of them SerialCharsValid.
bool SerialNumberValid(std::string_view model, std::string_view serial);

}  // namespace zv
