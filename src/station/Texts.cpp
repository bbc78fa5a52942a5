/*
 * Turns the job's results and the slots' states into the operator's words by searching small
 * constant tables. FailureCause does the real choosing: it tries the most specific reasons first
 * and falls back to the failed step's text with a detail appended. Nothing here keeps state
 * between calls.
 */
#include "station/Texts.h"

#include "job/TestLines.h"
#include "texts/OutcomeText.h"
#include "texts/RecordText.h"

namespace zv::station {
namespace {

namespace words = text::station;

struct StateRow {
  SlotState state;
  const char* text;
};

constexpr StateRow kStates[] = {
    {SlotState::Idle, words::kStateIdle},
    {SlotState::Connecting, words::kStateConnecting},
    {SlotState::Upgrading, words::kStateUpgrading},
    {SlotState::Picture, words::kStatePicture},
    {SlotState::WritingSerial, words::kStateWritingSerial},
    {SlotState::Testing, words::kStateTesting},
    {SlotState::Done, words::kStateDone},
    {SlotState::Failed, words::kStateFailed},
    {SlotState::Cancelled, words::kStateCancelled},
};

struct StepRow {
  job::Step step;
  const char* failed;
};

constexpr StepRow kStepFailures[] = {
    {job::Step::Connect, words::kConnectFailed}, {job::Step::Firmware, words::kFirmwareFailed},
    {job::Step::Picture, words::kPictureFailed}, {job::Step::Serial, words::kSerialFailed},
    {job::Step::Test, words::kTestFailed},       {job::Step::Console, words::kConsoleFailed},
    {job::Step::Release, words::kReleaseFailed},
};

// nullptr means the outcome adds nothing, and FailureCause then leaves the step's text without a
// colon.
const char* WhatHappened(Outcome o) {
  switch (o) {
    case Outcome::OpenFailed: return words::kOpenFailed;
    case Outcome::Refused: return words::kUnitRefused;
    case Outcome::NoReply: return words::kUnitNoReply;
    case Outcome::PortLost: return words::kPortLost;
    case Outcome::Invalid: return words::kInvalid;
    default: return nullptr;
  }
}

}  // namespace

// The checks run by priority: a record failure hides whatever the instrument did, and a number
// taken or declined replaces the step's text instead of adding to it.
std::string FailureCause(const job::Result& r, const plan::TestPlan* test) {
  const job::StepResult& last = r.last;
  // The run's own record error wins over the last step's when both are set.
  if (!r.recordError.empty() || last.recordFailed)
    return text::kRecordRowFailed + (r.recordError.empty() ? last.recordError : r.recordError);
  if (last.step == job::Step::Serial && last.taken) return words::kSerialTakenElsewhere;
  if (last.step == job::Step::Serial && last.declined) return words::kSerialDeclined;
  std::string cause = words::kFailed;
  for (const StepRow& row : kStepFailures)
    if (row.step == last.step) cause = row.failed;
  // Outcome Success here means the exchange itself worked, so the reason must come from the
  // measurements. Without a plan the plain step text remains, since WhatHappened has no words for
  // Success.
  if (last.step == job::Step::Test && last.test && last.outcome == Outcome::Success && test) {
    const std::string what = job::FailureText(*test, *last.test);
    return what.empty() ? cause : cause + "：" + what;
  }
  if (const char* what = WhatHappened(last.outcome)) cause += std::string("：") + what;
  return cause;
}

// The file was read once for all slots; each slot's transfer begins with
// the line the window writes right before its opening command.
const char* TransferStartLine(TransferKind kind) {
  // Firmware has no starting text, so its transfer begins with the parsed line; a picture has one
  // and uses it.
  const text::TransferTexts& t = text::TextsOf(kind);
  return t.starting ? t.starting : t.parsed;
}

const char* StateText(SlotState state) {
  for (const StateRow& r : kStates)
    if (r.state == state) return r.text;
  // An empty string rather than nullptr, so the result can always go into a std::string.
  return "";
}

}  // namespace zv::station
