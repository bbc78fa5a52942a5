// The firmware upgrade.
#include <iostream>

#include "app/ProductionDlg.h"
#include "platform/Utf8Path.h"
#include "res/Resource.h"
#include "session/TransferFile.h"
#include "texts/FileText.h"
#include "texts/OutcomeText.h"

using namespace zv;
using namespace zv::res;

void CProductionDlg::OnOpenFirmware() {
  std::optional<std::string> path = m_shell.ChooseFile(kFirmwareChooser);
  if (!path) return;
  AddLog(FileNameOf(*path));
  m_wnd.SetText(IDC_FIRMWARE_PATH, *path);
  m_strFirmwarePath = *path;
  // Also during a transfer: the download handler refuses then.
  if (m_nState != STATE_DISCONNECTED) m_wnd.Enable(IDC_FIRMWARE_DOWNLOAD, true);
}

void CProductionDlg::OnFirmwareDownload() {
  // Checked before the parse: the firmware worker reads the image.
  if (m_nState != STATE_IDLE) {
    AddLog("正在进行下载任务，请等下载结束后重试");
    return;
  }
  if (m_strFirmwarePath.empty()) {
    AddLog("请先选择升级文件");
    return;
  }
  BeginTransferRecord(records::Operation::Firmware);
  TransferRecordFile(m_strFirmwarePath, {});  // a refused file is named in its row too
  const text::TransferTexts& texts = text::TextsOf(TransferKind::Firmware);
  AddLog(texts.parsing);
  const TransferFile file = ParseHexFile();
  for (const std::string& line : text::FileLines(file)) AddLog(line);
  if (!file.Ok()) {
    EndTransferRecord(records::Outcome::FileError);
    return;
  }
  OpenTransfer(TransferKind::Firmware, STATE_FIRMWARE_DOWNLOAD);
}

TransferFile CProductionDlg::ParseHexFile() {
  TransferFile file = LoadTransferFile(TransferKind::Firmware, m_strFirmwarePath, &m_images);
  if (!file.description.empty()) std::cerr << "zvtool: " << file.description << "\n";
  m_nFirmwareLength = static_cast<int>(file.data.size());
  m_FirmwareData = std::move(file.data);
  file.data.clear();
  return file;
}
