// The activity log's words for what a session reports: one table for every
// front end, so the window and the command line say the same thing about
// the same outcome.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/LatencyTimer.h"
#include "platform/Port.h"
#include "session/ConsoleLine.h"
#include "session/Session.h"

namespace zv::text {

inline constexpr const char* kOpenFailed = "串口打开失败";
inline constexpr const char* kConnected = "串口打开成功";
inline constexpr const char* kCommandError = "命令错误";  // the handshake was answered, but not with 'R'
inline constexpr const char* kDisconnected = "仪器已断开连接";
inline constexpr const char* kNoReply = "仪器无应答，请检查连接";
inline constexpr const char* kPortLost = "串口连接已断开";
inline constexpr const char* kSerialWritten = "序列号焼写成功";
inline constexpr const char* kSerialFailed = "设置失败，请重试";
inline constexpr const char* kCannotOpenFile = "无法打开文件，请重新选择";
// A transfer that could not start (no thread for its worker).
inline constexpr const char* kDownloadFailed = "下载失败";
inline constexpr const char* kSerialFormat = "序列号格式错误，请重新检查序列号";
// A console line refused before anything is sent (CheckConsoleLine).
inline constexpr const char* kConsoleEmpty = "请先输入指令";
inline constexpr const char* kConsoleTooLong = "指令过长，最多30个字符";
inline constexpr const char* kConsoleControl = "指令含有控制字符（换行、回车等），未发送";
inline constexpr const char* kConsoleNotGbk = "指令含有GBK编码无法表示的字符，未发送";
// The series reached unit 999: the next number would repeat one burned in.
inline constexpr const char* kSerialsUsedUp = "序列号已用完（单元号已到999），请设置新的起始序列号";

// The second line after kOpenFailed; nullptr when there is nothing more to say.
const char* OpenFailureReason(OpenError why);

// The line of an exchange that got no answer or lost its port; nullptr otherwise.
const char* ReplyFailureLine(Outcome o);

// Why a console line is not sent; nullptr for a line that may go.
const char* ConsoleLineRefusal(ConsoleLineFault fault);

// The texts of a transfer kind, from reading its file to its end.
struct TransferTexts {
  TransferKind kind;
  const char* parsing;   // the file is being read
  const char* refused;   // the file was refused
  const char* parsed;    // the file was taken
  const char* starting;  // before the opening command; nullptr when the kind logs nothing there
  const char* succeeded;
  const char* terminated;  // ":STOP" went out
  const char* failed;
};
const TransferTexts& TextsOf(TransferKind kind);

// Lines for a connect, in order. After a connect through an FTDI adapter
// whose latency timer is above 2 ms, a line says what the timer costs.
std::vector<std::string> ConnectLines(const ConnectResult& r);
// That line; nullopt for a timer of 2 ms or less.
std::optional<std::string> LatencyLine(const AdapterLatency& latency);
// What `zvtool ports --set-latency MS` says of one adapter.
std::string LatencyWriteLine(const LatencyWriteResult& r, int ms);
// A command line's result, after the status: the bytes written (none: only
// the time) and the seconds it took.
std::string TookLine(std::size_t bytes, double seconds);
// Lines for a transfer that ended: its opening command refused or
// unanswered, its data or ":END" failed, cancelled, or done.
std::vector<const char*> TransferLines(TransferKind kind, const TransferResult& r);
// Lines for a write of model and serial number.
std::vector<const char*> WriteInfoLines(Outcome o);

}  // namespace zv::text
