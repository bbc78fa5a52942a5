// The instrument command set and the console.
#include <array>
#include <string>

#include "app/ProductionDlg.h"
#include "link/Commands.h"
#include "link/Frames.h"
#include "platform/Gbk.h"
#include "res/Resource.h"

using namespace zv;
using namespace zv::res;

namespace {

constexpr std::size_t kReplySize = 64;
constexpr std::size_t kConsoleTextMax = 30;  // the 32-byte frame keeps room for ENQ and NUL

// Every test command shares one shape: a frame out, one reply line back,
// accepted only on the success prefix. The caller's buffer is reused so a
// pair's second command goes out over the first one's bytes, as the
// instrument has always received it.
bool Accepted(CProductionDlg& dlg, FrameBuffer& frame, const std::string& text) {
  char reply[kReplySize];
  frame.Format(text);
  dlg.Exchange(frame.Bytes(), reply, sizeof reply);
  return IsSuccessReply(reply);
}

}  // namespace

bool CProductionDlg::SendOutputState(std::string channel, std::string state) {
  FrameBuffer frame(FrameKind::TestCommand);
  return Accepted(*this, frame, cmd::OutputState(channel, state));
}

bool CProductionDlg::SendProtectionLimits(std::string channel, std::string ovp, std::string ocp) {
  FrameBuffer frame(FrameKind::TestCommand);
  if (!Accepted(*this, frame, cmd::ProtectionVoltage(channel, Utf8ToGbk(ovp)))) return false;
  return Accepted(*this, frame, cmd::ProtectionCurrent(channel, Utf8ToGbk(ocp)));
}

bool CProductionDlg::SendSourceSetpoints(std::string channel, std::string voltage, std::string current) {
  FrameBuffer frame(FrameKind::TestCommand);
  if (!Accepted(*this, frame, cmd::SourceVoltage(channel, Utf8ToGbk(voltage)))) return false;
  return Accepted(*this, frame, cmd::SourceCurrent(channel, Utf8ToGbk(current)));
}

bool CProductionDlg::SendProtectionSwitch(std::string channel, std::string state) {
  FrameBuffer frame(FrameKind::TestCommand);
  return Accepted(*this, frame, cmd::ProtectionState(channel, state));
}

bool CProductionDlg::SendConfigMode(std::string mode) {
  // Switching the output mode in the middle of a picture download upsets
  // the instrument's transfer; a firmware upgrade does not mind.
  if (m_nState == STATE_IMAGE_DOWNLOAD) {
    AddLog("请先等待下载结束");
    return false;
  }
  FrameBuffer frame(FrameKind::TestCommand);
  if (!Accepted(*this, frame, cmd::ConfigMode(mode))) {
    AddLog("切换模式失败");
    return false;
  }
  AddLog("切换模式成功");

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
  FrameBuffer frame(FrameKind::TestCommand);
  return Accepted(*this, frame, cmd::DisplayMode(mode));
}

bool CProductionDlg::QueryMeasureAll(std::string channel) {
  FrameBuffer frame(FrameKind::TestCommand);
  frame.Format(cmd::MeasureAll(channel));
  char reply[kReplySize];
  // Only a reply line is a measurement: silence, a lost port or a line not
  // beginning with 'R' is a failed readback, not an empty measurement.
  if (Exchange(frame.Bytes(), reply, sizeof reply) != Reply::Ok) return false;
  if (IsErrorReply(reply)) return false;
  AddLog(GbkToUtf8(reply));
  return true;
}

void CProductionDlg::OnSendConsole() {
  std::string text = m_wnd.Text(IDC_CONSOLE);
  if (text.empty()) {
    AddLog("请先输入指令");
    return;
  }
  // Without an open port the reply wait could only time out.
  if (!IsLinkConnected()) {
    AddLog("设备未连接，请先连接设备");
    return;
  }
  // A cut command could mean something else to the instrument.
  std::string wire = Utf8ToGbk(text);
  if (wire.size() > kConsoleTextMax) {
    AddLog("指令过长，最多30个字符");
    return;
  }
  FrameBuffer frame(FrameKind::Console);
  frame.Format(wire);
  char reply[kReplySize];
  Reply r = Exchange(frame.Bytes(), reply, sizeof reply);
  // Whatever the instrument answered is shown, even a line it did not begin
  // with 'R' (an empty line); silence and a lost port have their own line.
  if (r == Reply::Ok || r == Reply::NotR) AddLog(GbkToUtf8(reply));
}
