#include "production/Download.h"

#include <span>
#include <system_error>

#include "app/ProductionDlg.h"
#include "link/Frames.h"
#include "link/Link.h"
#include "res/Resource.h"

using namespace zv;
using namespace zv::res;

std::atomic<int> g_nDownloadSent{0};
std::atomic<int> g_nDownloadTotal{0};
std::atomic<bool> g_bImageStop{false};
std::atomic<bool> g_bFirmwareStop{false};

namespace {

// What tells the two transfers apart.
struct TransferKind {
  int state;
  int downloadButton;
  int cancelButton;
  std::atomic<bool>* stop;
  void (*worker)(Shell*);
  const char* succeeded;
  const char* terminated;
  const char* failed;
};

const TransferKind kTransfers[] = {
    {STATE_IMAGE_DOWNLOAD, IDC_IMAGE_DOWNLOAD, IDC_IMAGE_CANCEL, &g_bImageStop, &ImageDownloadThread,
     "默认出厂界面下载成功", "自定义界面下载终止", "默认出厂界面下载失败"},
    {STATE_FIRMWARE_DOWNLOAD, IDC_FIRMWARE_DOWNLOAD, IDC_FIRMWARE_CANCEL, &g_bFirmwareStop, &FirmwareDownloadThread,
     "程序下载成功", "程序下载终止", "程序下载失败"},
};

const TransferKind* KindOf(int state) {
  for (const TransferKind& k : kTransfers)
    if (k.state == state) return &k;
  return nullptr;
}

// Stop-and-wait: one data frame, its reply, the next frame. The stop flag
// is tested before each frame; once the last frame is out it has no effect.
void DownloadLoop(std::span<const std::uint8_t> data, int bound, const std::atomic<bool>& stop, Shell* window) {
  g_nDownloadSent = 0;
  while (g_nDownloadSent < bound) {
    if (stop) {
      window->Post(WM_DOWNLOAD_ABORT);
      return;
    }
    auto frame = BuildDataFrame(data, static_cast<std::size_t>(g_nDownloadSent.load()));
    char reply[10];  // up to 8 characters, LF, NUL
    Reply r = Link().Exchange(frame, reply, sizeof reply);
    g_nDownloadSent += static_cast<int>(kDataPayload);
    if (r != Reply::Ok) {
      // An incomplete transfer is never reported as done.
      DownloadFailure why = r == Reply::Timeout ? DownloadFailure::Timeout
                            : r == Reply::Lost  ? DownloadFailure::PortLost
                                                : DownloadFailure::Rejected;
      window->Post(WM_DOWNLOAD_FAILED, static_cast<std::intptr_t>(why));
      return;
    }
    window->Post(WM_DOWNLOAD_PROGRESS);
  }
  window->Post(WM_DOWNLOAD_DONE);
}

}  // namespace

void ImageDownloadThread(Shell* window) { DownloadLoop(g_ImageData, kImageBytes, g_bImageStop, window); }

void FirmwareDownloadThread(Shell* window) {
  int total = g_nDownloadTotal;
  std::span<const std::uint8_t> image(g_FirmwareData.data(), std::min<std::size_t>(total, g_FirmwareData.size()));
  DownloadLoop(image, total, g_bFirmwareStop, window);
}

bool CProductionDlg::BeginTransfer(int state) {
  const TransferKind& kind = *KindOf(state);
  *kind.stop = false;
  try {
    m_hDownloadThread = std::thread(kind.worker, &m_shell);
  } catch (const std::system_error&) {
    AddLog("下载失败");
    Send(BuildFrame(FrameKind::Stop));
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
  if (m_hDownloadThread.joinable()) m_hDownloadThread.join();
}

void CProductionDlg::EndTransfer(const char* line) {
  JoinWorker();
  const TransferKind* kind = KindOf(m_transferState);
  if (line) AddLog(line);
  if (kind) m_wnd.Enable(kind->cancelButton, false);
  if (m_nState == STATE_DISCONNECTED) return;  // the port was lost: keep the disconnected look
  m_wnd.Enable(IDC_CONNECT, true);
  if (kind) m_wnd.Enable(kind->downloadButton, true);
  m_nState = STATE_IDLE;
}

void CProductionDlg::OnDownloadProgress() {
  int total = g_nDownloadTotal;
  if (total <= 0) return;
  m_wnd.SetPos(IDC_PROGRESS, g_nDownloadSent * 100 / total);
}

void CProductionDlg::OnDownloadDone() {
  const TransferKind* kind = KindOf(m_transferState);
  char reply[64];
  bool ended = Exchange(BuildFrame(FrameKind::End), reply, sizeof reply) == Reply::Ok;
  EndTransfer(ended ? kind->succeeded : kind->failed);
  // The picture becomes the instrument's boot screen only after an
  // accepted end; no reply is awaited.
  if (ended && kind->state == STATE_IMAGE_DOWNLOAD) Send(BuildFrame(FrameKind::SetFunc));
}

void CProductionDlg::OnDownloadAbort() { EndTransfer(KindOf(m_transferState)->terminated); }

void CProductionDlg::OnDownloadFailed(DownloadFailure why) {
  const TransferKind* kind = KindOf(m_transferState);
  JoinWorker();
  if (why == DownloadFailure::Timeout) AddLog("仪器无应答，请检查连接");
  if (why == DownloadFailure::PortLost) {
    OnPortLost();
  } else {
    // Take the instrument out of its download mode.
    Send(BuildFrame(FrameKind::Stop));
  }
  EndTransfer(kind->failed);
}

// The flag goes up before ":STOP" is written: the write waits for the
// worker's exchange in progress, and the worker then finds the flag at its
// next test instead of sending one more frame after ":STOP".
void CProductionDlg::OnCancelImageDownload() {
  g_bImageStop = true;
  Send(BuildFrame(FrameKind::Stop));
}

void CProductionDlg::OnCancelFirmwareDownload() {
  g_bFirmwareStop = true;
  Send(BuildFrame(FrameKind::Stop));
}
