// The boot-screen picture beside its path, as the instrument will show it.
#pragma once

#include <QPixmap>
#include <QSize>
#include <cstdint>
#include <span>

namespace zv {

// The picture's bytes as the transfer sends them (RGB565, the whole
// screen), scaled to fit `box` with its shape kept. Null when they are not
// a whole screen.
QPixmap PictureThumbnail(std::span<const std::uint8_t> rgb565, QSize box);

// The thumbnail's box: the screen's shape, about four text lines high.
inline constexpr int kThumbnailWidth = 160;
inline constexpr int kThumbnailHeight = 96;

}  // namespace zv
