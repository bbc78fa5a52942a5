#include "station/Texts.h"

#include "texts/OutcomeText.h"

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
    {SlotState::Done, "完成"},
    {SlotState::Failed, "失败"},
    {SlotState::Cancelled, "已取消"},
};

}  // namespace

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

}  // namespace zv::station
