// What one slot's row of the station window shows: its cells' texts, the
// colours and weight of its state, and which of the per-slot commands it
// offers. Kept apart from the window, whose list view draws it.
#pragma once

#include "station/Station.h"
// clang-format off
#include <windows.h>
// clang-format on

#include <array>
#include <optional>
#include <string>

namespace zv::win {

struct StationRow {
  // 串口, 型号 / 序列号, 进度, 剩余时间, 状态, 最新日志
  std::array<std::string, 6> texts;
  std::optional<COLORREF> portColour;  // unset: the list's own
  COLORREF stateColour = 0;
  bool stateBold = false;
  bool canCancel = false, canRetry = false, canRemove = false;
  // What the slot's start reads ("重试", "下一台"); null when it offers none.
  const char* start = nullptr;
};

StationRow RowOf(const station::Slot& slot);

}  // namespace zv::win
