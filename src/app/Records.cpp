// The window's production record: one row per operation, with the log lines
// the operation produced between its start and its end.
#include <filesystem>

#include "app/ProductionDlg.h"
#include "crypto/Sha256.h"
#include "link/Frames.h"
#include "platform/PortList.h"

using namespace zv;
namespace rec = zv::records;

namespace {

rec::Outcome RecordOutcome(Outcome o) {
  switch (o) {
    case Outcome::Success: return rec::Outcome::Success;
    case Outcome::Refused:
    case Outcome::Busy: return rec::Outcome::Refused;
    case Outcome::NoReply: return rec::Outcome::NoReply;
    // A port that would not open is as absent to the operation as one
    // that went away during it.
    case Outcome::OpenFailed:
    case Outcome::PortLost: return rec::Outcome::PortLost;
    case Outcome::Cancelled: return rec::Outcome::Cancelled;
    // Input that could not go on the wire: refused before the instrument.
    case Outcome::Invalid: return rec::Outcome::FileError;
  }
  return rec::Outcome::Refused;
}

}  // namespace

// "USB 1a86:7523 …" as the port list describes a USB adapter.
rec::UsbIds CProductionDlg::PortUsbIds(const std::string& path) const {
  rec::UsbIds ids;
  auto ports = m_listPorts();
  if (!ports) return ids;
  for (const PortInfo& p : *ports) {
    if (p.path != path) continue;
    const std::string& d = p.description;
    if (d.rfind("USB ", 0) == 0 && d.size() >= 13 && d[8] == ':') {
      ids.vendor = d.substr(4, 4);
      ids.product = d.substr(9, 4);
    }
    ids.serial = p.usbSerial;
    break;
  }
  return ids;
}

void CProductionDlg::SetJournal(rec::Journal* journal) {
  if (m_journal) m_journal->SetServerListener({});
  m_journal = journal;
  if (!m_journal) return;
  m_journal->SetServerListener([&shell = m_shell](rec::ServerEvent e, const std::string&) {
    shell.Post(WM_RECORDS_SERVER, static_cast<std::intptr_t>(e));
  });
}

void CProductionDlg::BeginRecord(rec::Operation op) {
  if (!m_journal) return;
  if (m_record) m_journal->Abandon(m_record);
  m_record = m_journal->Begin(op, m_portPath, m_portUsb);
}

void CProductionDlg::EndRecord(Outcome outcome) { EndRecord(RecordOutcome(outcome)); }

void CProductionDlg::EndRecord(rec::Outcome outcome) {
  if (!m_journal || !m_record) return;
  std::string error;
  if (!m_journal->End(m_record, outcome, &error)) std::fprintf(stderr, "zvtool: record: %s\n", error.c_str());
  m_record = 0;
}

void CProductionDlg::AbandonRecord() {
  if (!m_journal || !m_record) return;
  m_journal->Abandon(m_record);
  m_record = 0;
}

void CProductionDlg::BeginTransferRecord(rec::Operation op) {
  if (!m_journal) return;
  if (m_transferRecord) m_journal->Abandon(m_transferRecord);
  m_transferRecord = m_journal->Begin(op, m_portPath, m_portUsb);
}

void CProductionDlg::TransferRecordFile(const std::string& path, std::span<const std::uint8_t> data) {
  if (!m_journal || !m_transferRecord) return;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  std::string digest;
  if (!data.empty()) {
    Sha256 sha;
    sha.update(data.data(), data.size());
    digest = sha.hex();
  }
  m_journal->SetFile(m_transferRecord, std::filesystem::path(path).filename().string(),
                     ec ? std::nullopt : std::optional<std::int64_t>(static_cast<std::int64_t>(size)), digest);
}

void CProductionDlg::EndTransferRecord(rec::Outcome outcome) {
  if (!m_journal || !m_transferRecord) return;
  std::string error;
  if (!m_journal->End(m_transferRecord, outcome, &error)) {
    std::fprintf(stderr, "zvtool: record: %s\n", error.c_str());
  }
  m_transferRecord = 0;
}

void CProductionDlg::EndTransferRecord(const TransferResult& r) {
  if (!m_journal || !m_transferRecord) return;
  // Data frames: each one sent adds its payload to `sent`, answered or not;
  // the one a failure ended on was sent but not acknowledged.
  auto sent = static_cast<std::int64_t>((r.sent + kDataPayload - 1) / kDataPayload);
  bool lastUnanswered =
      r.stage == TransferStage::Data && r.outcome != Outcome::Success && r.outcome != Outcome::Cancelled && sent > 0;
  m_journal->SetFrames(m_transferRecord, sent, sent - (lastUnanswered ? 1 : 0));
  EndTransferRecord(RecordOutcome(r.outcome));
}
