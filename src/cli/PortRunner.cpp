#include "cli/PortRunner.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/SignalWatcher.h"
#include "records/RecordFacts.h"
#include "texts/OutcomeText.h"

namespace zv::cli {

// Progress of one port's transfer, on its thread.
class TransferProgress : public TransferObserver {
 public:
  explicit TransferProgress(PortRun& run) : run_(run) {}
  void Progress(std::size_t sent, std::size_t total) override { run_.reporter_.Progress(run_.port_, sent, total); }
  void Ended(const TransferResult&) override {}

 private:
  PortRun& run_;
};

PortRun::PortRun(std::string port, Reporter& reporter, std::atomic<bool>& interrupted, LinkSetup setup,
                 records::Journal* journal)
    : port_(std::move(port)),
      reporter_(reporter),
      interrupted_(interrupted),
      session_(std::move(setup)),
      journal_(journal) {}

void PortRun::BeginRecord(records::Operation op) {
  if (!journal_) return;
  if (record_) journal_->Abandon(record_);
  // The adapter is looked up once: it stays the same for the whole run.
  if (!usbKnown_) {
    usb_ = records::PortUsbIds(port_);
    usbKnown_ = true;
  }
  record_ = journal_->Begin(op, port_, usb_);
}

void PortRun::RecordFile(const std::string& path, std::span<const std::uint8_t> data) {
  if (journal_ && record_) records::RecordFile(*journal_, record_, path, data);
}

void PortRun::RecordFrames(const TransferResult& r) {
  if (journal_ && record_) records::RecordFrames(*journal_, record_, r);
}

void PortRun::NoteUnit(std::string model, std::string serial) {
  if (journal_) journal_->NoteUnit(port_, std::move(model), std::move(serial));
}

void PortRun::EndRecord(Outcome outcome) { EndRecord(records::RecordOutcome(outcome)); }

void PortRun::EndRecord(records::Outcome outcome) { records::EndRow(journal_, record_, outcome); }

void PortRun::CancelOnce() {
  if (!session_.StopRequested()) session_.Cancel();
}

TransferResult PortRun::Transfer(TransferKind kind, std::span<const std::uint8_t> data) {
  {
    std::lock_guard lock(mu_);
    if (interrupted_) return {Outcome::Cancelled, TransferStage::Opening, 0};
    transferring_ = true;
  }
  TransferProgress progress(*this);
  // The interrupt flag also reaches the session itself: one that came
  // before the transfer could take a cancel stops it at its next frame.
  TransferResult r = session_.Run(kind, data, &progress, &interrupted_);
  std::lock_guard lock(mu_);
  transferring_ = false;
  return r;
}

void PortRun::OnInterrupt() {
  std::lock_guard lock(mu_);
  if (transferring_) CancelOnce();
}

namespace {

Status ConnectStatus(const ConnectResult& c) {
  switch (c.outcome) {
    case Outcome::Success: return Status::Ok;
    case Outcome::NoReply: return Status::NoReply;
    case Outcome::Refused: return Status::Refused;
    default: return Status::PortOpen;
  }
}

JobResult RunPort(PortRun& run, const Job& job) {
  if (run.Interrupted()) return {Status::Interrupted, {}};
  Session& session = run.GetSession();
  run.BeginRecord(records::Operation::Connect);
  ConnectResult c = session.Connect(run.Port());
  std::string last;
  for (const std::string& line : text::ConnectLines(c)) run.Log((last = line).c_str());
  run.EndRecord(c.outcome);
  if (c.outcome != Outcome::Success) return {ConnectStatus(c), last};
  JobResult r = job(run);
  // A job that returned without ending its row (it should not) still leaves one.
  run.EndRecord(r.status == Status::Ok ? records::Outcome::Success : records::Outcome::Refused);
  if (r.portLost) {
    session.Close();
  } else {
    session.Disconnect();
    run.Log(text::kDisconnected);
  }
  return r;
}

}  // namespace

Status RunOnPorts(const PortRunOptions& options, Reporter& reporter, const Job& job) {
  std::atomic<bool> interrupted{false};
  std::vector<std::unique_ptr<PortRun>> runs;
  for (const std::string& port : options.ports)
    runs.push_back(std::make_unique<PortRun>(port, reporter, interrupted,
                                             options.setup ? options.setup(port) : LinkSetup{}, options.journal));
  std::vector<JobResult> results(runs.size());
  {
    // Made before the threads: from here a signal is an event, not the end.
    SignalWatcher signals;
    std::atomic<std::size_t> running{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      try {
        ++running;
        threads.emplace_back([&, i] {
          results[i] = RunPort(*runs[i], job);
          --running;
        });
      } catch (const std::system_error&) {
        --running;
        results[i] = {Status::Failed, "no thread could be started for the port", false};
      }
    }
    // The main thread only watches for signals while the ports work.
    while (running > 0) {
      if (signals.Wait(std::chrono::milliseconds(50)) == 0) continue;
      interrupted = true;
      for (auto& run : runs) run->OnInterrupt();
    }
    for (std::thread& t : threads) t.join();
  }
  std::vector<Status> statuses;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    reporter.Result(runs[i]->Port(), results[i].status, results[i].detail);
    statuses.push_back(results[i].status);
  }
  reporter.Finish();
  if (interrupted) statuses.push_back(Status::Interrupted);
  return Overall(statuses);
}

}  // namespace zv::cli
