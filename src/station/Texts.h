// The station's texts: the log lines of each step's outcome, from the table
// the window and the command line log from, and the words of the slot
// states.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/Job.h"
#include "session/Session.h"
#include "texts/OutcomeText.h"
#include "texts/WindowText.h"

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
// "全部开始" numbered `started` units and left `left` unstarted: the series
// reached unit 999.
std::string SeriesShortLine(std::size_t started, std::size_t left);
// "全部开始" left `n` slots alone whose units passed.
std::string PassedLeftAloneLine(std::size_t n);

// The station window's title, and its question when it closes while units run.
inline constexpr const char* kStationTitle = "ZV40测试工具 - 工位模式";
inline constexpr const char* kCloseQuestion = text::kCloseDuringTransfer;
// The slot table's columns, as both windows head them.
inline constexpr const char* kSlotColumns[] = {"串口", "型号 / 序列号", "进度", "剩余时间", "状态", "最新日志"};
// A slot's port that is not there now.
inline constexpr const char* kAbsentMark = "（未接入）";
// The per-slot commands besides its start.
inline constexpr const char* kCancelAction = "取消";
inline constexpr const char* kRemoveAction = "删除";
inline constexpr const char* kAddAllAction = "添加全部";
inline constexpr const char* kMoveUpAction = "上移";
inline constexpr const char* kMoveDownAction = "下移";

// Why a unit failed, in the operator's words: the step and what happened
// ("程序下载失败：仪器无应答", "序列号已写入其他仪器", the failing measurement).
std::string FailureCause(const job::Result& r, const plan::TestPlan* test);
// 重试 on a slot whose port is not there.
inline constexpr const char* kRetryNoPort = "该工位的串口未接入，无法重试";

inline constexpr const char* kPortLostLine = text::kPortLost;
inline constexpr const char* kSerialFormatLine = text::kSerialFormat;

}  // namespace zv::station
