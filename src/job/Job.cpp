#include "job/Job.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "job/TestLines.h"
#include "platform/PortList.h"
#include "production/UnitNumber.h"
#include "records/LogFile.h"
#include "records/RowFacts.h"
#include "session/ConsoleLine.h"
#include "texts/OutcomeText.h"
#include "texts/RecordText.h"
#include "texts/TestText.h"

namespace zv::job {
namespace {

records::Operation OperationOf(TransferKind kind) {
  return kind == TransferKind::Firmware ? records::Operation::Firmware : records::Operation::Picture;
}

Step StepOf(TransferKind kind) { return kind == TransferKind::Firmware ? Step::Firmware : Step::Picture; }

// A transfer's progress as the sink takes it: the last frame counts a whole
// 62 bytes, the figure stops at the total.
class ProgressRelay final : public TransferObserver {
 public:
  ProgressRelay(Sink& sink, Step step) : sink_(sink), step_(step) {}
  void Progress(std::size_t sent, std::size_t total) override { sink_.Progress(step_, std::min(sent, total), total); }
  void Ended(const TransferResult&) override {}

 private:
  Sink& sink_;
  Step step_;
};

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// "2027-01-04 19:50:12", local time, as the operator's clock reads it.
std::string LocalText(std::int64_t ms) {
  const std::tm tm = records::LocalTime(ms);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace

std::string SerialTakenText(const records::SerialHolder& h) {
  return text::SerialTakenLine(h.serial, LocalText(h.whenMs), h.station, h.port, h.maybe, h.block);
}

Job::Job(Session& session, Sink& sink, records::Record* record, std::string port, records::UsbIds usb,
         const std::atomic<bool>* stop)
    : session_(session), sink_(sink), record_(record), port_(std::move(port)), usb_(std::move(usb)), stop_(stop) {}

void Job::Stop() {
  stopped_ = true;
  session_.Cancel();
}

bool Job::Stopped() const { return stopped_ || (stop_ && *stop_); }

// A step that a stop kept from starting: nothing went out for it.
StepResult Job::Cancelled(Step step) {
  StepResult r;
  r.step = step;
  r.outcome = Outcome::Cancelled;
  sink_.StepStarted(step);
  sink_.StepEnded(r);
  return r;
}

void Job::Line(records::OpenRow& row, std::string_view line) {
  row.Log(line);
  sink_.Line(line);
}

void Job::Lines(records::OpenRow& row, const std::vector<const char*>& lines) {
  for (const char* line : lines) Line(row, line);
}

void Job::Lines(records::OpenRow& row, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Line(row, line);
}

void Job::End(records::OpenRow& row, records::Outcome outcome) {
  std::string error;
  if (row.End(outcome, &error)) return;
  // No unit without its record: the job stops here, failed, with the reason.
  if (recordError_.empty()) recordError_ = error;
  sink_.Line(std::string(text::kRecordRowFailed) + error);
  sink_.RecordError(error);
}

void Job::Lost() {
  lost_ = true;
  if (record_) record_->EndRun(port_, records::Outcome::PortLost);
}

std::string Job::RunId() const { return record_ ? record_->RunOf(port_) : std::string(); }

bool Job::Recordable(records::OpenRow& row, StepResult& r) {
  if (!record_ || record_->State() != records::RecordState::Unwritable) return true;
  Line(row, std::string(text::kRecordUnwritable) + record_->Problem());
  row.Discard();
  r.outcome = Outcome::Invalid;
  r.recordFailed = true;
  r.recordError = record_->Problem();
  return false;
}

void Job::End(records::OpenRow& row, zv::Outcome outcome) { End(row, records::RecordOutcome(outcome)); }

StepResult Job::Connect() {
  lost_ = false;
  // A new connection starts without an earlier operation's stop. The flag
  // is looked at after the resume: a stop raised since is kept.
  session_.Resume();
  if (Stopped()) {
    session_.Cancel();
    return Cancelled(Step::Connect);
  }
  sink_.StepStarted(Step::Connect);
  // A new connection is a new unit: its run, and nothing of the last one's.
  if (record_) record_->BeginRun(port_, usb_);
  records::OpenRow row(record_, records::Operation::Connect, port_, usb_);
  // The rows name the port as it was given (as listed); the system opens
  // its device path.
  ConnectResult c = session_.Connect(DevicePathFor(port_));
  if (Stopped() && c.outcome != Outcome::Success) c.outcome = Outcome::Cancelled;
  Lines(row, text::ConnectLines(c));
  if (c.outcome == Outcome::Success && record_ && record_->State() == records::RecordState::Unwritable)
    Line(row, text::kRecordUnwritableService);
  End(row, c.outcome);
  lost_ = c.outcome != Outcome::Success;
  if (lost_ && record_) record_->EndRun(port_, records::RecordOutcome(c.outcome));
  StepResult r;
  r.step = Step::Connect;
  r.outcome = c.outcome;
  r.why = c.why;
  sink_.StepEnded(r);
  return r;
}

StepResult Job::Transfer(TransferKind kind, const Payload& payload, std::span<const std::string> fileLines) {
  const Step step = StepOf(kind);
  if (Stopped()) {
    // The file was read for this unit: its reading is the step's row.
    if (!fileLines.empty()) {
      records::OpenRow row(record_, OperationOf(kind), port_, usb_);
      row.File(payload.path, {});
      for (const std::string& line : fileLines) row.Log(line);
      End(row, Outcome::Cancelled);
    }
    return Cancelled(step);
  }
  sink_.StepStarted(step);
  records::OpenRow row(record_, OperationOf(kind), port_, usb_);
  {
    StepResult refused;
    refused.step = step;
    if (!Recordable(row, refused)) {
      sink_.StepEnded(refused);
      return refused;
    }
  }
  row.File(payload.path, payload.size, payload.data);
  for (const std::string& line : fileLines) row.Log(line);
  if (const char* starting = text::TextsOf(kind).starting) Line(row, starting);
  ProgressRelay progress(sink_, step);
  TransferResult t = session_.Run(kind, payload.data, &progress, stop_);
  Lines(row, text::TransferLines(kind, t));
  row.Frames(t);
  End(row, t.outcome);
  if (t.outcome == Outcome::PortLost) Lost();
  StepResult r;
  r.step = step;
  r.outcome = t.outcome;
  r.stage = t.stage;
  r.sent = std::min(t.sent, payload.data.size());
  sink_.StepEnded(r);
  return r;
}

StepResult Job::WriteSerial(const std::string& model, const std::string& serial) { return Write(model, serial, false); }

StepResult Job::Write(const std::string& model, const std::string& serial, bool checked) {
  if (Stopped()) return Cancelled(Step::Serial);
  sink_.StepStarted(Step::Serial);
  records::OpenRow row(record_, records::Operation::Serial, port_, usb_);
  StepResult r;
  r.step = Step::Serial;
  r.model = model;
  r.serial = serial;
  auto refuse = [&](std::string_view line) {
    if (!line.empty()) Line(row, line);
    End(row, records::Outcome::FileError);
    r.outcome = Outcome::Invalid;
    sink_.StepEnded(r);
    return r;
  };
  // An LF, an ENQ or a blank would end or split the frame's fields, and
  // the unit would keep another number than the record says.
  if (!SerialNumberValid(model, serial)) return refuse(text::kSerialFormat);
  if (!Recordable(row, r)) {
    sink_.StepEnded(r);
    return r;
  }
  records::RecordStore* store = record_ ? record_->Keeping() : nullptr;
  if (store && !checked) {
    // One number, one unit: a number another run holds (or may hold) is
    // written again only as a rework the operator confirms.
    const records::SerialLookUp look = store->LookUpSerial(serial, record_->RunOf(port_));
    if (look.lineUnreachable) Line(row, text::kSerialLineNotAsked);
    if (look.holder) {
      Line(row, SerialTakenText(*look.holder));
      if (!sink_.ConfirmRework(*look.holder)) {
        r.taken = look.holder;
        return refuse({});
      }
      Line(row, text::kSerialRework);
    }
  }
  // A stop while the number was looked up or the rework asked: nothing
  // went out, and the number is still free.
  if (Stopped()) {
    Lines(row, text::WriteInfoLines(Outcome::Cancelled));
    End(row, Outcome::Cancelled);
    r.outcome = Outcome::Cancelled;
    sink_.StepEnded(r);
    return r;
  }
  bool declined = false;
  r.infoSent = true;
  Outcome o = session_.WriteInfo(model, serial, &declined);
  // The row keeps the number it carried when the unit holds it, or may
  // (silence, garbage, a lost port); one the instrument said no to is not
  // the unit's, and the next unit gets it.
  if (!declined) row.Serial(model, serial, true);
  if (o == Outcome::Success) {
    model_ = model;
    if (record_) record_->NoteUnit(port_, model, serial);
    sink_.Identity(model, serial);
  }
  Lines(row, text::WriteInfoLines(o));
  End(row, o);
  if (o == Outcome::PortLost) Lost();
  r.outcome = o;
  r.declined = declined;
  sink_.StepEnded(r);
  return r;
}

StepResult Job::WriteSerial(SerialPool& serials) { return WriteDrawn(serials, std::nullopt); }

StepResult Job::WriteSerial(SerialPool& serials, const std::string& first) { return WriteDrawn(serials, first); }

StepResult Job::WriteDrawn(SerialPool& serials, std::optional<std::string> first) {
  if (Stopped()) {
    if (first) serials.GiveBack(*first);
    return Cancelled(Step::Serial);
  }
  records::RecordStore* store = record_ && serials.FromSeries() ? record_->Keeping() : nullptr;
  SerialPool::Drawn drawn;
  // A number the record holds for another unit (written by hand, or by a
  // tool that kept no series) is passed over: the series goes on to the next.
  for (int tries = 0; tries < 1000; ++tries) {
    if (first) {
      drawn.serial = std::exchange(first, std::nullopt);
    } else {
      drawn = serials.Draw();
    }
    if (!drawn.serial) break;
    if (store && store->LookUpSerial(*drawn.serial, record_->RunOf(port_)).holder) {
      drawn.serial.reset();
      continue;
    }
    StepResult r = Write(serials.Model(), *drawn.serial, store != nullptr);  // looked up above
    // Refused, or never sent (a stop, a record that cannot keep the row),
    // the number was not burned in: the next unit gets it. After silence,
    // garbage or a lost port it may be in the unit: never reused.
    if (r.declined || !r.infoSent) serials.GiveBack(*drawn.serial);
    return r;
  }
  // Front ends check the series before they start; this is the last guard.
  sink_.StepStarted(Step::Serial);
  records::OpenRow row(record_, records::Operation::Serial, port_, usb_);
  switch (drawn.why) {
    case SerialPool::Drawn::Why::BlockUsedUp: Line(row, text::kSerialBlockUsedUp); break;
    case SerialPool::Drawn::Why::Fault: Line(row, std::string(text::kSerialSeriesFailed) + drawn.error); break;
    default: Line(row, text::kSerialsUsedUp); break;
  }
  End(row, records::Outcome::FileError);
  StepResult r;
  r.step = Step::Serial;
  r.outcome = Outcome::Invalid;
  r.model = serials.Model();
  sink_.StepEnded(r);
  return r;
}

namespace {

// The runner's news as the job's: log lines and the sink's events.
class TestRelay final : public plan::Observer {
 public:
  TestRelay(Sink& sink, std::size_t count, std::function<void(const std::string&)> line)
      : sink_(sink), count_(count), line_(std::move(line)) {}
  void StepStarted(std::size_t index, const plan::Step& step) override { sink_.TestStepStarted(index, count_, step); }
  void Measured(const plan::Measurement& m) override {
    line_(MeasurementText(m) + text::kColon + (m.pass ? text::kStepPassed : text::kStepFailed));
    sink_.Measured(m);
  }
  void StepEnded(const plan::Step& step, const plan::StepOutcome& o) override {
    if (o.outcome == Outcome::Refused && step.kind == plan::Kind::Measure && !o.reply.empty())
      line_(std::string(text::kReplyUnreadable) + o.reply);
    if (o.outcome != Outcome::Success)
      if (const char* why = text::ReplyFailureLine(o.outcome)) line_(why);
    if (step.kind == plan::Kind::Console && o.outcome == Outcome::Success && o.verdict == plan::Verdict::Fail)
      line_(std::string(text::kReplyNotExpected) + o.reply);
    line_(StepLine(o.index, count_, step, o));
    sink_.TestStepEnded(step, o);
  }

 private:
  Sink& sink_;
  std::size_t count_;
  std::function<void(const std::string&)> line_;
};

}  // namespace

namespace {

// The row's account of a test: the plan's verdict, its first failing step
// and every measurement of every step that ran.
records::TestFacts FactsOf(const plan::TestPlan& plan, const plan::TestResult& t) {
  records::TestFacts f;
  f.plan = plan.name;
  f.verdict = std::string(plan::Name(t.verdict));
  if (t.failingStep && *t.failingStep < plan.steps.size()) f.failingStep = plan.steps[*t.failingStep].name;
  for (const plan::StepOutcome& o : t.steps)
    for (const plan::Measurement& m : o.measurements)
      f.measurements.push_back({m.stepName, m.channel, std::string(plan::Key(m.quantity)), m.value,
                                std::string(plan::Unit(m.quantity)), m.limit.low, m.limit.high, m.pass, m.timeMs});
  return f;
}

}  // namespace

StepResult Job::Test(const plan::TestPlan& plan, plan::Prompter* prompter) {
  if (Stopped()) return Cancelled(Step::Test);
  sink_.StepStarted(Step::Test);
  records::OpenRow row(record_, records::Operation::Test, port_, usb_);
  StepResult r;
  r.step = Step::Test;
  if (!Recordable(row, r)) {
    sink_.StepEnded(r);
    return r;
  }
  auto line = [this, &row](const std::string& text) { Line(row, text); };
  line(text::kTestStarting + plan.name);
  if (!model_.empty() && !plan.ForModel(model_)) {
    line(text::kTestNotForModel + model_);
    row.Test(plan.path, std::nullopt, plan.sha256, {plan.name, "error", {}, {}});
    End(row, records::Outcome::FileError);
    r.outcome = Outcome::Invalid;
    sink_.StepEnded(r);
    return r;
  }
  TestRelay relay(sink_, plan.steps.size(), line);
  plan::RunSetup setup;
  setup.observer = &relay;
  setup.prompter = prompter;
  setup.stop = stop_;
  plan::TestResult t = plan::Run(session_, plan, setup);
  if (!t.switchedOff.empty()) {
    std::string channels;
    for (const std::string& ch : t.switchedOff) channels += (channels.empty() ? "" : " ") + ch;
    line(text::kOutputsOff + channels);
  }
  line(t.Passed() ? std::string(text::kTestPassed) : text::kTestFailed + FailureText(plan, t));
  row.Test(plan.path, std::nullopt, plan.sha256, FactsOf(plan, t));
  // A unit that did all it was asked and failed its limits is a failed
  // test; one that did not answer is its outcome.
  if (t.outcome == Outcome::Success && !t.Passed()) {
    End(row, records::Outcome::Failed);
  } else {
    End(row, t.outcome);
  }
  lost_ = t.outcome == Outcome::PortLost;
  r.outcome = t.outcome;
  r.test = std::move(t);
  sink_.StepEnded(r);
  return r;
}

StepResult Job::Console(std::string_view line) {
  if (Stopped()) return Cancelled(Step::Console);
  sink_.StepStarted(Step::Console);
  records::OpenRow row(record_, records::Operation::Console, port_, usb_);
  TextResult t = session_.Console(line);
  StepResult r;
  r.step = Step::Console;
  r.outcome = t.outcome;
  if (t.outcome == Outcome::Invalid) {
    // Front ends refuse such a line before a job exists; this is the last guard.
    const char* why = text::ConsoleLineRefusal(CheckConsoleLine(line).fault);
    Line(row, why ? why : text::kConsoleTooLong);
  } else {
    if (const char* why = text::ReplyFailureLine(t.outcome)) Line(row, why);
    // Whatever the instrument answered is shown, even a line it did not
    // begin with 'R' (an empty line).
    if (t.outcome == Outcome::Success || t.outcome == Outcome::Refused) {
      r.reply = WithoutLineEnd(t.reply);
      row.Log(r.reply);
      sink_.Reply(t.reply);
    }
  }
  End(row, t.outcome);
  if (t.outcome == Outcome::PortLost) Lost();
  sink_.StepEnded(r);
  return r;
}

Outcome Job::Release() {
  if (lost_ || !session_.IsOpen()) {
    session_.Close();
    if (record_) record_->EndRun(port_, records::Outcome::PortLost);
    return Outcome::PortLost;
  }
  const Outcome o = session_.Disconnect();
  if (record_) record_->EndRun(port_, o == Outcome::Success ? records::Outcome::Success : records::RecordOutcome(o));
  if (o == Outcome::Success) {
    if (record_) record_->LogFor(text::kDisconnected, port_);
    sink_.Line(text::kDisconnected);
  }
  return o;
}

Result Job::Run(const Steps& steps) {
  const auto started = std::chrono::steady_clock::now();
  Result result;
  auto account = [&](StepResult r) {
    if (r.step == Step::Firmware || r.step == Step::Picture) result.bytesSent += r.sent;
    result.last = std::move(r);
    return result.last.Ok();
  };
  // A row the record did not keep ends the job: no unit without its record.
  auto kept = [this] { return recordError_.empty(); };
  bool written = false;  // the serial number's step was taken
  if (account(Connect()) && kept()) {
    bool ok = true;
    if (ok && steps.firmware) ok = account(Transfer(TransferKind::Firmware, *steps.firmware)) && kept();
    if (ok && steps.picture) ok = account(Transfer(TransferKind::Picture, *steps.picture)) && kept();
    if (ok && steps.serials) {
      written = true;
      ok = account(steps.serial ? WriteSerial(*steps.serials, *steps.serial) : WriteSerial(*steps.serials)) && kept();
    }
    if (ok && steps.test) ok = account(Test(*steps.test, steps.prompter)) && kept();
    if (ok && steps.console) ok = account(Console(*steps.console)) && kept();
    result.released = Release() == Outcome::Success;
  } else if (!kept()) {
    result.released = Release() == Outcome::Success;
  }
  // The job ended before the write: the unit's number is not in it.
  if (!written && steps.serials && steps.serial) steps.serials->GiveBack(*steps.serial);
  result.recordError = recordError_;
  result.stopped = Stopped();
  if (result.stopped && result.last.Ok()) result.last.outcome = Outcome::Cancelled;
  result.elapsed = std::chrono::steady_clock::now() - started;
  return result;
}

}  // namespace zv::job
