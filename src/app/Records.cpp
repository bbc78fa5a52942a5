// The window's production record: the job's steps write their own rows;
// the window's own operations (a mode switch) take one of the window's.
#include <cstdio>

#include "app/ProductionDlg.h"
#include "records/RecordFacts.h"
#include "texts/RecordText.h"

using namespace zv;
namespace rec = zv::records;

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

std::unique_ptr<job::Job> CProductionDlg::MakeJob() {
  return std::make_unique<job::Job>(m_session, m_events, m_journal, m_portPath, m_portUsb);
}

std::shared_ptr<const job::Payload> CProductionDlg::LoadForTransfer(TransferKind kind, const std::string& path) {
  m_transferJob = MakeJob();
  std::string description;
  auto payload = m_transferJob->LoadFile(kind, path, &m_images, &description);
  DeliverJobEvents();
  if (!description.empty()) std::fprintf(stderr, "zvtool: %s\n", description.c_str());
  if (!payload) m_transferJob.reset();
  return payload;
}

bool CProductionDlg::RecordRefuses() {
  if (!m_journal || m_journal->State() != rec::RecordState::Unwritable) return false;
  AddLog(std::string(text::kRecordUnwritable) + m_journal->Problem());
  return true;
}

void CProductionDlg::SetOperator(const std::string& name) {
  if (m_journal) m_journal->SetOperator(name);
}

std::string CProductionDlg::Operator() const { return m_journal ? m_journal->Operator() : std::string(); }
