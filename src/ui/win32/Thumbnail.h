// The boot-screen picture beside its path, as the instrument will show it.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <span>

namespace zv::win {

// Draws the picture's bytes as the transfer sends them (RGB565, the whole
// screen) into `box`, its shape kept, on the dialog's ground; only the
// ground when they are not a whole screen.
void DrawPicture(HDC dc, const RECT& box, std::span<const std::uint8_t> rgb565);

}  // namespace zv::win
