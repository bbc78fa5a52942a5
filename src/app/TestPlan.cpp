// The window's functional test: a plan run by the unit's job on the
// connected unit, on the worker that transfers use, its lines shown as
// they come and its prompts asked on the UI thread.
#include <utility>

#include "app/ProductionDlg.h"
#include "plan/PlanReader.h"
#include "res/Resource.h"
#include "texts/TestText.h"

using namespace zv;
using namespace zv::res;

namespace {

// What the operator cannot use while the plan runs on the unit.
constexpr int kBusyControls[] = {IDC_CONNECT, IDC_FIRMWARE_DOWNLOAD, IDC_IMAGE_DOWNLOAD, IDC_WRITE_SERIAL, IDC_TAB};

}  // namespace

plan::Answer CProductionDlg::TestPrompter::Ask(const plan::Step& step) {
  std::unique_lock lock(mu_);
  if (cancelled_) return plan::Answer::Unavailable;
  question_ = step.first;
  answer_.reset();
  lock.unlock();
  shell_.Post(WM_TEST_PROMPT);
  lock.lock();
  cv_.wait(lock, [this] { return answer_.has_value() || cancelled_; });
  question_.reset();
  return answer_.value_or(plan::Answer::Unavailable);
}

std::optional<std::string> CProductionDlg::TestPrompter::Question() {
  std::lock_guard lock(mu_);
  if (answer_) return std::nullopt;
  return question_;
}

void CProductionDlg::TestPrompter::Answer(plan::Answer answer) {
  {
    std::lock_guard lock(mu_);
    answer_ = answer;
  }
  cv_.notify_all();
}

void CProductionDlg::TestPrompter::Cancel() {
  {
    std::lock_guard lock(mu_);
    cancelled_ = true;
  }
  cv_.notify_all();
}

void CProductionDlg::TestPrompter::Reset() {
  std::lock_guard lock(mu_);
  cancelled_ = false;
  question_.reset();
  answer_.reset();
}

// Each step's line shows when the step ends, not with the test's end.
void CProductionDlg::UnitEvents::TestStepEnded(const plan::Step&, const plan::StepOutcome&) {
  shell_.Post(WM_JOB_LINE);
}

void CProductionDlg::OnRunTestPlan() {
  if (!CanRunTestPlan()) return;
  const std::optional<std::string> path = m_shell.ChooseFile(kTestPlanChooser);
  if (!path) return;
  RunTestPlan(*path);
}

void CProductionDlg::RunTestPlan(const std::string& path) {
  if (!CanRunTestPlan()) return;
  plan::ReadResult read = plan::ReadPlanFile(path);
  if (!read.Ok()) {
    AddLog(text::kPlanRefused + read.Describe(path));
    return;
  }
  for (const std::string& note : read.plan->notes) AddLog(note);
  if (RecordRefuses()) return;
  m_testPlan = std::make_shared<const plan::TestPlan>(std::move(*read.plan));
  m_prompter.Reset();
  const bool started = StartWorker([this, testPlan = m_testPlan](job::Job& job) {
    job.Test(*testPlan, &m_prompter);
    m_shell.Post(WM_TEST_DONE);
  });
  if (!started) return;
  m_testRunning = true;
  for (int id : kBusyControls) m_wnd.Enable(id, false);
}

void CProductionDlg::OnTestPrompt() {
  // The step's lines so far come first, then the question.
  DeliverJobEvents();
  const std::optional<std::string> question = m_prompter.Question();
  if (!question) return;
  const std::optional<bool> pass = m_shell.AskPassFail(*question);
  m_prompter.Answer(!pass ? plan::Answer::Unavailable : *pass ? plan::Answer::Pass : plan::Answer::Fail);
}

void CProductionDlg::OnTestDone() {
  if (!m_testRunning) return;
  JoinWorker();
  DeliverJobEvents();
  m_testRunning = false;
  m_testPlan.reset();
  // The port was lost: the disconnected look stays.
  if (!m_state.IsConnected()) return;
  for (int id : kBusyControls) m_wnd.Enable(id, true);
}
