#include "app/pages/ModePage.h"

#include <string_view>

#include "app/pages/PageTable.h"
#include "session/OutputModes.h"

CModePage::CModePage(const PageTable& table) : m_table(table), m_wnd(table.dialog()) {
  for (const ActionRow& row : m_table.actions) m_wnd.On(row.id, zv::Event::Clicked, [this, &row] { OnAction(row); });
}

void CModePage::OnInitDialog() {
  m_strProtectState = "ON";
  m_strChannel = "CH1";
  for (const ActionRow& row : m_table.actions) {
    if ((row.action == Action::Channel && row.first == m_strChannel) ||
        (row.action == Action::ProtectState && row.first == m_strProtectState))
      m_wnd.SetCheck(row.id, true);
  }
}

bool CModePage::ReadEntry(const FreeEntry& entry, std::string& first, std::string& second) {
  for (auto [check, text] : {std::pair{&entry.first, &first}, std::pair{&entry.second, &second}}) {
    *text = m_wnd.Text(check->edit);
    if (!check->range.Holds(zv::ReadTypedNumber(*text))) {
      m_commands->AddLog(std::string(check->error));
      return false;
    }
  }
  return true;
}

void CModePage::OnAction(const ActionRow& row) {
  switch (row.action) {
    case Action::Channel: m_strChannel = row.first; return;
    case Action::ProtectState: m_strProtectState = row.first; return;
    case Action::ModeSwitch: break;
    default:
      if (!m_bModeActive) {
        m_commands->AddLog(std::string(m_table.guard));
        return;
      }
  }

  ModeCommands& target = *m_commands;
  std::string first(row.first), second(row.second);
  if (row.entry && !ReadEntry(*row.entry, first, second)) return;

  bool ok = false;
  switch (row.action) {
    case Action::ModeSwitch: ok = target.SendConfigMode(first); break;
    case Action::Setpoints: ok = target.SendSourceSetpoints(m_strChannel, first, second); break;
    case Action::Limits: ok = target.SendProtectionLimits(m_strChannel, first, second); break;
    case Action::ProtectSwitch: ok = target.SendProtectionSwitch(m_strChannel, m_strProtectState); break;
    case Action::Output: ok = target.SendOutputState(m_strChannel, first); break;
    case Action::OutputBoth: {
      // Both outputs are switched even when the first refuses.
      bool ch1 = target.SendOutputState("CH1", first);
      bool ch2 = target.SendOutputState("CH2", first);
      ok = ch1 && ch2;
      break;
    }
    case Action::Display: ok = target.SendDisplayMode(first); break;
    case Action::Readback: ok = target.QueryMeasureAll(m_strChannel); break;
    case Action::Channel:
    case Action::ProtectState: return;
  }
  std::string_view line = ok ? row.ok : row.fail;
  if (!line.empty()) target.AddLog(std::string(line));
}
