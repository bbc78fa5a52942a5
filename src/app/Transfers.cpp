// The window's side of the two transfers: the unit's worker runs the job's
// transfer step, and the job's sink (UnitEvents) turns what it reports into
// the window's messages; cancel and the end.
#include <string>
#include <utility>
#include <vector>

#include "app/ProductionDlg.h"
#include "res/Resource.h"
#include "texts/OutcomeText.h"

using namespace zv;
using namespace zv::res;

namespace {

// What tells the two transfers apart in the window.
struct TransferRow {
  int state;
  TransferKind kind;
  int downloadButton;
  int cancelButton;
};

const TransferRow kTransfers[] = {
    {STATE_IMAGE_DOWNLOAD, TransferKind::Picture, IDC_IMAGE_DOWNLOAD, IDC_IMAGE_CANCEL},
    {STATE_FIRMWARE_DOWNLOAD, TransferKind::Firmware, IDC_FIRMWARE_DOWNLOAD, IDC_FIRMWARE_CANCEL},
};

const TransferRow* KindOf(int state) {
  for (const TransferRow& k : kTransfers)
    if (k.state == state) return &k;
  return nullptr;
}

}  // namespace

// Lines wait in the queue: the window shows them with the next progress
// message, or with the transfer's end, so the last line and the controls
// it goes with change together. A step on the UI thread takes them in
// itself when it returns.
void CProductionDlg::UnitEvents::Line(std::string_view line) {
  std::lock_guard lock(mu_);
  queue_.push_back({Event::Kind::Line, std::string(line)});
}

void CProductionDlg::UnitEvents::Reply(std::string_view reply) {
  std::lock_guard lock(mu_);
  queue_.push_back({Event::Kind::Reply, std::string(reply)});
}

void CProductionDlg::UnitEvents::RecordError(const std::string& why) { shell_.Notice("record: " + why); }

void CProductionDlg::UnitEvents::Progress(job::Step, std::size_t sent, std::size_t total) {
  if (total == 0) return;
  const std::optional<int> percent = progress_.Pass(sent, total, job::ProgressGate::Clock::now());
  if (!percent) return;
  bool lines;
  {
    std::lock_guard lock(mu_);
    lines = !queue_.empty();
  }
  if (lines) shell_.Post(WM_JOB_LINE);
  shell_.Post(WM_DOWNLOAD_PROGRESS, *percent);
}

void CProductionDlg::UnitEvents::StepEnded(const job::StepResult& r) {
  if (r.step != job::Step::Firmware && r.step != job::Step::Picture) return;
  progress_.Reset();
  // After the step's lines in the queue: its end is handled once they are
  // shown. Accepted or not, the message carries the outcome.
  shell_.Post(r.outcome == Outcome::Success ? WM_DOWNLOAD_DONE : WM_DOWNLOAD_ABORT,
              static_cast<std::intptr_t>(r.outcome));
}

std::deque<CProductionDlg::UnitEvents::Event> CProductionDlg::UnitEvents::Take() {
  std::lock_guard lock(mu_);
  return std::exchange(queue_, {});
}

void CProductionDlg::DeliverJobEvents() {
  for (const UnitEvents::Event& e : m_events.Take()) {
    if (e.kind == UnitEvents::Event::Kind::Reply) {
      ShowLog(e.text);
    } else if (e.kind == UnitEvents::Event::Kind::Line) {
      // A port lost on the line (not in the handshake) leaves the connected look.
      if (e.text == text::kPortLost && m_state.IsConnected())
        OnPortLost(true);
      else
        ShowLog(e.text);
    }
  }
}

bool CProductionDlg::StartWorker(job::UnitRunner::Body body) {
  // A cancel or stop left over from the last run does not stop this one.
  m_unit.Resume();
  return m_unit.Start(m_events, std::move(body));
}

bool CProductionDlg::BeginTransfer(int state, const job::FileRead* read) {
  const TransferRow& kind = *KindOf(state);
  std::shared_ptr<const job::Payload> payload =
      kind.kind == TransferKind::Picture ? m_state.Picture() : m_state.Firmware();
  // The row of a file read for this transfer begins with its reading.
  std::vector<std::string> fileLines;
  if (read) {
    fileLines.push_back(read->parsing);
    fileLines.insert(fileLines.end(), read->lines.begin(), read->lines.end());
  }
  // The bar starts afresh, drawn before the worker runs: its first report
  // is where the time left is reckoned from.
  m_barFailed = false;
  m_wnd.SetPos(IDC_PROGRESS, 0);
  const bool started = StartWorker([kind = kind.kind, payload, fileLines = std::move(fileLines)](job::Job& job) {
    job.Transfer(kind, *payload, fileLines);
  });
  if (!started) {
    AddLog(text::kDownloadFailed);
    return false;
  }
  m_wnd.Enable(kind.cancelButton, true);
  m_wnd.Enable(IDC_CONNECT, false);
  m_wnd.Enable(kind.downloadButton, false);
  m_state.OnTransferStarted(state);
  return true;
}

void CProductionDlg::JoinWorker() {
  if (m_unit.Joinable()) OnLine([&] { m_unit.Join(); });
}

void CProductionDlg::EndTransfer() {
  JoinWorker();
  // Its lines, up to the end, are in the log before the controls change.
  DeliverJobEvents();
  const TransferRow* kind = KindOf(m_state.LastTransfer());
  if (kind) m_wnd.Enable(kind->cancelButton, false);
  // The port was lost: the disconnected look stays.
  if (!m_state.OnTransferEnded()) return;
  m_wnd.Enable(IDC_CONNECT, true);
  if (kind) m_wnd.Enable(kind->downloadButton, true);
}

void CProductionDlg::OnDownloadProgress(int pos) { m_wnd.SetPos(IDC_PROGRESS, pos); }

// Done, stopped or failed alike: the job has logged what it was. The bar
// shows a failure until the next start; a cancel is no failure.
void CProductionDlg::OnDownloadEnded(Outcome how) {
  m_barFailed = how != Outcome::Success && how != Outcome::Cancelled;
  EndTransfer();
  m_wnd.SetPos(IDC_PROGRESS, m_wnd.Pos(IDC_PROGRESS));
}

void CProductionDlg::ResetBar() {
  // A transfer under way keeps its bar.
  if (TransferRunning()) return;
  m_barFailed = false;
  m_wnd.SetPos(IDC_PROGRESS, 0);
}

// Either cancel button stops whatever transfer runs: the instrument knows
// only one ":STOP". The worker sends it as its wait ends, which is at once;
// without a transfer the button sends it itself.
void CProductionDlg::OnCancelImageDownload() { OnCancelFirmwareDownload(); }

void CProductionDlg::OnCancelFirmwareDownload() {
  if (TransferRunning())
    m_session.Cancel();
  else
    OnLine([&] { m_session.SendStop(); });
}
