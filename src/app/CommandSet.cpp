// The instrument command set and the console, as the window shows them.
#include <array>
#include <string>

#include "app/ProductionDlg.h"
#include "res/Resource.h"
#include "session/ConsoleLine.h"
#include "texts/OutcomeText.h"
#include "texts/WindowText.h"

using namespace zv;
using namespace zv::res;

bool CProductionDlg::SendOutputState(std::string channel, std::string state) {
  return Report(OnLine([&] { return m_session.SendOutputState(channel, state); }));
}

bool CProductionDlg::SendProtectionLimits(std::string channel, std::string ovp, std::string ocp) {
  return Report(OnLine([&] { return m_session.SendProtectionLimits(channel, ovp, ocp); }));
}

bool CProductionDlg::SendSourceSetpoints(std::string channel, std::string voltage, std::string current) {
  return Report(OnLine([&] { return m_session.SendSourceSetpoints(channel, voltage, current); }));
}

bool CProductionDlg::SendProtectionSwitch(std::string channel, std::string state) {
  return Report(OnLine([&] { return m_session.SendProtectionSwitch(channel, state); }));
}

bool CProductionDlg::SendConfigMode(std::string mode) {
  // Switching the output mode in the middle of a picture download upsets
  // the instrument's transfer; a firmware upgrade does not mind.
  if (m_state.Value() == STATE_IMAGE_DOWNLOAD) {
    AddLog(text::kWaitForTransfer);
    return false;
  }
  m_row = records::OpenRow(m_record, records::Operation::Mode, m_portPath, m_portUsb);
  if (Outcome outcome = OnLine([&] { return m_session.SendConfigMode(mode); }); !Report(outcome)) {
    AddLog(text::kModeSwitchFailed);
    m_row.End(outcome);
    return false;
  }
  AddLog(text::kModeSwitched);
  m_row.End(Outcome::Success);

  const std::array<std::pair<const char*, CModePage*>, 4> pages{{
      {"INDEPEND", &m_dlgIndepend},
      {"SERIES", &m_dlgSeries},
      {"PARALLEL", &m_dlgParallel},
      {"TRACK", &m_dlgTrack},
  }};
  for (const auto& [keyword, page] : pages) {
    if (mode != keyword) continue;
    for (const auto& entry : pages) entry.second->m_bModeActive = entry.second == page;
    break;
  }
  return true;
}

bool CProductionDlg::SendDisplayMode(std::string mode) {
  return Report(OnLine([&] { return m_session.SendDisplayMode(mode); }));
}

bool CProductionDlg::QueryMeasureAll(std::string channel) {
  TextResult r = OnLine([&] { return m_session.QueryMeasureAll(channel); });
  if (!Report(r.outcome)) return false;
  AddLog(r.reply);
  return true;
}

void CProductionDlg::OnSendConsole() {
  std::string text = m_wnd.Text(IDC_CONSOLE);
  // An empty line, or one that would not reach the instrument as one whole
  // command as typed, is refused before anything is sent.
  if (const char* why = text::ConsoleLineRefusal(CheckConsoleLine(text).fault)) {
    AddLog(why);
    return;
  }
  // Without an open port the reply wait could only time out.
  if (!IsLinkConnected()) {
    AddLog(text::kNotConnected);
    return;
  }
  // Whatever the instrument answered is shown, even a line it did not begin
  // with 'R' (an empty line); silence and a lost port have their own line.
  job::Job job = MakeJob();
  OnLine([&] { return job.Console(text); });
  DeliverJobEvents();
}
