#include "station/Texts.h"

namespace zv::station {
namespace {

const char* const kNoReply = "仪器无应答，请检查连接";

struct TransferTexts {
  TransferKind kind;
  const char* start;
  const char* succeeded;
  const char* terminated;
  const char* failed;
};

constexpr TransferTexts kTransfers[] = {
    {TransferKind::Firmware, "解析完成，开始下载...", "程序下载成功", "程序下载终止", "程序下载失败"},
    {TransferKind::Picture, "正在下载...", "默认出厂界面下载成功", "自定义界面下载终止", "默认出厂界面下载失败"},
};

const TransferTexts& TextsOf(TransferKind kind) {
  for (const TransferTexts& t : kTransfers)
    if (t.kind == kind) return t;
  return kTransfers[0];
}

struct StateRow {
  SlotState state;
  const char* text;
};

constexpr StateRow kStates[] = {
    {SlotState::Idle, "空闲"},
    {SlotState::Connecting, "正在连接"},
    {SlotState::Upgrading, "程序下载中"},
    {SlotState::Picture, "图片下载中"},
    {SlotState::WritingSerial, "正在写入序列号"},
    {SlotState::Done, "完成"},
    {SlotState::Failed, "失败"},
    {SlotState::Cancelled, "已取消"},
};

const char* OpenFailureReason(OpenError e) {
  switch (e) {
    case OpenError::Busy: return "串口被其他程序占用";
    case OpenError::Permission: return "无权限访问串口，请将用户加入 dialout 组";
    case OpenError::NoDevice: return "串口不存在";
    case OpenError::NotATerminal: return "不是串口设备";
    default: return nullptr;
  }
}

}  // namespace

std::vector<std::string> ConnectLines(const ConnectResult& r) {
  switch (r.outcome) {
    case Outcome::Success: return {"串口打开成功"};
    case Outcome::OpenFailed: {
      std::vector<std::string> lines{"串口打开失败"};
      if (const char* reason = OpenFailureReason(r.why)) lines.emplace_back(reason);
      return lines;
    }
    case Outcome::NoReply: return {kNoReply, "命令错误"};
    default: return {"命令错误"};
  }
}

const char* TransferStartLine(TransferKind kind) { return TextsOf(kind).start; }

std::vector<std::string> TransferLines(TransferKind kind, const TransferResult& r) {
  const TransferTexts& t = TextsOf(kind);
  switch (r.outcome) {
    case Outcome::Success: return {t.succeeded};
    case Outcome::Cancelled: return {t.terminated};
    case Outcome::NoReply: return {kNoReply, t.failed};
    case Outcome::PortLost: return {kPortLostLine, t.failed};
    default: return {t.failed};
  }
}

std::vector<std::string> WriteInfoLines(Outcome o) {
  switch (o) {
    case Outcome::Success: return {"序列号焼写成功"};
    case Outcome::NoReply: return {kNoReply, "设置失败，请重试"};
    case Outcome::PortLost: return {kPortLostLine, "设置失败，请重试"};
    default: return {"设置失败，请重试"};
  }
}

const char* StateText(SlotState state) {
  for (const StateRow& r : kStates)
    if (r.state == state) return r.text;
  return "";
}

}  // namespace zv::station
