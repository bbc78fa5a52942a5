// One unit and what runs its steps: the unit's own session (its line), the
// thread its job runs on, the stop flag, and the unit's identity in the
// record (the record, the port as given, its USB ids), which every job it
// makes carries into its rows. The command line runs one for each port, the
// station one for each slot, the main window one for the port it connects;
// each front end is only the sink its jobs report to.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "job/Job.h"
#include "records/Record.h"
#include "session/Session.h"

namespace zv::job {

// Where a unit's rows go and what they name.
struct Unit {
  records::Record* record = nullptr;  // may be null: no record
  std::string port;                   // the port as given (as listed)
  records::UsbIds usb;
};

class UnitRunner {
 public:
  using Body = std::function<void(Job& job)>;

  explicit UnitRunner(LinkSetup setup, Unit unit = {}) : session_(std::move(setup)), unit_(std::move(unit)) {}
  virtual ~UnitRunner() { Join(); }
  UnitRunner(const UnitRunner&) = delete;
  UnitRunner& operator=(const UnitRunner&) = delete;

  // A unit on another port (the window connects where it is told): only
  // while no step runs.
  void SetUnit(Unit unit) { unit_ = std::move(unit); }
  const Unit& GetUnit() const { return unit_; }
  Session& GetSession() { return session_; }

  // A job for this unit's steps on the caller's thread, reporting to
  // `sink` (which outlives it); Stop() ends it.
  Job MakeJob(Sink& sink) { return Job(session_, sink, unit_.record, unit_.port, unit_.usb, &stop_); }

  // Runs `body` with a job of this unit on a thread of its own; `sink`
  // outlives the thread (Join). False when no thread could be started
  // (nothing ran).
  bool Start(Sink& sink, Body body);
  // From any thread: the step in progress ends at once, and no other starts.
  void Stop();
  // Before the next run of a unit that runs its steps one after another
  // (the window's): a stop or cancel left from the last one is forgotten.
  void Resume();
  void Join();
  bool Joinable() const { return thread_.joinable(); }

 protected:
  // Stop()'s own part for what else the job waits on (an operator's
  // answer), after the flag is raised and before the line's wait ends.
  virtual void Stopping() {}

 private:
  Session session_;
  Unit unit_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace zv::job
