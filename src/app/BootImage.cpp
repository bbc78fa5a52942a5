// The boot-screen picture.
#include "app/ProductionDlg.h"
#include "job/FileRead.h"
#include "res/Resource.h"
#include "texts/OutcomeText.h"
#include "texts/WindowText.h"

using namespace zv;
using namespace zv::res;

void CProductionDlg::OnOpenImage() {
  std::optional<std::string> path = m_shell.ChooseFile(kPictureChooser);
  if (!path) return;
  m_wnd.SetText(IDC_IMAGE_PATH, *path);
  m_state.SetImagePath(*path);
  ResetBar();
  // Read now for its thumbnail only: a refusal is logged and recorded when
  // the picture is to be sent, as before.
  ShowPicture(job::ReadForTransfer(TransferKind::Picture, *path, &m_images));
}

void CProductionDlg::ShowPicture(const job::FileRead& read) {
  if (!read.Ok()) return m_wnd.SetImage(IDC_IMAGE_PREVIEW, nullptr);
  // The payload's bytes, shared with it.
  m_wnd.SetImage(IDC_IMAGE_PREVIEW,
                 std::shared_ptr<const std::vector<std::uint8_t>>(read.payload, &read.payload->data));
}

void CProductionDlg::OnImageDownload() {
  // A second picture while one goes out is no operation of its own: the
  // window refuses it below, after the parse, and records nothing.
  const bool busy = !m_state.IsIdle();
  if (m_wnd.Text(IDC_IMAGE_PATH).empty()) {
    if (busy) {
      AddLog(text::kChoosePictureFirst);
    } else {
      records::OpenRow row(m_record, records::Operation::Picture, m_portPath, m_portUsb);
      row.File(m_state.ImagePath(), {});
      row.Log(text::kChoosePictureFirst);
      ShowLog(text::kChoosePictureFirst);
      row.End(records::Outcome::FileError);
    }
    return;
  }
  if (!busy) {
    // No unit without its record: nothing is read or sent.
    if (RecordRefuses()) return;
    const job::FileRead read = ReadChosenFile(TransferKind::Picture);
    ShowPicture(read);
    if (read.Ok()) BeginTransfer(STATE_IMAGE_DOWNLOAD, &read);
    return;
  }
  // No operation of its own: the file is read and judged, nothing recorded.
  const job::FileRead read = job::ReadForTransfer(TransferKind::Picture, m_state.ImagePath(), &m_images);
  ShowPicture(read);
  AddLog(read.parsing);
  if (!read.Ok()) {
    for (const std::string& line : read.lines) AddLog(line);
    return;
  }
  // Converted all the same, unless a picture is on its way.
  if (m_state.Value() != STATE_IMAGE_DOWNLOAD) m_state.LoadPicture(read.payload);
  AddLog(text::kTransferBusy);
}
