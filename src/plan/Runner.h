// Runs a test plan on one session: each step's frames, each measurement
// judged against its limits, a verdict per step and for the whole test.
// The outputs the plan switched on are switched off at its end, whether it
// passed, failed or was stopped, while the port is there.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plan/Plan.h"
#include "session/Session.h"

namespace zv::plan {

enum class Verdict {
  Pass,
  Fail,   // a measurement outside its limits, a reply not as expected, the operator said FAIL
  Error,  // no answer to judge: refused, unreadable, silent, lost, stopped, a prompt nobody could answer
};
std::string_view Name(Verdict v);  // "pass", "fail", "error"

struct Measurement {
  std::size_t step = 0;  // index in the plan
  std::string stepName;
  std::string channel;
  Quantity quantity = Quantity::Voltage;
  double value = 0;
  std::string valueText;  // as the reply gave it
  Limit limit;
  bool pass = false;
  std::int64_t timeMs = 0;  // UTC, ms since the epoch
};

// How a prompt was answered.
enum class Answer {
  Pass,
  Fail,
  PassNotAsked,  // passed without asking (--yes): recorded as not asked
  Unavailable,   // nobody to ask
};

struct StepOutcome {
  std::size_t index = 0;
  Verdict verdict = Verdict::Pass;
  // What the instrument did: Success, Refused (an error reply, or one the
  // patterns cannot read), NoReply, PortLost, Cancelled.
  Outcome outcome = Outcome::Success;
  int attempts = 0;
  std::vector<Measurement> measurements;       // of the last attempt
  std::string reply;                           // measure, console: the last reply line, without its line end
  bool notAsked = false;                       // prompt: passed by --yes
  std::chrono::steady_clock::duration took{};  // every attempt
};

struct TestResult {
  Verdict verdict = Verdict::Pass;
  std::optional<std::size_t> failingStep;  // the first step that did not pass
  Outcome outcome = Outcome::Success;      // of that step (Success for a judged failure)
  std::vector<StepOutcome> steps;          // of the steps that ran
  std::vector<std::string> switchedOff;    // channels switched off at the end
  bool Passed() const { return verdict == Verdict::Pass; }
  // The first measurement outside its limits, if a failure was one.
  const Measurement* FirstFailure() const;
};

// What the runner tells as it goes, on the running thread.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void StepStarted(std::size_t /*index*/, const Step&) {}
  virtual void Measured(const Measurement&) {}
  virtual void StepEnded(const Step&, const StepOutcome&) {}
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // The question of a prompt step; a stop may end the wait (Unavailable).
  virtual Answer Ask(const Step& step) = 0;
};

struct RunSetup {
  Observer* observer = nullptr;
  Prompter* prompter = nullptr;             // none: a prompt is Unavailable
  const std::atomic<bool>* stop = nullptr;  // looked at before every step and during a wait
  // Waits out a wait step; false when a stop ended it. Empty: a real wait
  // that a stop cuts short.
  std::function<bool(std::chrono::milliseconds)> sleep;
  // UTC ms for a measurement's time. Empty: the system clock.
  std::function<std::int64_t()> now;
};

TestResult Run(Session& session, const TestPlan& plan, const RunSetup& setup = {});

// The number a pattern's first group finds in `reply`.
std::optional<std::pair<double, std::string>> ReadQuantity(const Pattern& pattern, const std::string& reply);

}  // namespace zv::plan
