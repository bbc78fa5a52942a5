// The station's texts: the log lines of each step's outcome, which are the
// lines the main window writes for the same outcome, and the words of the
// slot states.
#pragma once

#include <string>
#include <vector>

#include "session/Session.h"

namespace zv::station {

std::vector<std::string> ConnectLines(const ConnectResult& r);
// The line a transfer begins with, once its data are ready.
const char* TransferStartLine(TransferKind kind);
std::vector<std::string> TransferLines(TransferKind kind, const TransferResult& r);
std::vector<std::string> WriteInfoLines(Outcome o);

enum class SlotState { Idle, Connecting, Upgrading, Picture, WritingSerial, Done, Failed, Cancelled };
const char* StateText(SlotState state);

inline constexpr const char* kPortLostLine = "串口连接已断开";
inline constexpr const char* kSerialFormatLine = "序列号格式错误，请重新检查序列号";

}  // namespace zv::station
