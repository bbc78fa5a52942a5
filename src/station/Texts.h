// The station's texts: the log lines each step's outcome gives (the lines
// the main window writes for the same outcome) and the words of the slot
// states.
#pragma once

#include <string>
#include <vector>

#include "station/Unit.h"

namespace zv::station {

enum class Step { Connect, Upgrade, Picture, Serial };

// The lines of a step's end, in order. Empty for a successful step that
// the window does not log.
std::vector<std::string> OutcomeLines(Step step, Outcome outcome);
// The line a transfer step begins with.
const char* StepStartLine(Step step);

enum class SlotState { Idle, Connecting, Upgrading, Picture, WritingSerial, Done, Failed, Cancelled };
const char* StateText(SlotState state);

inline constexpr const char* kPortLostLine = "串口连接已断开";
inline constexpr const char* kSerialFormatLine = "序列号格式错误，请重新检查序列号";

}  // namespace zv::station
