// Runs one unit's job per port, each on its own thread with its own session,
// all at the same time. Ctrl-C, SIGTERM and SIGHUP stop every job as the
// cancel button does (the wait in progress ends at once, ":STOP" goes to an
// open transfer, the instrument is released); so does output that can no
// longer be written. Each port's result line comes when that port ends.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/Reporter.h"
#include "job/Job.h"
#include "records/Record.h"
#include "session/Session.h"

namespace zv::cli {

struct PortRunOptions {
  std::vector<std::string> ports;
  std::function<LinkSetup(const std::string& port)> setup;  // may be empty
  records::Record* record = nullptr;                        // the record; may be null
  // The plan of each port (the serial numbers differ between ports).
  std::function<job::Steps(const std::string& port)> plan;
  // Each port's job as it ended, on its thread (may be empty).
  std::function<void(const std::string& port, Status status, const std::string& detail, const job::Result& r)> finished;
  // Raised with the run's own stop (a prompt waiting on the operator hears it); may be null.
  std::atomic<bool>* stop = nullptr;

  // --rework: a serial number the record holds for another unit is
  // written all the same (the job's Sink::ConfirmRework answers yes).
  bool rework = false;
};

// The status of one port's job: one table for every verb.
Status StatusOf(const job::Result& r);

// Returns the overall status.
Status RunOnPorts(const PortRunOptions& options, Reporter& reporter);

}  // namespace zv::cli
