// One unit's job: connect, firmware, picture, serial number, the functional
// test, a console line, release. Written once, for every front end: the
// command line runs it on a thread per port, the station on a thread per
// slot, the main window step by step from its buttons. Each step logs the
// shared tables' lines, writes its record row, and reports typed events to a
// sink the front end supplies; the job itself never prints and never touches
// a window.
//
// A job runs on one Session on the caller's thread. The stop flag (the
// front end's: a cancel button, a signal) is looked at before every step
// and, through the session, before every exchange; Stop() also ends a wait
// for a reply at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "job/SerialPool.h"
#include "plan/Plan.h"
#include "plan/Runner.h"
#include "production/ImageLoader.h"
#include "records/OpenRow.h"
#include "records/Record.h"
#include "session/Session.h"

namespace zv::job {

enum class Step { Connect, Firmware, Picture, Serial, Test, Console, Release };

// A file read for sending, shared read-only by every unit that sends it.
struct Payload {
  std::string path;                  // what the record names
  std::optional<std::int64_t> size;  // the file's size when `data` was read from it
  std::vector<std::uint8_t> data;
};

// What a unit goes through between its connect and its release, in this
// order; an empty member is a step not taken.
struct Steps {
  std::shared_ptr<const Payload> firmware;
  std::shared_ptr<const Payload> picture;
  std::shared_ptr<SerialPool> serials;  // the next number for this unit
  // A number drawn from `serials` for this unit as it started (the station
  // gives them in the order of its slots): written instead of the next
  // one. Should the unit never reach its write, or the instrument decline
  // it, it goes back to `serials`.
  std::optional<std::string> serial;
  std::shared_ptr<const plan::TestPlan> test;  // the functional test, after the serial number
  plan::Prompter* prompter = nullptr;          // asks the test's prompts; none: they fail
  std::optional<std::string> console;          // one console line (UTF-8)
};

struct StepResult {
  Step step = Step::Connect;
  Outcome outcome = Outcome::Success;
  OpenError why = OpenError::None;               // connect: what the port said
  TransferStage stage = TransferStage::Opening;  // transfers: where it ended
  std::size_t sent = 0;                          // transfers: payload bytes accepted
  std::string model, serial;                     // serial: the number written (or tried)
  std::string reply;                             // console: the instrument's line
  // The step did not start, or its row was not kept, because the record
  // cannot be written (recordError says why).
  bool recordFailed = false;
  std::string recordError;
  // serial: the number is taken by another unit (holder says where) and
  // no rework was confirmed; nothing was sent.
  std::optional<records::SerialHolder> taken;
  bool declined = false;                 // serial: the instrument answered "Rexecu error": the number is not in it
  bool infoSent = false;                 // serial: WRITEINFO went out, so the unit may hold the number
  std::optional<plan::TestResult> test;  // test: every step's verdict and measurement
  // A test that failed a limit (or its operator) has Success as its
  // outcome: the instrument did all it was asked.
  bool Ok() const { return outcome == Outcome::Success && !recordFailed && (!test || test->Passed()); }
};

struct Result {
  StepResult last;            // the step that ended the job (the last one when all passed)
  std::string recordError;    // a row of the job could not be kept: the unit fails with this reason
  bool released = false;      // the release frame went out
  bool stopped = false;       // the stop flag was raised during the job
  std::size_t bytesSent = 0;  // payload bytes of every transfer
  std::chrono::steady_clock::duration elapsed{};
  bool Ok() const { return last.Ok() && !stopped && recordError.empty(); }
};

// What a job reports, on the job's thread. Only Line is required.
class Sink {
 public:
  virtual ~Sink() = default;
  // One activity-log line, from the shared tables.
  virtual void Line(std::string_view line) = 0;
  virtual void StepStarted(Step) {}
  // Payload bytes accepted of the total (never past it).
  virtual void Progress(Step, std::size_t /*sent*/, std::size_t /*total*/) {}
  virtual void StepEnded(const StepResult&) {}
  // The console's reply line as it came (with its line end).
  virtual void Reply(std::string_view) {}
  // A test's steps and measurements as they come (its log lines come too).
  virtual void TestStepStarted(std::size_t /*index*/, std::size_t /*count*/, const plan::Step&) {}
  virtual void Measured(const plan::Measurement&) {}
  virtual void TestStepEnded(const plan::Step&, const plan::StepOutcome&) {}
  // The model and serial number now in the unit.
  virtual void Identity(const std::string& /*model*/, const std::string& /*serial*/) {}
  // The record could not keep a row (SQLite's own words): the job ends
  // there and the unit counts as failed.
  virtual void RecordError(const std::string&) {}
  // The serial number about to be written is taken (`holder` says where
  // and when; the line saying so was logged). True writes it all the same,
  // as rework of the unit that holds it. Called on the job's thread before
  // anything is sent; the default, and every front end's unless its
  // operator says yes, is no. The command line answers it with --rework;
  // scripted mode with a step `rework yes` given before the click that
  // writes (it answers the next question, as `file` answers the next file
  // chooser); the window and the station ask, 取消 being the default.
  virtual bool ConfirmRework(const records::SerialHolder& /*holder*/) { return false; }
};

// Where and when a number was taken, as the job's log line says it.
std::string SerialTakenText(const records::SerialHolder& holder);

class Job {
 public:
  // `port` is the device path as opened; `record` may be null (no record);
  // `stop` may be null. All of them outlive the job.
  Job(Session& session, Sink& sink, records::Record* record, std::string port, records::UsbIds usb = {},
      const std::atomic<bool>* stop = nullptr);

  // The steps one by one.
  StepResult Connect();
  // `payload` must stay as it is until the step returns. `fileLines`: the
  // lines of its file's reading when that was this unit's own act (the
  // window reads the file at the click that sends it): the row begins
  // with them.
  StepResult Transfer(TransferKind kind, const Payload& payload, std::span<const std::string> fileLines = {});
  // Takes the next number; a number the instrument refused ("Rexecu error",
  // so not burned in) goes back for the next unit. After a lost port,
  // silence or a garbled reply it stays taken: the number may be in the
  // unit, and its row says so. A number the record holds for another unit
  // is passed over for the next one.
  StepResult WriteSerial(SerialPool& serials);
  // The same with `first`, drawn from `serials` before, as the first
  // number tried.
  StepResult WriteSerial(SerialPool& serials, const std::string& first);
  // Writes this number: checked first (its characters, the record, the
  // look-up of the number in the record, and for a number taken the sink's
  // ConfirmRework); nothing is sent when a check fails.
  StepResult WriteSerial(const std::string& model, const std::string& serial);
  // The functional test. The outputs it switched on are switched off at
  // its end, pass or fail, also after a stop, while the port is there. A
  // plan for other models than the one just written is not run.
  StepResult Test(const plan::TestPlan& plan, plan::Prompter* prompter = nullptr);
  StepResult Console(std::string_view line);
  // ":SYSTEM:LOCAL" and the port closed; "仪器已断开连接" is logged only when
  // the frame went out (Success). After a lost port the port is only
  // closed (PortLost). The unit's run ends here.
  Outcome Release();

  // The unit's run on this job's port begins with Connect (a new
  // connection is a new unit) and ends with Release or the loss of the
  // port; every row in between carries its id.
  std::string RunId() const;

  // Connect, the plan's steps, release: the first step that fails ends it.
  Result Run(const Steps& steps);

  // From any thread: the step in progress ends at once, nothing more is
  // sent but ":STOP" to an open transfer and the release.
  void Stop();

 private:
  bool Stopped() const;
  StepResult Cancelled(Step step);
  void Line(records::OpenRow& row, std::string_view line);
  void Lines(records::OpenRow& row, const std::vector<const char*>& lines);
  void Lines(records::OpenRow& row, const std::vector<std::string>& lines);
  void End(records::OpenRow& row, zv::Outcome outcome);
  void End(records::OpenRow& row, records::Outcome outcome);
  // The port went away: the unit's run ends with it.
  void Lost();
  // False, with the step's line, when the record cannot be written: the
  // step must not start.
  bool Recordable(records::OpenRow& row, StepResult& r);
  StepResult WriteDrawn(SerialPool& serials, std::optional<std::string> first);
  // WriteSerial after its number was looked up (`checked`) or not.
  StepResult Write(const std::string& model, const std::string& serial, bool checked);

  Session& session_;
  Sink& sink_;
  records::Record* record_;
  const std::string port_;
  const records::UsbIds usb_;
  const std::atomic<bool>* stop_;
  std::atomic<bool> stopped_{false};
  bool lost_ = false;        // the port went away: nothing more to say to it
  std::string recordError_;  // a row of this job that the record did not keep
  std::string model_;        // written by this job's serial step
};

}  // namespace zv::job
