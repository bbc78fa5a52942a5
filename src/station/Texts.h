// The station's texts: the log lines of each step's outcome, from the table
// the window and the command line log from, and the words of the slot
// states.
#pragma once

#include <string>
#include <vector>

#include "session/Session.h"
#include "texts/OutcomeText.h"

namespace zv::station {

// The line a transfer begins with, once its data are ready.
const char* TransferStartLine(TransferKind kind);

enum class SlotState { Idle, Connecting, Upgrading, Picture, WritingSerial, Done, Failed, Cancelled };
const char* StateText(SlotState state);

inline constexpr const char* kPortLostLine = text::kPortLost;
inline constexpr const char* kSerialFormatLine = text::kSerialFormat;

}  // namespace zv::station
