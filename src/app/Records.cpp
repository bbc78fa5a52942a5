// The window's production record: the job's steps write their own rows;
// the window's own operations (a mode switch) take one of the window's.
#include <algorithm>

#include "app/ProductionDlg.h"
#include "records/RowFacts.h"
#include "texts/RecordText.h"

using namespace zv;
namespace rec = zv::records;

rec::UsbIds CProductionDlg::PortUsbIds(const std::string& path) const {
  auto ports = m_listPorts();
  return ports ? records::UsbIdsAt(*ports, path) : rec::UsbIds{};
}

void CProductionDlg::SetRecord(rec::Record* record) {
  if (m_record) m_record->RemoveServerListener(m_serverListener);
  m_record = record;
  m_unit.SetUnit({m_record, m_portPath, m_portUsb});
  if (!m_record) return;
  m_serverListener = m_record->AddServerListener([&shell = m_shell](rec::ServerEvent e, const std::string& detail) {
    // The operator's line says a row was refused; which one, and why, is
    // for whoever looks after the line's server.
    if (e == rec::ServerEvent::RowRefused) shell.Notice("record: " + detail);
    shell.Post(WM_RECORDS_SERVER, static_cast<std::intptr_t>(e));
  });
}

job::FileRead CProductionDlg::ReadChosenFile(TransferKind kind) {
  const bool firmware = kind == TransferKind::Firmware;
  job::FileRead read = job::ReadForTransfer(kind, firmware ? m_state.FirmwarePath() : m_state.ImagePath(), &m_images);
  if (!read.description.empty()) m_shell.Notice(read.description);
  // Shown now; the record takes them with the transfer's row, or the refusal's.
  ShowLog(read.parsing);
  for (const std::string& line : read.lines) ShowLog(line);
  if (!read.Ok()) {
    job::RecordRefused(m_record, read, m_portPath, m_portUsb);
    if (firmware) m_state.ClearFirmware();
    return read;
  }
  if (firmware)
    m_state.LoadFirmware(read.payload);
  else
    m_state.LoadPicture(read.payload);
  return read;
}

void CProductionDlg::LoadFirmware(std::vector<std::uint8_t> image) {
  auto payload = std::make_shared<job::Payload>();
  payload->path = m_state.FirmwarePath();
  payload->data = std::move(image);
  m_state.LoadFirmware(std::move(payload));
}

void CProductionDlg::LoadPicture(std::span<const std::uint8_t> converted) {
  auto picture = std::make_shared<job::Payload>(*m_state.Picture());
  picture->path = m_state.ImagePath();
  picture->size.reset();
  std::copy_n(converted.begin(), std::min(converted.size(), picture->data.size()), picture->data.begin());
  m_state.LoadPicture(std::move(picture));
}

void CProductionDlg::SetPort(std::string path, records::UsbIds usb) {
  m_portPath = std::move(path);
  m_portUsb = std::move(usb);
  m_unit.SetUnit({m_record, m_portPath, m_portUsb});
}

bool CProductionDlg::RecordRefuses() {
  if (!m_record || m_record->State() != rec::RecordState::Unwritable) return false;
  AddLog(std::string(text::kRecordUnwritable) + m_record->Problem());
  return true;
}

void CProductionDlg::SetOperator(const std::string& name) {
  if (m_record) m_record->SetOperator(name);
}

std::string CProductionDlg::Operator() const { return m_record ? m_record->Operator() : std::string(); }
