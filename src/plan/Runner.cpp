/*
 * Walks a plan's steps in order against one session and gathers the outcomes into a TestResult.
 * Each step is run by Run1::Once, again while it does not pass and retries remain, and only its
 * last attempt is reported and kept. The first step that does not pass fixes the verdict of the
 * whole test, even when later steps still run. Run1 lives for the whole run because its record of
 * switched outputs is what the final switch-off works from.
 */
#include "plan/Runner.h"

#include <algorithm>
#include <charconv>
#include <thread>

namespace zv::plan {
namespace {

bool Stopped(const RunSetup& setup, Session& session) { return (setup.stop && *setup.stop) || session.StopRequested(); }

// A wait that a stop ends within a few milliseconds; nothing is sent.
bool SleepUnlessStopped(const RunSetup& setup, Session& session, std::chrono::milliseconds ms) {
  // Counted on the steady clock, so that setting the system clock neither stretches nor cuts a
  // wait.
  const auto end = std::chrono::steady_clock::now() + ms;
  for (;;) {
    if (Stopped(setup, session)) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    // Sleeps in slices of at most 10 ms, looking for a stop between them: 25 ms is slept as about
    // 10, 10 and 5. The type is spelled out because std::min needs both arguments in one duration
    // type.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(10)));
  }
}

std::int64_t SystemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Drops every CR and LF at the end, so "OK\r\n" becomes "OK"; line breaks inside the text stay.
std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// An instrument that said nothing judgable: the outcome's verdict.
Verdict VerdictOf(Outcome o) { return o == Outcome::Success ? Verdict::Pass : Verdict::Error; }

// Which outputs are on by the plan's doing, so that its end can switch
// them off: an output whose ON frame went out may be on, answered or not.
class Outputs {
 public:
  void Switched(const std::string& channel, bool on) {
    auto it = std::find(on_.begin(), on_.end(), channel);
    if (on && it == on_.end()) on_.push_back(channel);
    if (!on && it != on_.end()) on_.erase(it);
  }
  std::vector<std::string> On() const {
    // In name order, so that the final switch-off does not depend on the order in which the plan
    // switched the outputs on.
    std::vector<std::string> sorted = on_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

 private:
  std::vector<std::string> on_;
};

class Run1 {
 public:
  // Keeps references only: the session and the setup must outlive this object.
  Run1(Session& session, const RunSetup& setup) : session_(session), setup_(setup) {}

  StepOutcome Once(std::size_t index, const Step& step);
  Outputs outputs;

 private:
  Outcome Output(const std::string& channel, const std::string& state) {
    const Outcome o = session_.SendOutputState(channel, state);
    // A frame that went out may have switched the output, answered or not.
    if (o != Outcome::PortLost && (o != Outcome::Cancelled || state == "ON")) outputs.Switched(channel, state == "ON");
    return o;
  }

  Session& session_;
  const RunSetup& setup_;
};

StepOutcome Run1::Once(std::size_t index, const Step& step) {
  StepOutcome out;
  out.index = index;
  // Returns a copy of `out` as filled so far, so a reply stored before the call goes along with a
  // failed outcome.
  auto judged = [&](Outcome o) {
    out.outcome = o;
    out.verdict = VerdictOf(o);
    return out;
  };
  switch (step.kind) {
    case Kind::Mode: return judged(session_.SendConfigMode(step.first));
    case Kind::Set: return judged(session_.SendSourceSetpoints(step.channel, step.first, step.second));
    case Kind::Protect: return judged(session_.SendProtectionLimits(step.channel, step.first, step.second));
    case Kind::Protection: return judged(session_.SendProtectionSwitch(step.channel, step.first));
    case Kind::Display: return judged(session_.SendDisplayMode(step.first));
    case Kind::Output: {
      if (!step.channel.empty()) return judged(Output(step.channel, step.first));
      // Both channels, the second whatever the first gave, as the page does;
      // a stop or a lost port ends it there.
      Outcome ch1 = Output("CH1", step.first);
      if (ch1 == Outcome::Cancelled || ch1 == Outcome::PortLost) return judged(ch1);
      Outcome ch2 = Output("CH2", step.first);
      // The first channel's failure wins: CH1 Refused and CH2 Success give Refused, while a CH1
      // success leaves the result to CH2.
      return judged(ch1 != Outcome::Success ? ch1 : ch2);
    }
    case Kind::Wait: {
      const bool waited = setup_.sleep ? setup_.sleep(step.wait) : SleepUnlessStopped(setup_, session_, step.wait);
      // The stop is looked at again because one may arrive just as the wait ends, or the setup's
      // own sleep may not have noticed it.
      return judged(waited && !Stopped(setup_, session_) ? Outcome::Success : Outcome::Cancelled);
    }
    case Kind::Measure: {
      TextResult r = session_.QueryMeasureAll(step.channel);
      out.reply = WithoutLineEnd(r.reply);
      if (r.outcome != Outcome::Success) return judged(r.outcome);
      // Taken once after the reply, so all measurements of one reply carry the same time.
      const std::int64_t at = setup_.now ? setup_.now() : SystemNowMs();
      std::vector<Measurement> read;
      for (const Limit& limit : step.limits) {
        auto q = ReadQuantity(step.reply[static_cast<std::size_t>(limit.quantity)], out.reply);
        // A reply the plan cannot read is no measurement, pass or fail.
        if (!q) return judged(Outcome::Refused);
        Measurement m;
        m.step = index;
        m.stepName = step.name;
        m.channel = step.channel;
        m.quantity = limit.quantity;
        m.value = q->first;
        m.valueText = q->second;
        m.limit = limit;
        // Both limits belong to the range: with 4.9 to 5.1, a reading of exactly 5.1 passes.
        m.pass = m.value >= limit.low && m.value <= limit.high;
        m.timeMs = at;
        read.push_back(std::move(m));
      }
      // The outcome stays Success even when a limit is missed, because the instrument did answer;
      // only the verdict turns to Fail.
      out.outcome = Outcome::Success;
      out.verdict = Verdict::Pass;
      for (const Measurement& m : read)
        if (!m.pass) out.verdict = Verdict::Fail;
      out.measurements = std::move(read);
      return out;
    }
    case Kind::Console: {
      TextResult r = session_.Console(step.first);
      out.reply = WithoutLineEnd(r.reply);
      if (r.outcome != Outcome::Success) return judged(r.outcome);
      out.outcome = Outcome::Success;
      // The pattern may match anywhere in the reply unless it is anchored; without an expectation
      // any successful reply passes.
      const bool matches = !step.expect || std::regex_search(out.reply, *step.expect->regex);
      out.verdict = matches ? Verdict::Pass : Verdict::Fail;
      return out;
    }
    case Kind::Prompt: {
      const Answer a = setup_.prompter ? setup_.prompter->Ask(step) : Answer::Unavailable;
      // Checked before the answer is used: a stop can end the question as Unavailable, which would
      // otherwise be recorded as an Error with outcome Success instead of Cancelled.
      if (Stopped(setup_, session_)) return judged(Outcome::Cancelled);
      out.outcome = Outcome::Success;
      out.notAsked = a == Answer::PassNotAsked;
      out.verdict = a == Answer::Pass || a == Answer::PassNotAsked ? Verdict::Pass
                    : a == Answer::Fail                            ? Verdict::Fail
                                                                   : Verdict::Error;
      return out;
    }
  }
  return judged(Outcome::Invalid);
}

// The instrument cannot go on after these, whatever the plan says.
bool Ends(Outcome o) { return o == Outcome::NoReply || o == Outcome::PortLost || o == Outcome::Cancelled; }

}  // namespace

std::string_view Name(Verdict v) {
  switch (v) {
    case Verdict::Pass: return "pass";
    case Verdict::Fail: return "fail";
    case Verdict::Error: return "error";
  }
  return "error";
}

// Looks only into the first step that did not pass, so it gives null when that step was a console
// or prompt step, even if a later measurement failed too. The pointer points into `steps` and is
// good only while they stay unchanged.
const Measurement* TestResult::FirstFailure() const {
  if (!failingStep) return nullptr;
  // Searched by index because a test stopped between steps names a failing step that has no entry
  // in `steps`.
  for (const StepOutcome& s : steps)
    if (s.index == *failingStep)
      for (const Measurement& m : s.measurements)
        if (!m.pass) return &m;
  return nullptr;
}

std::optional<std::pair<double, std::string>> ReadQuantity(const Pattern& pattern, const std::string& reply) {
  std::smatch m;
  if (!pattern.regex || !std::regex_search(reply, m, *pattern.regex) || m.size() < 2 || !m[1].matched)
    return std::nullopt;
  std::string text = m[1].str();
  std::string_view digits = text;
  // std::from_chars takes no leading plus, so it is skipped for parsing only: "+5.02" gives 5.02
  // with the text "+5.02".
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::fixed);
  // The whole group must be a plain decimal number: "5.02V" and "1e3" are refused because parsing
  // ends before the text does.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return std::pair{v, text};
}

TestResult Run(Session& session, const TestPlan& plan, const RunSetup& setup) {
  TestResult result;
  Run1 run(session, setup);
  // Only the first call has effect, so a later failure after a continued one does not replace the
  // step, outcome or verdict.
  auto fail = [&](std::size_t index, const StepOutcome& o) {
    if (result.failingStep) return;
    result.failingStep = index;
    result.outcome = o.outcome;
    result.verdict = o.verdict;
  };
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    const Step& step = plan.steps[i];
    // A stop between steps fails the step that would have come next, without telling the observer
    // or adding an entry to `steps`.
    if (Stopped(setup, session)) {
      StepOutcome stopped;
      stopped.index = i;
      stopped.verdict = Verdict::Error;
      stopped.outcome = Outcome::Cancelled;
      fail(i, stopped);
      break;
    }
    if (setup.observer) setup.observer->StepStarted(i, step);
    StepOutcome o;
    const auto began = std::chrono::steady_clock::now();
    int attempts = 0;
    do {
      o = run.Once(i, step);
      // Counted before the test below, so `retries` is what comes on top of the first try: with 2
      // retries the counts 1 and 2 go on and 3 ends it.
      ++attempts;
    } while (o.verdict != Verdict::Pass && !Ends(o.outcome) && attempts <= step.retries && !Stopped(setup, session));
    o.attempts = attempts;
    o.took = std::chrono::steady_clock::now() - began;
    if (setup.observer) {
      // Sent after the last attempt, so the observer does not hear the measurements of attempts
      // that were repeated.
      for (const Measurement& m : o.measurements) setup.observer->Measured(m);
      setup.observer->StepEnded(step, o);
    }
    result.steps.push_back(o);
    if (o.verdict == Verdict::Pass) continue;
    fail(i, o);
    // A silent instrument, a lost port or a stop ends the run even when the step says to continue
    // on failure.
    if (Ends(o.outcome) || !step.continueOnFail) break;
  }
  // A failed or stopped test leaves no output on: the unit goes to its
  // release, and the next one onto the bed, with its outputs off.
  if (result.outcome != Outcome::PortLost) {
    for (const std::string& ch : run.outputs.On()) {
      const Outcome o = session.SwitchOutputOff(ch);
      // Needed besides the test above, which sees only the first failure's outcome: the port may
      // have been lost in a later step or during this loop.
      if (o == Outcome::PortLost) break;
      result.switchedOff.push_back(ch);
    }
  }
  return result;
}

}  // namespace zv::plan
