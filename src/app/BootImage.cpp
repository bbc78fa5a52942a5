// The boot-screen picture.
#include <algorithm>
#include <iostream>

#include "app/ProductionDlg.h"
#include "res/Resource.h"
#include "session/TransferFile.h"
#include "texts/FileText.h"
#include "texts/OutcomeText.h"

using namespace zv;
using namespace zv::res;

void CProductionDlg::OnOpenImage() {
  std::optional<std::string> path = m_shell.ChooseFile(kPictureChooser);
  if (!path) return;
  m_wnd.SetText(IDC_IMAGE_PATH, *path);
  m_strImagePath = *path;
}

void CProductionDlg::OnImageDownload() {
  // A second picture while one goes out is no operation of its own: the
  // window refuses it below, after the parse, and records nothing.
  const bool busy = m_nState != STATE_IDLE;
  if (!busy) {
    BeginTransferRecord(records::Operation::Picture);
    TransferRecordFile(m_strImagePath, {});  // a refused file is named in its row too
  }
  if (m_wnd.Text(IDC_IMAGE_PATH).empty()) {
    AddLog("请先选择图片");
    if (!busy) EndTransferRecord(records::Outcome::FileError);
    return;
  }
  const text::TransferTexts& texts = text::TextsOf(TransferKind::Picture);
  AddLog(texts.parsing);
  const TransferFile file = LoadBmpImage();
  if (!file.Ok()) {
    for (const std::string& line : text::FileLines(file)) AddLog(line);
    if (!busy) EndTransferRecord(records::Outcome::FileError);
    return;
  }
  if (busy) {
    AddLog("正在进行下载任务，请等下载结束后重试");
    return;
  }
  for (const std::string& line : text::FileLines(file)) AddLog(line);
  AddLog(texts.starting);
  OpenTransfer(TransferKind::Picture, STATE_IMAGE_DOWNLOAD);
}

TransferFile CProductionDlg::LoadBmpImage() {
  TransferFile file = LoadTransferFile(TransferKind::Picture, m_strImagePath, &m_images);
  if (!file.description.empty()) std::cerr << "zvtool: " << file.description << "\n";
  // While a picture goes out, m_ImageData stays the picture on its way.
  if (file.Ok() && m_nState != STATE_IMAGE_DOWNLOAD) std::copy(file.data.begin(), file.data.end(), m_ImageData.begin());
  return file;
}
