#include "cli/PortRunner.h"

#include <atomic>
#include <chrono>

#include "job/UnitRunner.h"
#include "platform/SignalWatcher.h"
#include "records/RowFacts.h"

namespace zv::cli {
namespace {

// What a port's job reports, shown by the reporter under the port's name.
// The job has already put its lines into the record.
class PortSink final : public job::Sink {
 public:
  PortSink(Reporter& reporter, std::string port, bool rework)
      : reporter_(reporter), port_(std::move(port)), rework_(rework) {}
  bool ConfirmRework(const records::SerialHolder&) override { return rework_; }
  void Line(std::string_view line) override { reporter_.Show(port_, std::string(line)); }
  void Progress(job::Step, std::size_t sent, std::size_t total) override { reporter_.Progress(port_, sent, total); }
  void Reply(std::string_view reply) override {
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.remove_suffix(1);
    reporter_.Reply(port_, std::string(reply));
  }
  void RecordError(const std::string& why) override { reporter_.Warning(port_, "record: " + why); }
  void Measured(const plan::Measurement& m) override { reporter_.Measurement(port_, m); }
  void TestStepEnded(const plan::Step& step, const plan::StepOutcome& o) override {
    reporter_.TestStep(port_, step, o);
  }

 private:
  Reporter& reporter_;
  std::string port_;
  bool rework_;
};

// The status of a step's outcome: a connect, a single exchange (the opening
// command of a transfer, a serial number, a console line), or a transfer
// that had begun its data.
struct StepStatus {
  Outcome outcome;
  Status connect, exchange, started;
};
constexpr StepStatus kStatusOf[] = {
    {Outcome::Success, Status::Ok, Status::Ok, Status::Ok},
    {Outcome::OpenFailed, Status::PortOpen, Status::PortOpen, Status::PortOpen},
    {Outcome::Refused, Status::Refused, Status::Refused, Status::Failed},
    {Outcome::NoReply, Status::NoReply, Status::NoReply, Status::Failed},
    {Outcome::PortLost, Status::PortOpen, Status::Failed, Status::Failed},
    {Outcome::Cancelled, Status::Interrupted, Status::Interrupted, Status::Interrupted},
    {Outcome::Invalid, Status::Refused, Status::Refused, Status::Refused},
};

// The result line's text: the last line the job logged for its last step
// (not the release's), with the serial number tried, or the console's reply.
class Detail final : public job::Sink {
 public:
  explicit Detail(job::Sink& next) : next_(next) {}
  void Line(std::string_view line) override {
    last_ = line;
    next_.Line(line);
  }
  void StepStarted(job::Step) override { last_.clear(); }
  void Progress(job::Step s, std::size_t sent, std::size_t total) override { next_.Progress(s, sent, total); }
  void StepEnded(const job::StepResult&) override { lastOfStep_ = last_; }
  void Reply(std::string_view reply) override {
    reply_ = reply;
    while (!reply_.empty() && (reply_.back() == '\n' || reply_.back() == '\r')) reply_.pop_back();
    next_.Reply(reply);
  }
  void RecordError(const std::string& why) override { next_.RecordError(why); }
  void TestStepStarted(std::size_t index, std::size_t count, const plan::Step& step) override {
    next_.TestStepStarted(index, count, step);
  }
  void Measured(const plan::Measurement& m) override { next_.Measured(m); }
  void TestStepEnded(const plan::Step& step, const plan::StepOutcome& o) override { next_.TestStepEnded(step, o); }
  bool ConfirmRework(const records::SerialHolder& holder) override { return next_.ConfirmRework(holder); }

  std::string For(const job::Result& r) const {
    if (r.last.step == job::Step::Console && (r.last.Ok() || r.last.outcome == Outcome::Refused)) return reply_;
    if (r.last.step == job::Step::Serial && !r.last.serial.empty())
      return lastOfStep_.empty() ? r.last.serial : r.last.serial + " " + lastOfStep_;
    return lastOfStep_;
  }

 private:
  job::Sink& next_;
  std::string last_, lastOfStep_, reply_;
};

}  // namespace

namespace {

Status StepStatusOf(const job::Result& r) {
  Outcome o = r.last.outcome;
  if (r.stopped) o = Outcome::Cancelled;
  // The instrument did all it was asked, and the unit failed its test.
  if (o == Outcome::Success && r.last.test && !r.last.test->Passed()) return Status::TestFailed;
  // The record could not be written: nothing was started, or the unit's row is missing.
  if (!r.stopped && r.last.recordFailed) return Status::LocalFile;
  // A number another unit holds: a bad serial number for this one; nothing was sent.
  if (!r.stopped && r.last.taken) return Status::Usage;
  for (const StepStatus& row : kStatusOf) {
    if (row.outcome != o) continue;
    if (r.last.step == job::Step::Connect) return row.connect;
    const bool transfer = r.last.step == job::Step::Firmware || r.last.step == job::Step::Picture;
    return transfer && r.last.stage != TransferStage::Opening ? row.started : row.exchange;
  }
  return Status::Failed;
}

// A port's unit and what its job reports to, which outlive its thread.
struct PortUnit final : job::UnitRunner {
  PortUnit(LinkSetup setup, job::Unit unit, Reporter& reporter, bool rework)
      : job::UnitRunner(std::move(setup), unit), show(reporter, unit.port, rework), sink(show) {}
  ~PortUnit() override { Join(); }  // before the sinks go
  PortSink show;
  Detail sink;
};

}  // namespace

Status StatusOf(const job::Result& r) {
  const Status status = StepStatusOf(r);
  // A unit whose row the record did not keep fails, whatever it went through.
  if (status == Status::Ok && !r.recordError.empty()) return Status::LocalFile;
  return status;
}

Status RunOnPorts(const PortRunOptions& options, Reporter& reporter) {
  std::atomic<bool> interrupted{false};
  // Each port's unit on its own thread, line and stop flag.
  std::vector<std::unique_ptr<PortUnit>> units;
  for (const std::string& path : options.ports) {
    job::Unit unit{options.record, path, options.record ? records::PortUsbIds(path) : records::UsbIds{}};
    units.push_back(std::make_unique<PortUnit>(options.setup ? options.setup(path) : LinkSetup{}, std::move(unit),
                                               reporter, options.rework));
  }
  std::vector<Status> statuses(units.size(), Status::Ok);

  auto interrupt = [&] {
    interrupted = true;
    if (options.stop) *options.stop = true;
    for (auto& u : units) u->Stop();
  };
  // Output that cannot be written (a closed pipe) stops the run as Ctrl-C does.
  reporter.OnOutputFailed(interrupt);
  {
    // Made before the threads: from here a signal is an event, not the end.
    SignalWatcher signals;
    std::atomic<std::size_t> running{0};
    for (std::size_t i = 0; i < units.size(); ++i) {
      const std::string& path = options.ports[i];
      ++running;
      PortUnit& unit = *units[i];
      const bool started = unit.Start(unit.sink, [&, i, path, detail = &unit.sink](job::Job& job) {
        const job::Result r = job.Run(options.plan ? options.plan(path) : job::Steps{});
        statuses[i] = StatusOf(r);
        const std::string text = detail->For(r);
        reporter.Result(path, statuses[i], text, r.bytesSent, std::chrono::duration<double>(r.elapsed).count());
        if (options.finished) options.finished(path, statuses[i], text, r);
        if (--running == 0) signals.Wake();
      });
      if (!started) {
        --running;
        statuses[i] = Status::Failed;
        reporter.Result(path, Status::Failed, "no thread could be started for the port", 0, 0);
      }
    }
    // The main thread only watches for signals while the ports work; the
    // last port to end wakes it. (The hour is only a bound.)
    while (running > 0) {
      if (signals.Wait(std::chrono::hours(1)) == 0) continue;
      interrupt();
    }
    for (auto& u : units) u->Join();
  }
  reporter.OnOutputFailed({});
  reporter.Finish();
  if (interrupted) statuses.push_back(Status::Interrupted);
  return Overall(statuses);
}

}  // namespace zv::cli
