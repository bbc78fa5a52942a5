// Model and serial number.
#include <iterator>
#include <string>
#include <string_view>

#include "app/ProductionDlg.h"
#include "platform/Gbk.h"
#include "production/Models.h"
#include "production/UnitNumber.h"
#include "res/Resource.h"
#include "texts/OutcomeText.h"
#include "texts/RecordText.h"
#include "texts/WindowText.h"

using namespace zv;
using namespace zv::res;

namespace {

// One model button per row of the table, in its order.
static_assert(std::size(kModels) == IDC_MODEL_LAST - IDC_MODEL_FIRST + 1);

// The instrument counts the fields in bytes of the GBK text it receives.
constexpr std::size_t kCodeBytes = 4;
constexpr std::size_t kMiddleBytes = 4;
constexpr std::size_t kUnitBytes = 3;

}  // namespace

void CProductionDlg::OnSelectModel(int radioId) {
  if (radioId < IDC_MODEL_FIRST || radioId > IDC_MODEL_LAST) return;
  const ModelRow& m = kModels[radioId - IDC_MODEL_FIRST];
  m_wnd.SetText(IDC_SERIAL_CODE, m.code);
  m_strModelName = m.name;
}

// The two change handlers differ on purpose: a finished middle field hands
// the keyboard on to the unit number, while a finished unit number with the
// middle field short is an operator slip worth a log line.
void CProductionDlg::OnChangeSerialMiddle() {
  if (GbkLength(m_wnd.Text(IDC_SERIAL_MIDDLE)) != kMiddleBytes) {
    m_wnd.Enable(IDC_WRITE_SERIAL, false);
    return;
  }
  if (GbkLength(m_wnd.Text(IDC_SERIAL_UNIT)) != kUnitBytes) {
    m_wnd.SetFocus(IDC_SERIAL_UNIT);
    return;
  }
  if (m_state.IsIdle()) {
    m_wnd.Enable(IDC_WRITE_SERIAL, true);
    m_wnd.SetFocus(IDC_WRITE_SERIAL);
  }
}

void CProductionDlg::OnChangeSerialUnit() {
  if (GbkLength(m_wnd.Text(IDC_SERIAL_UNIT)) != kUnitBytes) {
    m_wnd.Enable(IDC_WRITE_SERIAL, false);
    return;
  }
  if (GbkLength(m_wnd.Text(IDC_SERIAL_MIDDLE)) != kMiddleBytes) {
    AddLog(text::kSerialMiddleShort);
    return;
  }
  if (m_state.IsIdle()) {
    m_wnd.Enable(IDC_WRITE_SERIAL, true);
    m_wnd.SetFocus(IDC_WRITE_SERIAL);
  }
}

void CProductionDlg::OnNextUnit() {
  // Setting the text runs OnChangeSerialUnit, which judges it as if typed.
  m_wnd.SetText(IDC_SERIAL_UNIT, NextUnitNumber(m_wnd.Text(IDC_SERIAL_UNIT)));
}

void CProductionDlg::OnWriteSerialNumber() {
  if (!IsLinkConnected()) {
    AddLog(text::kNotConnected);
    return;
  }
  std::string code = m_wnd.Text(IDC_SERIAL_CODE);
  std::string middle = m_wnd.Text(IDC_SERIAL_MIDDLE);
  std::string unit = m_wnd.Text(IDC_SERIAL_UNIT);
  // An empty code field means no model was chosen yet.
  if (GbkLength(code) != kCodeBytes || GbkLength(middle) != kMiddleBytes || GbkLength(unit) != kUnitBytes) {
    records::OpenRow row(m_record, records::Operation::Serial, m_portPath, m_portUsb);
    row.Log(text::kSerialFormat);
    ShowLog(text::kSerialFormat);
    row.End(records::Outcome::FileError);
    return;
  }
  const std::string serial = code + middle + unit;
  // From now on this port's rows name the unit, and so does this one; the
  // loss of the port also leaves the connected look.
  AskRework(serial);
  job::Job job = MakeJob();
  const job::StepResult r = OnLine([&] { return job.WriteSerial(m_strModelName, serial); });
  DeliverJobEvents();
  // Written, the number is done with: the keyboard goes back to the middle
  // field (its text selected, so the next one typed replaces it), away
  // from the button, whose Enter would burn the same number again.
  if (r.Ok()) m_wnd.SetFocus(IDC_SERIAL_MIDDLE);
}

void CProductionDlg::AskRework(const std::string& serial) {
  m_events.SetRework(false);
  records::RecordStore* store = m_record ? m_record->Keeping() : nullptr;
  if (!store) return;
  // The job looks the number up again and logs where it was written; the
  // question comes first, on this thread, since the job waits on another.
  const records::SerialLookUp look = OnLine([&] { return store->LookUpSerial(serial, m_record->RunOf(m_portPath)); });
  if (!look.holder) return;
  m_events.SetRework(m_shell.ConfirmRework(job::SerialTakenText(*look.holder) + "\n" + text::kSerialReworkQuestion));
}

void CProductionDlg::OnScannedSerial(const std::string& chars) {
  if (chars.size() != kMiddleBytes + kUnitBytes) {
    // Not this bench's label, or a scan cut short: the fields stay as they
    // were, and nothing of the scan goes out.
    records::OpenRow row(m_record, records::Operation::Serial, m_portPath, m_portUsb);
    row.Log(text::kSerialFormat);
    ShowLog(text::kSerialFormat);
    row.End(records::Outcome::FileError);
    return;
  }
  // Set, not typed in: a field that was full is not appended to.
  m_wnd.SetText(IDC_SERIAL_MIDDLE, chars.substr(0, kMiddleBytes));
  m_wnd.SetText(IDC_SERIAL_UNIT, chars.substr(kMiddleBytes));
  // Not through the button, which may be disabled (disconnected): the
  // operator is told why nothing was written.
  OnWriteSerialNumber();
}
