// Sizes of what the two transfers carry.
#pragma once

#include <cstddef>

inline constexpr int kImageWidth = 400;  // the boot screen, RGB565
inline constexpr int kImageHeight = 240;
inline constexpr int kImageBytes = kImageWidth * kImageHeight * 2;  // 192000
inline constexpr std::size_t kFirmwareCapacity = 524288;            // 0x80000
