// The station's texts: the log lines of each step's outcome, from the table
// the window and the command line log from, and the words of the slot
// states.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "session/Session.h"
#include "texts/OutcomeText.h"

namespace zv::station {

// The line a transfer begins with, once its data are ready.
const char* TransferStartLine(TransferKind kind);

enum class SlotState { Idle, Connecting, Upgrading, Picture, WritingSerial, Testing, Done, Failed, Cancelled };
const char* StateText(SlotState state);

// The per-slot start, as its button reads.
inline constexpr const char* kRetryAction = "重试";
inline constexpr const char* kNextUnitAction = "下一台";

// The counters: "通过 7 台    失败 1 台    一次通过率 75.0%    平均每台 41.3 秒",
// the yield once a unit is counted, the average once one passed.
std::string CountersLine(int passed, int failed, int firstPass, double averageSeconds);
// "全部开始" left `n` slots alone whose units passed.
std::string PassedLeftAloneLine(std::size_t n);

inline constexpr const char* kPortLostLine = text::kPortLost;
inline constexpr const char* kSerialFormatLine = text::kSerialFormat;

}  // namespace zv::station
