// The station's texts: the log lines of each step's outcome, from the table
// the window and the command line log from, and the slot states and
// failures of the station's own table (texts/StationText.h), mapped from
// the station's and the job's types.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/Job.h"
#include "session/Session.h"
#include "texts/OutcomeText.h"
#include "texts/StationText.h"
#include "texts/WindowText.h"

namespace zv::station {

// The line a transfer begins with, once its data are ready.
const char* TransferStartLine(TransferKind kind);

enum class SlotState { Idle, Connecting, Upgrading, Picture, WritingSerial, Testing, Done, Failed, Cancelled };
const char* StateText(SlotState state);

// The table's words under the names the station's code uses.
inline constexpr const char* kRetryAction = text::station::kRetryAction;
inline constexpr const char* kNextUnitAction = text::station::kNextUnitAction;
using text::station::CountersLine;
using text::station::PassedLeftAloneLine;
using text::station::SeriesShortLine;

// The station window's title, and its question when it closes while units run.
inline constexpr const char* kStationTitle = text::station::kTitle;
inline constexpr const char* kCloseQuestion = text::kCloseDuringTransfer;
inline constexpr const auto& kSlotColumns = text::station::kSlotColumns;
inline constexpr const char* kAbsentMark = text::station::kAbsentMark;
inline constexpr const char* kCancelAction = text::station::kCancelAction;
inline constexpr const char* kRemoveAction = text::station::kRemoveAction;
inline constexpr const char* kAddAllAction = text::station::kAddAllAction;
inline constexpr const char* kMoveUpAction = text::station::kMoveUpAction;
inline constexpr const char* kMoveDownAction = text::station::kMoveDownAction;

// Why a unit failed, in the operator's words: the step and what happened
// ("程序下载失败：仪器无应答", "序列号已写入其他仪器", the failing measurement).
std::string FailureCause(const job::Result& r, const plan::TestPlan* test);
inline constexpr const char* kRetryNoPort = text::station::kRetryNoPort;

inline constexpr const char* kPortLostLine = text::kPortLost;
inline constexpr const char* kSerialFormatLine = text::kSerialFormat;

}  // namespace zv::station
