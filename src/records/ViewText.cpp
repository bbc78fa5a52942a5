#include "records/ViewText.h"

#include <cstdio>
#include <ctime>

#include "records/DailyLog.h"

namespace zv::records {

const char* OperationText(Operation op) {
  switch (op) {
    case Operation::Connect: return "连接";
    case Operation::Firmware: return "程序下载";
    case Operation::Picture: return "开机画面下载";
    case Operation::Serial: return "序列号";
    case Operation::Mode: return "模式切换";
    case Operation::Console: return "控制台";
    case Operation::Test: return "功能测试";
  }
  return "";
}

const char* OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::Success: return "成功";
    case Outcome::Refused: return "被拒绝";
    case Outcome::NoReply: return "无应答";
    case Outcome::PortLost: return "串口断开";
    case Outcome::Cancelled: return "已取消";
    case Outcome::FileError: return "文件错误";
    // Begun and never ended: the tool was killed or the power went.
    case Outcome::Interrupted: return "未完成";
    case Outcome::Failed: return "未通过";
  }
  return "";
}

std::vector<std::string> ViewCells(const Record& r) {
  char ended[32] = "";
  const std::tm tm = LocalTime(r.endedMs);
  std::strftime(ended, sizeof ended, "%Y-%m-%d %H:%M:%S", &tm);
  std::string outcome = OutcomeText(r.outcome);
  for (auto line = r.log.rbegin(); line != r.log.rend(); ++line) {
    if (!line->empty()) {
      outcome = *line;
      break;
    }
  }
  std::string frames;
  if (!r.fileName.empty() || r.framesSent != 0)
    frames = std::to_string(r.framesSent) + "/" + std::to_string(r.framesAcked);
  return {ended, r.station, r.port, OperationText(r.operation), outcome, r.model, r.serial, r.fileName, frames};
}

}  // namespace zv::records
