#include "app/ProductionDlg.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "res/Resource.h"
#include "res/Templates.h"
#include "texts/OutcomeText.h"
#include "texts/WindowText.h"

using namespace zv;
using namespace zv::res;

CProductionDlg::CProductionDlg(Shell& shell, ImageLoader& images, LinkSetup link)
    : m_shell(shell),
      m_images(images),
      m_wnd(MainDialog()),
      m_events(shell),
      m_unit(std::move(link)),
      m_session(m_unit.GetSession()) {
  for (CModePage* page : std::initializer_list<CModePage*>{&m_dlgIndepend, &m_dlgSeries, &m_dlgParallel, &m_dlgTrack})
    page->SetCommands(*this);
  BindHandlers();
}

CProductionDlg::~CProductionDlg() {
  // A worker still running ends before what it reports to goes: a test
  // plan waiting on a prompt nobody will answer is let go, as CloseNow does.
  if (m_unit.Joinable()) {
    m_prompter.Cancel();
    m_unit.Stop();
    m_unit.Join();
  }
  SetRecord(nullptr);
}

Dialog& CProductionDlg::Page(int tab) { return ModePage(tab).Window(); }

CModePage& CProductionDlg::ModePage(int tab) { return const_cast<CModePage&>(std::as_const(*this).ModePage(tab)); }

const CModePage& CProductionDlg::ModePage(int tab) const {
  switch (tab) {
    case 0: return m_dlgIndepend;
    case 1: return m_dlgSeries;
    case 2: return m_dlgParallel;
    default: return m_dlgTrack;
  }
}

void CProductionDlg::ForceState(int value) {
  if (value == STATE_IDLE)
    m_state.OnConnected();
  else if (value == STATE_DISCONNECTED)
    m_state.OnDisconnected();
  else
    m_state.OnTransferStarted(value);
}

void CProductionDlg::BindHandlers() {
  // The message map of the main window.
  auto click = [this](int id, void (CProductionDlg::*fn)()) {
    m_wnd.On(id, Event::Clicked, [this, fn] { (this->*fn)(); });
  };
  click(IDC_REFRESH, &CProductionDlg::RefreshPortList);
  click(IDC_CONNECT, &CProductionDlg::OnConnect);
  click(IDC_WRITE_SERIAL, &CProductionDlg::OnWriteSerialNumber);
  click(IDC_NEXT_UNIT, &CProductionDlg::OnNextUnit);
  click(IDC_CLEAR, &CProductionDlg::OnClear);
  click(IDC_OPEN_IMAGE, &CProductionDlg::OnOpenImage);
  click(IDC_IMAGE_DOWNLOAD, &CProductionDlg::OnImageDownload);
  click(IDC_IMAGE_CANCEL, &CProductionDlg::OnCancelImageDownload);
  click(IDC_FIRMWARE_CANCEL, &CProductionDlg::OnCancelFirmwareDownload);
  click(IDC_SEND, &CProductionDlg::OnSendConsole);
  click(IDC_OPEN_FIRMWARE, &CProductionDlg::OnOpenFirmware);
  click(IDC_FIRMWARE_DOWNLOAD, &CProductionDlg::OnFirmwareDownload);
  click(IDOK, &CProductionDlg::OnClose);
  click(IDCANCEL, &CProductionDlg::OnClose);
  for (int id = IDC_MODEL_FIRST; id <= IDC_MODEL_LAST; ++id)
    m_wnd.On(id, Event::Clicked, [this, id] { OnSelectModel(id); });
  m_wnd.On(IDC_SERIAL_MIDDLE, Event::Changed, [this] { OnChangeSerialMiddle(); });
  m_wnd.On(IDC_SERIAL_UNIT, Event::Changed, [this] { OnChangeSerialUnit(); });
  m_wnd.On(IDC_PORT, Event::SelChange, [this] { OnSelChangePort(); });
  m_wnd.On(IDC_TAB, Event::SelChange, [this] { OnSelChangeTab(); });
}

bool CProductionDlg::OnInitDialog() {
  m_state.OnDisconnected();
  SetDisconnectedUi();
  for (int i = 0; i < static_cast<int>(text::kModeTabs.size()); ++i)
    m_wnd.InsertString(IDC_TAB, i, text::kModeTabs[i].title);
  // The pages are children of the tab control: out of reach while it is disabled.
  for (int i = 0; i < 4; ++i) Page(i).SetHost(&m_wnd, IDC_TAB);
  m_dlgIndepend.OnInitDialog();
  m_dlgSeries.OnInitDialog();
  m_dlgParallel.OnInitDialog();
  m_dlgTrack.OnInitDialog();
  for (int i = 0; i < 4; ++i) Page(i).ShowDialog(i == 0);
  m_wnd.SetCurSel(IDC_TAB, 0);
  for (const std::string& line : m_startLines) ShowLog(line);
  RefreshPortList();
  return true;
}

void CProductionDlg::OnSysCommand(int id) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) m_shell.RunAboutBox();
}

void CProductionDlg::AddLog(const std::string& text) {
  ShowLog(text);
  // Into this window's own row only: a station in this process may share
  // the record, with rows of its own, even on the port this window tried.
  if (m_row.Open())
    m_row.Log(text);
  else if (m_record)
    m_record->LogInto(text, {});
}

void CProductionDlg::ShowLog(const std::string& text) {
  // Inserted at the end, not sorted: lines stay in arrival order.
  int index = m_wnd.InsertString(IDC_LOG, m_wnd.Count(IDC_LOG), text);
  m_wnd.SetCurSel(IDC_LOG, index);
}

void CProductionDlg::SetConnectedUi() {
  m_state.OnConnected();
  m_wnd.SetText(IDC_CONNECT, std::string(String(IDS_DISCONNECT)));
  m_wnd.Enable(IDC_PORT, false);
  m_wnd.Enable(IDC_REFRESH, false);
  m_wnd.Enable(IDC_WRITE_SERIAL, true);
  m_wnd.Enable(IDC_IMAGE_DOWNLOAD, true);
  m_wnd.Enable(IDC_TAB, true);
  m_wnd.Enable(IDC_FIRMWARE_DOWNLOAD, true);
}

void CProductionDlg::SetDisconnectedUi() {
  m_session.Close();
  m_wnd.SetText(IDC_CONNECT, std::string(String(IDS_CONNECT)));
  m_wnd.Enable(IDC_PORT, true);
  m_wnd.Enable(IDC_REFRESH, true);
  m_wnd.Enable(IDC_WRITE_SERIAL, false);
  m_wnd.Enable(IDC_IMAGE_DOWNLOAD, false);
  m_wnd.Enable(IDC_TAB, false);
  m_wnd.Enable(IDC_FIRMWARE_DOWNLOAD, false);
  m_state.OnDisconnected();
}

void CProductionDlg::OnSelChangeTab() {
  int sel = m_wnd.CurSel(IDC_TAB);
  if (sel < 0 || sel >= static_cast<int>(text::kModeTabs.size())) return;
  for (int i = 0; i < 4; ++i) Page(i).ShowDialog(i == sel);
  m_wnd.SetText(IDC_HINT1, text::kModeTabs[sel].hint);
}

void CProductionDlg::OnClear() { m_wnd.ResetContent(IDC_LOG); }

void CProductionDlg::OnClose() {
  // "取消" reads as "cancel the upgrade" to an operator: closing mid-transfer
  // must be meant. The transfer may end while the question is open.
  if (TransferRunning() && !m_shell.Confirm(text::kCloseDuringTransfer)) return;
  // A station opened from this window goes with it: while its units run,
  // it asks first, and declined, both windows stay.
  if (!m_shell.CloseOwnedWindows()) return;
  CloseNow();
}

void CProductionDlg::CloseNow() {
  // A running transfer is cancelled as its cancel button does, and its
  // worker joined (bounded by the reply time-out), so no thread outlives
  // the window.
  if (TransferRunning()) {
    // A test plan's run stops too, and a prompt it waits on goes unanswered.
    m_prompter.Cancel();
    m_unit.Stop();
    // The job ends its row and logs its last line (into the daily log too)
    // before the worker ends.
    JoinWorker();
    DeliverJobEvents();
  }
  m_shell.EndDialog(IDCANCEL);
}

void CProductionDlg::OnPortProbe() {
  // A running transfer finds a lost port itself, and so does an operation
  // on the line; this is for the idle line.
  if (!m_state.IsConnected() || TransferRunning()) return;
  if (m_session.PortLost()) OnPortLost();
}

void CProductionDlg::OnMessage(unsigned msg, std::intptr_t wparam) {
  switch (msg) {
    case WM_DOWNLOAD_PROGRESS: OnDownloadProgress(static_cast<int>(wparam)); break;
    case WM_DOWNLOAD_DONE:
    case WM_DOWNLOAD_ABORT: OnDownloadEnded(static_cast<Outcome>(wparam)); break;
    case WM_JOB_LINE: DeliverJobEvents(); break;
    case WM_TEST_PROMPT: OnTestPrompt(); break;
    case WM_TEST_DONE: OnTestDone(); break;
    case WM_RECORDS_SERVER: AddLog(records::ServerEventText(static_cast<records::ServerEvent>(wparam))); break;
    default: break;
  }
}

bool CProductionDlg::Report(Outcome outcome) {
  if (outcome == Outcome::NoReply) AddLog(text::kNoReply);
  if (outcome == Outcome::PortLost) OnPortLost();
  return outcome == Outcome::Success;
}

void CProductionDlg::OnPortLost(bool logged) {
  // Once only: the operations that follow on the closed port fail quietly.
  // A worker still running finds the port gone and ends; its message is
  // handled in the disconnected look.
  if (!m_state.IsConnected()) return;
  // The unit's run ends with its port, however the loss was found.
  if (m_record) m_record->EndRun(m_portPath, records::Outcome::PortLost);
  if (logged)
    ShowLog(text::kPortLost);
  else
    AddLog(text::kPortLost);
  SetDisconnectedUi();
  // Whichever way the loss was found (idle, an exchange, a transfer that had
  // disabled it), the operator can connect again at once.
  m_wnd.Enable(IDC_CONNECT, true);
}
