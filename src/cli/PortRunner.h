// Runs one job per port, each on its own thread with its own session, all
// at the same time. Ctrl-C, SIGTERM and SIGHUP cancel every running
// transfer as the cancel button does (":STOP" to each instrument); the
// workers are waited for before the results are printed.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/Reporter.h"
#include "records/Journal.h"
#include "session/Session.h"

namespace zv::cli {

class PortRun;

// What a job returns: its status and the text of its result line.
struct JobResult {
  Status status = Status::Ok;
  std::string detail;
  bool portLost = false;  // no disconnect frame then
};

// A job runs on its port's thread between connect and disconnect.
using Job = std::function<JobResult(PortRun& run)>;

// One port's side of the run, handed to its job.
class PortRun {
 public:
  PortRun(std::string port, Reporter& reporter, std::atomic<bool>& interrupted, LinkSetup setup,
          records::Journal* journal = nullptr);
  const std::string& Port() const { return port_; }
  Session& GetSession() { return session_; }
  Reporter& Report() { return reporter_; }
  void Log(const char* line) { reporter_.Log(port_, line); }
  bool Interrupted() const { return interrupted_; }
  // The whole transfer on this thread, cancelled on an interrupt.
  TransferResult Transfer(TransferKind kind, std::span<const std::uint8_t> data);
  // From the signal thread: cancels the transfer at once if one runs, so
  // that even a long wait (an opening command's erase) ends with ":STOP".
  void OnInterrupt();

  // The port's operation in the production record: one row from Begin to
  // End, holding the log lines between. Nothing without a journal.
  void BeginRecord(records::Operation op);
  void RecordFile(const std::string& path, std::span<const std::uint8_t> data);
  void RecordFrames(const TransferResult& r);
  void NoteUnit(std::string model, std::string serial);
  void EndRecord(Outcome outcome);
  void EndRecord(records::Outcome outcome);

 private:
  friend class TransferProgress;
  void CancelOnce();

  std::string port_;
  Reporter& reporter_;
  std::atomic<bool>& interrupted_;
  Session session_;
  std::mutex mu_;
  bool transferring_ = false;
  std::atomic<bool> cancelled_{false};
  records::Journal* journal_;
  records::UsbIds usb_;
  bool usbKnown_ = false;
  records::Journal::Handle record_ = 0;
};

struct PortRunOptions {
  std::vector<std::string> ports;
  std::function<LinkSetup(const std::string& port)> setup;  // may be empty
  records::Journal* journal = nullptr;                       // the record; may be null
};

// Connects each port, runs the job, disconnects; prints the result lines.
// Returns the overall status.
Status RunOnPorts(const PortRunOptions& options, Reporter& reporter, const Job& job);

}  // namespace zv::cli
