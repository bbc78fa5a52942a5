// The boot-screen picture.
#include <vector>

#include "app/ProductionDlg.h"
#include "production/Rgb565.h"
#include "res/Resource.h"
#include "texts/OutcomeText.h"

using namespace zv;
using namespace zv::res;

void CProductionDlg::OnOpenImage() {
  FileDialogSpec spec{"bmp", "*.bmp", "Executable Files (*.bmp)", "*.bmp"};
  std::optional<std::string> path = m_shell.ChooseFile(spec);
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
  if (!LoadBmpImage()) {
    AddLog(texts.refused);
    if (!busy) EndTransferRecord(records::Outcome::FileError);
    return;
  }
  if (busy) {
    AddLog("正在进行下载任务，请等下载结束后重试");
    return;
  }
  AddLog(texts.parsed);
  AddLog(texts.starting);
  OpenTransfer(TransferKind::Picture, STATE_IMAGE_DOWNLOAD);
}

bool CProductionDlg::LoadBmpImage() {
  RgbImage image;
  if (m_images.LoadBmp(m_strImagePath, kImageWidth, kImageHeight, image) != LoadResult::Ok) return false;
  std::vector<std::uint8_t> converted(kImageBytes);
  if (!ConvertToRgb565(image.rgb, converted)) return false;
  // While a picture goes out, m_ImageData stays the picture on its way.
  if (m_nState != STATE_IMAGE_DOWNLOAD) std::copy(converted.begin(), converted.end(), m_ImageData.begin());
  return true;
}
