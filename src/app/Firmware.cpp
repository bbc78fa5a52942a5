// The firmware upgrade.

#include "app/ProductionDlg.h"
#include "platform/Utf8Path.h"
#include "res/Resource.h"
#include "texts/FileText.h"
#include "texts/OutcomeText.h"
#include "texts/WindowText.h"

using namespace zv;
using namespace zv::res;

void CProductionDlg::OnOpenFirmware() {
  std::optional<std::string> path = m_shell.ChooseFile(kFirmwareChooser);
  if (!path) return;
  AddLog(FileNameOf(*path));
  m_wnd.SetText(IDC_FIRMWARE_PATH, *path);
  m_state.SetFirmwarePath(*path);
  ResetBar();
  // Also during a transfer: the download handler refuses then.
  if (m_state.IsConnected()) m_wnd.Enable(IDC_FIRMWARE_DOWNLOAD, true);
}

void CProductionDlg::OnFirmwareDownload() {
  // Checked before the parse: the firmware worker reads the image.
  if (!m_state.IsIdle()) {
    AddLog(text::kTransferBusy);
    return;
  }
  if (m_state.FirmwarePath().empty()) {
    AddLog(text::kChooseFirmwareFirst);
    return;
  }
  // No unit without its record: nothing is read or sent.
  if (RecordRefuses()) return;
  const job::FileRead read = ReadChosenFile(TransferKind::Firmware);
  if (read.Ok()) BeginTransfer(STATE_FIRMWARE_DOWNLOAD, &read);
}
