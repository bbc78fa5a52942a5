#include "texts/OutcomeText.h"

namespace zv::text {

const char* OpenFailureReason(OpenError why) {
  switch (why) {
    case OpenError::Busy: return "串口被其他程序占用";
    case OpenError::Permission: return "无权限访问串口，请将用户加入 dialout 组";
    case OpenError::NoDevice: return "串口不存在";
    default: return nullptr;
  }
}

const char* ReplyFailureLine(Outcome o) {
  if (o == Outcome::NoReply) return "仪器无应答，请检查连接";
  if (o == Outcome::PortLost) return "串口连接已断开";
  return nullptr;
}

std::vector<const char*> ConnectLines(const ConnectResult& r) {
  switch (r.outcome) {
    case Outcome::Success: return {"串口打开成功"};
    case Outcome::OpenFailed:
      if (const char* reason = OpenFailureReason(r.why)) return {"串口打开失败", reason};
      return {"串口打开失败"};
    default:
      if (const char* line = ReplyFailureLine(r.outcome)) return {line, "命令错误"};
      return {"命令错误"};
  }
}

const TransferTexts& TextsOf(TransferKind kind) {
  static const TransferTexts kPicture{"正在解析文件，请稍后", "图片解析成功，开始准备下载。",
                                      "该图片格式错误，请重新文件为400X240的bmp图片文件", "正在下载...",
                                      "默认出厂界面下载成功", "自定义界面下载终止", "默认出厂界面下载失败"};
  static const TransferTexts kFirmware{"开始解析文件...", "解析完成，开始下载...", "升级文件错误，请重新选择", nullptr,
                                       "程序下载成功", "程序下载终止", "程序下载失败"};
  return kind == TransferKind::Picture ? kPicture : kFirmware;
}

std::vector<const char*> TransferLines(TransferKind kind, const TransferResult& r) {
  const TransferTexts& t = TextsOf(kind);
  if (r.outcome == Outcome::Success) return {t.succeeded};
  if (r.outcome == Outcome::Cancelled) return {t.terminated};
  if (const char* line = ReplyFailureLine(r.outcome)) return {line, t.failed};
  return {t.failed};
}

std::vector<const char*> WriteInfoLines(Outcome o) {
  if (o == Outcome::Success) return {"序列号焼写成功"};
  if (const char* line = ReplyFailureLine(o)) return {line, "设置失败，请重试"};
  return {"设置失败，请重试"};
}

}  // namespace zv::text
