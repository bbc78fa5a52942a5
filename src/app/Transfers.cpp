// The window's side of the two transfers: starting the session's worker,
// the messages it posts, cancel and the end lines.
#include <algorithm>
#include <span>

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

void CProductionDlg::WorkerReport::Progress(std::size_t sent, std::size_t total) {
  if (total == 0) return;
  shell_.Post(WM_DOWNLOAD_PROGRESS, static_cast<std::intptr_t>(sent * 100 / total));
}

void CProductionDlg::WorkerReport::Ended(const TransferResult& result) {
  last_ = result;
  switch (result.outcome) {
    case Outcome::Success: shell_.Post(WM_DOWNLOAD_DONE); break;
    case Outcome::Cancelled: shell_.Post(WM_DOWNLOAD_ABORT); break;
    default: shell_.Post(WM_DOWNLOAD_FAILED, static_cast<std::intptr_t>(result.outcome)); break;
  }
}

void CProductionDlg::OpenTransfer(TransferKind kind, int state) {
  // Refused or unanswered, the transfer has failed: the log says so last.
  if (Outcome opened = OnLine([&] { return m_session.OpenTransfer(kind); }); !Report(opened)) {
    AddLog(text::TextsOf(kind).failed);
    EndTransferRecord(TransferResult{opened, TransferStage::Opening, 0});
    return;
  }
  BeginTransfer(state);
}

bool CProductionDlg::BeginTransfer(int state) {
  const TransferRow& kind = *KindOf(state);
  std::span<const std::uint8_t> data(m_ImageData);
  if (kind.kind == TransferKind::Firmware) {
    std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(std::max(m_nFirmwareLength, 0)),
                                               m_FirmwareData.size());
    data = std::span<const std::uint8_t>(m_FirmwareData.data(), length);
  }
  TransferRecordFile(kind.kind == TransferKind::Firmware ? m_strFirmwarePath : m_strImagePath, data);
  if (!m_session.Start(kind.kind, data, m_report)) {
    AddLog("下载失败");
    EndTransferRecord(records::Outcome::Cancelled);
    return false;
  }
  m_transferState = state;
  m_wnd.Enable(kind.cancelButton, true);
  m_wnd.Enable(IDC_CONNECT, false);
  m_wnd.Enable(kind.downloadButton, false);
  m_nState = state;
  return true;
}

void CProductionDlg::JoinWorker() {
  OnLine([&] { m_session.Join(); });
}

void CProductionDlg::EndTransfer(const char* line) {
  JoinWorker();
  const TransferRow* kind = KindOf(m_transferState);
  if (line) AddLog(line);
  EndTransferRecord(m_report.Last());
  if (kind) m_wnd.Enable(kind->cancelButton, false);
  if (m_nState == STATE_DISCONNECTED) return;  // the port was lost: keep the disconnected look
  m_wnd.Enable(IDC_CONNECT, true);
  if (kind) m_wnd.Enable(kind->downloadButton, true);
  m_nState = STATE_IDLE;
}

void CProductionDlg::OnDownloadProgress(int pos) { m_wnd.SetPos(IDC_PROGRESS, pos); }

void CProductionDlg::OnDownloadDone() { EndTransfer(text::TextsOf(KindOf(m_transferState)->kind).succeeded); }

void CProductionDlg::OnDownloadAbort() { EndTransfer(text::TextsOf(KindOf(m_transferState)->kind).terminated); }

void CProductionDlg::OnDownloadFailed(Outcome why) {
  const TransferRow* kind = KindOf(m_transferState);
  JoinWorker();
  // The worker has already taken the instrument out of its download mode
  // where the port still answers.
  Report(why);
  EndTransfer(text::TextsOf(kind->kind).failed);
}

// Either cancel button stops whatever transfer runs: the instrument knows
// only one ":STOP".
void CProductionDlg::OnCancelImageDownload() {
  OnLine([&] { m_session.Cancel(); });
}

void CProductionDlg::OnCancelFirmwareDownload() {
  OnLine([&] { m_session.Cancel(); });
}
