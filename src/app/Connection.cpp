// The port list, connect and disconnect of the main window.
#include <cstring>

#include "app/ProductionDlg.h"
#include "res/Resource.h"
#include "texts/OutcomeText.h"
#include "texts/WindowText.h"

using namespace zv;
using namespace zv::res;

void CProductionDlg::RefreshPortList() {
  auto ports = m_listPorts();
  m_wnd.ResetContent(IDC_PORT);
  if (ports) {
    for (const PortInfo& p : *ports) m_wnd.AddString(IDC_PORT, p.path);
    m_wnd.Enable(IDC_CONNECT, false);
  }
  m_wnd.InsertString(IDC_PORT, 0, text::kChoosePort);
  m_wnd.SetCurSel(IDC_PORT, 0);
}

bool CProductionDlg::PreselectPort(const std::string& path) {
  const auto& items = m_wnd.Items(IDC_PORT);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    if (items[i] == path) return m_wnd.UserSelect(IDC_PORT, i);
  }
  return false;
}

void CProductionDlg::OnSelChangePort() { m_wnd.Enable(IDC_CONNECT, true); }

void CProductionDlg::OnConnect() {
  if (IsLinkConnected()) {
    // "仪器已断开连接" only when the release went out.
    job::Job job = MakeJob();
    const Outcome released = OnLine([&] { return job.Release(); });
    DeliverJobEvents();
    if (released == Outcome::PortLost) OnPortLost();
    SetDisconnectedUi();
    return;
  }

  std::string name = m_wnd.Text(IDC_PORT);
  ConnectResult result{Outcome::OpenFailed, OpenError::Other};
  const bool named = !name.empty() && name != text::kChoosePort;
  const std::string path = named ? PortName(name) : std::string();
  SetPort(path, m_record && named ? PortUsbIds(path) : records::UsbIds{});
  if (named) {
    // No connected look to leave yet: a port lost in the handshake is one more line.
    job::Job job = MakeJob();
    const job::StepResult r = OnLine([&] { return job.Connect(); });
    result = {r.outcome, r.why};
    DeliverJobEvents();
  } else {
    records::OpenRow row(m_record, records::Operation::Connect, m_portPath, m_portUsb);
    for (const std::string& line : text::ConnectLines(result)) {
      row.Log(line);
      ShowLog(line);
    }
    row.End(result.outcome);
  }
  if (result.outcome == Outcome::Success) {
    SetConnectedUi();
    // On the serial-number bench the next thing typed is the number, not a
    // second press of "断开".
    if (ScannerArmed()) m_wnd.SetFocus(IDC_SERIAL_MIDDLE);
  } else if (result.outcome == Outcome::OpenFailed) {
    m_session.Close();
  } else {
    SetDisconnectedUi();
  }
}
