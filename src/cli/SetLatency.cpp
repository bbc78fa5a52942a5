#include "cli/SetLatency.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/Invocation.h"
#include "cli/Reporter.h"
#include "platform/LatencyTimer.h"
#include "platform/PortList.h"

namespace zv::cli {
namespace {

struct Told {
  Status status;
  std::string text;
};

Told Tell(const LatencyWriteResult& r, int ms) {
  const std::string at = r.where.empty() ? std::string() : r.where + (r.detail.empty() ? "" : "：" + r.detail);
  switch (r.status) {
    case LatencyWrite::Written:
      return {Status::Ok,
              "延迟定时器已设为" + std::to_string(ms) + "毫秒" + (r.replug ? "，重新插拔适配器后生效" : "")};
    case LatencyWrite::NotAdapter: return {Status::NotSet, "不是FTDI USB串口适配器，没有延迟定时器"};
    case LatencyWrite::NoRights:
      if (r.needsAdmin) return {Status::NotSet, "无权写入延迟定时器，请以管理员身份运行（" + at + "）"};
      return {Status::NotSet, "无权写入延迟定时器，请以 root 身份运行或用 udev 规则设置（" + at + "）"};
    case LatencyWrite::Failed: break;
  }
  return {Status::NotSet, "延迟定时器写入失败（" + at + "）"};
}

}  // namespace

int RunSetLatency(const Invocation& inv) {
  const int ms = *inv.setLatency;
  std::vector<std::string> ports;
  for (const std::string& p : inv.ports) ports.push_back(PortName(p));
  if (ports.empty()) {
    if (auto list = ListPorts())
      for (const PortInfo& p : *list)
        if (p.latencyMs) ports.push_back(p.path);  // as listed: COM3, not \\.\COM3
    if (ports.empty()) {
      std::fprintf(stderr, "zvtool: no FTDI USB adapter found\n");
      return ExitCode(Status::NotSet);
    }
  }
  Reporter reporter(inv.json ? Reporter::Style::Json : Reporter::Style::Lines, stdout, stderr);
  reporter.SetPorts(ports);
  std::vector<Status> statuses;
  for (const std::string& port : ports) {
    Told told = Tell(WriteLatencyTimer(port, ms), ms);
    reporter.Result(port, told.status, told.text);
    statuses.push_back(told.status);
  }
  reporter.Finish();
  if (reporter.OutputFailed()) statuses.push_back(Status::Interrupted);
  return ExitCode(Overall(statuses));
}

}  // namespace zv::cli
