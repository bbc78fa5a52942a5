#include "station/Texts.h"

#include <cstdio>

#include "job/TestLines.h"
#include "texts/OutcomeText.h"
#include "texts/RecordText.h"

namespace zv::station {
namespace {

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
    {SlotState::Testing, "功能测试中"},
    {SlotState::Done, "完成"},
    {SlotState::Failed, "失败"},
    {SlotState::Cancelled, "已取消"},
};

struct StepRow {
  job::Step step;
  const char* failed;
};

constexpr StepRow kStepFailures[] = {
    {job::Step::Connect, "连接失败"},      {job::Step::Firmware, "程序下载失败"}, {job::Step::Picture, "图片下载失败"},
    {job::Step::Serial, "序列号写入失败"}, {job::Step::Test, "功能测试失败"},     {job::Step::Console, "指令失败"},
    {job::Step::Release, "释放仪器失败"},
};

const char* WhatHappened(Outcome o) {
  switch (o) {
    case Outcome::OpenFailed: return "串口打开失败";
    case Outcome::Refused: return "仪器拒绝";
    case Outcome::NoReply: return "仪器无应答";
    case Outcome::PortLost: return "串口连接已断开";
    case Outcome::Invalid: return "数据无效";
    default: return nullptr;
  }
}

}  // namespace

std::string FailureCause(const job::Result& r, const plan::TestPlan* test) {
  const job::StepResult& last = r.last;
  if (!r.recordError.empty() || last.recordFailed)
    return text::kRecordRowFailed + (r.recordError.empty() ? last.recordError : r.recordError);
  if (last.step == job::Step::Serial && last.taken) return "序列号已写入其他仪器";
  if (last.step == job::Step::Serial && last.declined) return "序列号写入失败：仪器拒绝";
  std::string cause = "失败";
  for (const StepRow& row : kStepFailures)
    if (row.step == last.step) cause = row.failed;
  if (last.step == job::Step::Test && last.test && last.outcome == Outcome::Success && test) {
    const std::string what = job::FailureText(*test, *last.test);
    return what.empty() ? cause : cause + "：" + what;
  }
  if (const char* what = WhatHappened(last.outcome)) cause += std::string("：") + what;
  return cause;
}

// The file was read once for all slots; each slot's transfer begins with
// the line the window writes right before its opening command.
const char* TransferStartLine(TransferKind kind) {
  const text::TransferTexts& t = text::TextsOf(kind);
  return t.starting ? t.starting : t.parsed;
}

const char* StateText(SlotState state) {
  for (const StateRow& r : kStates)
    if (r.state == state) return r.text;
  return "";
}

std::string CountersLine(int passed, int failed, int firstPass, double averageSeconds) {
  char text[200];
  int n = std::snprintf(text, sizeof text, "通过 %d 台    失败 %d 台", passed, failed);
  auto more = [&](const char* format, double value) {
    if (n > 0 && static_cast<std::size_t>(n) < sizeof text)
      n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), format, value);
  };
  if (passed + failed > 0) more("    一次通过率 %.1f%%", 100.0 * firstPass / (passed + failed));
  if (passed > 0) more("    平均每台 %.1f 秒", averageSeconds);
  return text;
}

std::string SeriesShortLine(std::size_t started, std::size_t left) {
  char text[200];
  std::snprintf(text, sizeof text, "序列号只够%zu台（单元号到999为止），其余%zu台未开始，请设置新的起始序列号", started,
                left);
  return text;
}

std::string PassedLeftAloneLine(std::size_t n) {
  char text[200];
  std::snprintf(text, sizeof text, "%zu台已通过，未再开始；换上新的一台后再开始，或按其工位的“%s”", n, kNextUnitAction);
  return text;
}

}  // namespace zv::station
