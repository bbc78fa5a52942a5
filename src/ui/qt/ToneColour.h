// The colours the Qt windows draw the station's tones in: the station's rows
// and the main window's bar share them.
#pragma once

#include <QColor>
#include <optional>

#include "station/SlotRow.h"

namespace zv {

// No colour: the palette's own.
inline std::optional<QColor> ColourOf(station::Tone tone) {
  switch (tone) {
    case station::Tone::Absent: return QColor(0x88, 0x88, 0x88);
    case station::Tone::Idle: return QColor(0x66, 0x66, 0x66);
    case station::Tone::Running: return QColor(0x0b, 0x57, 0xd0);
    case station::Tone::Passed: return QColor(0x1a, 0x7f, 0x37);
    case station::Tone::Failed: return QColor(0xc6, 0x28, 0x28);
    case station::Tone::Cancelled: return QColor(0x8a, 0x6d, 0x00);
    case station::Tone::Plain: break;
  }
  return std::nullopt;
}

}  // namespace zv
