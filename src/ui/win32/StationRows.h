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

}  // namespace zv::win
