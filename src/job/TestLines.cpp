/*
 * Turns a plan's steps and outcomes into display text and keeps no state. MeasurementText takes
 * its word from QuantityWord and prints values and limits from their stored texts. FailureText
 * reuses MeasurementText when a measurement failed.
 */
#include "job/TestLines.h"

#include "texts/TestText.h"

namespace zv::job {

const char* QuantityWord(plan::Quantity q) {
  switch (q) {
    case plan::Quantity::Voltage: return text::kVoltage;
    case plan::Quantity::Current: return text::kCurrent;
    case plan::Quantity::Power: return text::kPower;
  }
  // A value that none of the cases names reads as voltage.
  return text::kVoltage;
}

std::string MeasurementText(const plan::Measurement& m) {
  return m.channel + " " + QuantityWord(m.quantity) + " " + m.valueText + " " + std::string(plan::Unit(m.quantity)) +
         text::kLimits + m.limit.lowText + text::kLimitsTo + m.limit.highText;
}

std::string StepLine(std::size_t index, std::size_t count, const plan::Step& step, const plan::StepOutcome& o) {
  // notAsked is tested first, so it wins over whatever verdict the outcome holds.
  const char* verdict = o.notAsked                         ? text::kStepNotAsked
                        : o.verdict == plan::Verdict::Pass ? text::kStepPassed
                        : o.verdict == plan::Verdict::Fail ? text::kStepFailed
                                                           : text::kStepError;
  return std::string(text::kStep) + std::to_string(index + 1) + "/" + std::to_string(count) + " " + step.name +
         text::kColon + verdict;
}

std::string FailureText(const plan::TestPlan& plan, const plan::TestResult& r) {
  if (const plan::Measurement* m = r.FirstFailure()) return MeasurementText(*m);
  // Without a failing step inside the plan the text is empty; this also keeps the subscript below
  // in range.
  if (!r.failingStep || *r.failingStep >= plan.steps.size()) return {};
  const plan::Step& step = plan.steps[*r.failingStep];
  // Outcomes are matched by their own index, not by their place in r.steps.
  for (const plan::StepOutcome& o : r.steps)
    if (o.index == *r.failingStep && step.kind == plan::Kind::Console && !o.reply.empty())
      return step.name + text::kColon + text::kReplyNotExpected + o.reply;
  return step.name;
}

}  // namespace zv::job
