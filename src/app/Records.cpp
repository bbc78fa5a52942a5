// The window's production record: one row per operation, with the log lines
// the operation produced between its start and its end.
#include "app/ProductionDlg.h"
#include "records/RecordFacts.h"

using namespace zv;
namespace rec = zv::records;

using zv::records::RecordOutcome;

rec::UsbIds CProductionDlg::PortUsbIds(const std::string& path) const {
  auto ports = m_listPorts();
  return ports ? records::UsbIdsAt(*ports, path) : rec::UsbIds{};
}

void CProductionDlg::SetJournal(rec::Journal* journal) {
  if (m_journal) m_journal->RemoveServerListener(m_serverListener);
  m_journal = journal;
  if (!m_journal) return;
  m_serverListener = m_journal->AddServerListener([&shell = m_shell](rec::ServerEvent e, const std::string& detail) {
    // The operator's line says a row was refused; which one, and why, is
    // for whoever looks after the line's server.
    if (e == rec::ServerEvent::RowRefused) std::fprintf(stderr, "zvtool: record: %s\n", detail.c_str());
    shell.Post(WM_RECORDS_SERVER, static_cast<std::intptr_t>(e));
  });
}

void CProductionDlg::BeginRecord(rec::Operation op) {
  if (!m_journal) return;
  if (m_record) m_journal->Abandon(m_record);
  m_record = m_journal->Begin(op, m_portPath, m_portUsb);
}

void CProductionDlg::EndRecord(Outcome outcome) { EndRecord(RecordOutcome(outcome)); }

void CProductionDlg::EndRecord(rec::Outcome outcome) { records::EndRow(m_journal, m_record, outcome); }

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
  records::RecordFile(*m_journal, m_transferRecord, path, data);
}

void CProductionDlg::EndTransferRecord(rec::Outcome outcome) { records::EndRow(m_journal, m_transferRecord, outcome); }

void CProductionDlg::EndTransferRecord(const TransferResult& r) {
  if (!m_journal || !m_transferRecord) return;
  records::RecordFrames(*m_journal, m_transferRecord, r);
  EndTransferRecord(RecordOutcome(r.outcome));
}
