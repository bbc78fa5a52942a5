#include "station/Texts.h"

namespace zv::station {
namespace {

const char* const kNoReply = "仪器无应答，请检查连接";

struct TransferTexts {
  Step step;
  const char* start;
  const char* succeeded;
  const char* terminated;
  const char* failed;
};

constexpr TransferTexts kTransfers[] = {
    {Step::Upgrade, "解析完成，开始下载...", "程序下载成功", "程序下载终止", "程序下载失败"},
    {Step::Picture, "正在下载...", "默认出厂界面下载成功", "自定义界面下载终止", "默认出厂界面下载失败"},
};

const TransferTexts* TransferOf(Step step) {
  for (const TransferTexts& t : kTransfers)
    if (t.step == step) return &t;
  return nullptr;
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

std::vector<std::string> ConnectLines(Outcome o) {
  switch (o) {
    case Outcome::Ok: return {"串口打开成功"};
    case Outcome::OpenBusy: return {"串口打开失败", "串口被其他程序占用"};
    case Outcome::OpenPermission: return {"串口打开失败", "无权限访问串口，请将用户加入 dialout 组"};
    case Outcome::OpenNoDevice: return {"串口打开失败", "串口不存在"};
    case Outcome::OpenFailed: return {"串口打开失败"};
    case Outcome::NoReply: return {kNoReply, "命令错误"};
    case Outcome::Lost: return {kPortLostLine};
    case Outcome::Refused:
    case Outcome::Stopped: return {"命令错误"};
  }
  return {};
}

std::vector<std::string> SerialLines(Outcome o) {
  switch (o) {
    case Outcome::Ok: return {"序列号焼写成功"};
    case Outcome::NoReply: return {kNoReply, "设置失败，请重试"};
    case Outcome::Lost: return {kPortLostLine};
    default: return {"设置失败，请重试"};
  }
}

}  // namespace

std::vector<std::string> OutcomeLines(Step step, Outcome outcome) {
  if (step == Step::Connect) return ConnectLines(outcome);
  if (step == Step::Serial) return SerialLines(outcome);
  const TransferTexts& t = *TransferOf(step);
  switch (outcome) {
    case Outcome::Ok: return {t.succeeded};
    case Outcome::Stopped: return {t.terminated};
    case Outcome::NoReply: return {kNoReply, t.failed};
    case Outcome::Lost: return {kPortLostLine, t.failed};
    default: return {t.failed};
  }
}

const char* StepStartLine(Step step) {
  const TransferTexts* t = TransferOf(step);
  return t ? t->start : "";
}

const char* StateText(SlotState state) {
  for (const StateRow& r : kStates)
    if (r.state == state) return r.text;
  return "";
}

}  // namespace zv::station
