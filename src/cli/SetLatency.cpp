#include "cli/SetLatency.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/Invocation.h"
#include "cli/Reporter.h"
#include "platform/LatencyTimer.h"
#include "platform/PortList.h"
#include "texts/OutcomeText.h"

namespace zv::cli {
namespace {

struct Told {
  Status status;
  std::string text;
};

Told Tell(const LatencyWriteResult& r, int ms) {
  return {r.status == LatencyWrite::Written ? Status::Ok : Status::NotSet, text::LatencyWriteLine(r, ms)};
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
