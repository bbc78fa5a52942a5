/*
 * Maps what a session reports to log lines, through constant tables and switches. The functions
 * for connecting, transferring and writing the serial number share one scheme: success gives its
 * own line, cancelling its own line or none, and otherwise ReplyFailureLine decides whether
 * silence or a lost port is named. The lists are in display order. The const char* results point
 * at string literals, so callers need not copy them.
 */
#include "texts/OutcomeText.h"

#include <cstdio>

#include "link/Frames.h"
#include "production/Download.h"

namespace zv::text {
namespace {

// Rows are filled by position in the field order of TransferTexts; swapping two texts still
// compiles. TextsOf falls back to the first row.
constexpr TransferTexts kTransfers[] = {
    {TransferKind::Picture, "正在解析文件，请稍后", "该图片格式错误，请重新文件为400X240的bmp图片文件",
     "图片解析成功，开始准备下载。", "正在下载...", "默认出厂界面下载成功", "自定义界面下载终止",
     "默认出厂界面下载失败"},
    {TransferKind::Firmware, "开始解析文件...", "升级文件错误，请重新选择", "解析完成，开始下载...", nullptr,
     "程序下载成功", "程序下载终止", "程序下载失败"},
};

struct ReasonRow {
  OpenError why;
  const char* text;
};

constexpr ReasonRow kOpenReasons[] = {
    {OpenError::Busy, "串口被其他程序占用"},
    {OpenError::Permission, "无权限访问串口，请将用户加入 dialout 组"},
    {OpenError::NoDevice, "串口不存在"},
    {OpenError::NotATerminal, "不是串口设备"},
};

// Up to this the timer costs little beside the line's own time per frame.
constexpr int kLatencyQuietMs = 2;

// An upgrade of the largest image waits the timer once a data frame.
constexpr std::size_t kFullImageFrames = (kFirmwareCapacity + kDataPayload - 1) / kDataPayload;

}  // namespace

const char* ConsoleLineRefusal(ConsoleLineFault fault) {
  switch (fault) {
    case ConsoleLineFault::None: return nullptr;
    case ConsoleLineFault::Empty: return kConsoleEmpty;
    case ConsoleLineFault::ControlCharacter: return kConsoleControl;
    case ConsoleLineFault::NotGbk: return kConsoleNotGbk;
    case ConsoleLineFault::TooLong: return kConsoleTooLong;
  }
  // Reached only by a value outside the enum. It still refuses, because nullptr would let the line
  // go out.
  return kConsoleTooLong;
}

const char* OpenFailureReason(OpenError why) {
  for (const ReasonRow& r : kOpenReasons)
    if (r.why == why) return r.text;
  // NotBusy-like reasons without a row end here, and ConnectLines then shows only the general
  // failure.
  return nullptr;
}

// ConnectLines, TransferLines and WriteInfoLines all ask here, so silence and a lost port read the
// same in each.
const char* ReplyFailureLine(Outcome o) {
  if (o == Outcome::NoReply) return kNoReply;
  if (o == Outcome::PortLost) return kPortLost;
  return nullptr;
}

// The reference is to a constant table and stays valid for the whole run.
const TransferTexts& TextsOf(TransferKind kind) {
  for (const TransferTexts& t : kTransfers)
    if (t.kind == kind) return t;
  return kTransfers[0];
}

std::optional<std::string> LatencyLine(const AdapterLatency& latency) {
  if (latency.ms <= kLatencyQuietMs) return std::nullopt;
  // Milliseconds to whole seconds, where adding 500 rounds to the nearest: 1000 frames at 16 ms
  // would give 16500 / 1000 = 16. The cast cannot wrap, as the timer is above 2 ms here.
  const auto seconds = (kFullImageFrames * static_cast<std::size_t>(latency.ms) + 500) / 1000;
  return "USB串口适配器 " + latency.vendor + ":" + latency.product + " 的延迟定时器为" + std::to_string(latency.ms) +
         "毫秒，512K程序下载约多用" + std::to_string(seconds) + "秒，可用 zvtool ports --set-latency 1 改为1毫秒";
}

std::vector<std::string> ConnectLines(const ConnectResult& r) {
  if (r.outcome == Outcome::Success) {
    // The latency is optional; without one the connect gives just its success line.
    if (auto line = r.latency ? LatencyLine(*r.latency) : std::nullopt) return {kConnected, *line};
    return {kConnected};
  }
  // Stopped by the operator: the front end says so in its own words.
  if (r.outcome == Outcome::Cancelled) return {};
  if (r.outcome == Outcome::OpenFailed) {
    if (const char* reason = OpenFailureReason(r.why)) return {kOpenFailed, reason};
    return {kOpenFailed};
  }
  // Silence and a lost port have their own line; "命令错误" is for a wrong answer.
  if (const char* line = ReplyFailureLine(r.outcome)) return {line};
  return {kCommandError};
}

std::vector<const char*> TransferLines(TransferKind kind, const TransferResult& r) {
  const TransferTexts& t = TextsOf(kind);
  if (r.outcome == Outcome::Success) return {t.succeeded};
  if (r.outcome == Outcome::Cancelled) return {t.terminated};
  // The cause goes before the general failure; a refusal has no cause line and gives the failure
  // alone.
  if (const char* line = ReplyFailureLine(r.outcome)) return {line, t.failed};
  return {t.failed};
}

std::vector<const char*> WriteInfoLines(Outcome o) {
  if (o == Outcome::Success) return {kSerialWritten};
  // Empty, so a cancelled write logs nothing from here.
  if (o == Outcome::Cancelled) return {};
  if (const char* line = ReplyFailureLine(o)) return {line, kSerialFailed};
  return {kSerialFailed};
}

std::string LatencyWriteLine(const LatencyWriteResult& r, int ms) {
  // Place and detail joined by a colon. The detail is dropped when there is no place.
  const std::string at = r.where.empty() ? std::string() : r.where + (r.detail.empty() ? "" : "：" + r.detail);
  switch (r.status) {
    case LatencyWrite::Written:
      return "延迟定时器已设为" + std::to_string(ms) + "毫秒" + (r.replug ? "，重新插拔适配器后生效" : "");
    case LatencyWrite::NotAdapter: return "不是FTDI USB串口适配器，没有延迟定时器";
    case LatencyWrite::NoRights:
      if (r.needsAdmin) return "无权写入延迟定时器，请以管理员身份运行（" + at + "）";
      return "无权写入延迟定时器，请以 root 身份运行或用 udev 规则设置（" + at + "）";
    // Leaves the switch for the general failure line, which also serves a status outside the enum.
    case LatencyWrite::Failed: break;
  }
  return "延迟定时器写入失败（" + at + "）";
}

std::string TookLine(std::size_t bytes, double seconds) {
  char text[96];
  if (bytes > 0)
    std::snprintf(text, sizeof text, "写入 %zu 字节，用时 %.1f 秒", bytes, seconds);
  else
    std::snprintf(text, sizeof text, "用时 %.1f 秒", seconds);
  return text;
}

}  // namespace zv::text
