// The colours of the station window's rows, one for each role of the
// station's rows (station/SlotRow.h), which the window's list view draws.
#pragma once

#include "station/SlotRow.h"
// clang-format off
#include <windows.h>
// clang-format on

#include <optional>

namespace zv::win {

// Unset: the list's own.
std::optional<COLORREF> ColourOf(station::Tone tone);

// The ink of the counters' line, a link: the system's hot-tracking colour
// `hot`, unless it barely stands off the window's face `face` (a theme may
// keep it a pale grey, which reads as a disabled control), then the blue
// links have by default.
COLORREF LinkInk(COLORREF hot, COLORREF face);

}  // namespace zv::win
