#include "app/pages/ModePage.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "app/pages/PageTable.h"

namespace {

// The C library's text-to-double reading (leading blanks, optional sign,
// decimal or hexadecimal, inf and nan; the longest numeric prefix; 0 when
// there is none), but independent of the process locale: the Qt front end
// adopts the user's locale, and strtod would then stop at the '.' of
// "30.5" under a locale whose decimal separator is ','.
double ReadNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // from_chars takes no sign of its own after the one read here.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) return 0.0;
  auto fmt = std::chars_format::general;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    fmt = std::chars_format::hex;
    i += 2;
  }
  double v = 0.0;
  auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v, fmt);
  (void)end;
  // A value too large or too small for a double lies outside every range;
  // NaN keeps it out of all of them.
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::quiet_NaN();
  if (ec != std::errc()) return 0.0;
  return negative ? -v : v;
}

bool InRange(double v, double lo, double hi) { return v >= lo && v <= hi; }  // false for NaN

}  // namespace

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
    if (!InRange(ReadNumber(*text), check->lo, check->hi)) {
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
