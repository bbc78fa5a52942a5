/*
 * Turns the station's slots into rows of text, tones and flags for a window to draw. RowsOf passes
 * each slot's position to RowOf, which needs it only for the move commands. A row is a snapshot,
 * so it must be built again once its slot changes.
 */
#include "station/SlotRow.h"

#include <algorithm>

#include "job/TimeLeft.h"

namespace zv::station {
namespace {

Tone StateTone(SlotState s) {
  switch (s) {
    case SlotState::Done: return Tone::Passed;
    case SlotState::Failed: return Tone::Failed;
    case SlotState::Cancelled: return Tone::Cancelled;
    case SlotState::Idle: return Tone::Idle;
    // Connecting and the working steps all share this tone.
    default: return Tone::Running;
  }
}

}  // namespace

SlotRow RowOf(const Slot& s, std::size_t index, std::size_t count) {
  SlotRow row;
  row.slot = s.id;
  row.port = s.path;
  if (!s.adapter.empty()) row.port += "  " + s.adapter;
  if (!s.present) row.port += std::string("  ") + kAbsentMark;
  row.portTone = s.present ? Tone::Plain : Tone::Absent;
  if (!s.serial.empty()) row.identity = s.model + "  " + s.serial;
  // A transfer's count may pass its total: 186 bytes of 130 come to 143, shown as 100.
  row.percent = std::clamp(s.percent, 0, 100);
  row.progress = std::to_string(row.percent) + "%";
  row.timeLeft = job::TimeLeftText(s.secondsLeft);
  row.state = StateText(s.state);
  row.stateTone = StateTone(s.state);
  // The verdict and the state are read from across the bench.
  row.stateBold = true;
  row.cause = s.cause;
  // A failed unit's row says why; its last lines stay in the tooltip.
  row.lastLine = s.state == SlotState::Failed && !s.cause.empty() ? s.cause : s.LastLine();
  // With 25 lines logged this starts at index 5; the size test keeps the unsigned subtraction from
  // wrapping on a shorter log.
  for (std::size_t i = s.log.size() > kHistoryLines ? s.log.size() - kHistoryLines : 0; i < s.log.size(); ++i)
    row.history += (row.history.empty() ? "" : "\n") + s.log[i];
  const bool running = s.Running();
  row.canCancel = running;
  // Null while the slot runs, so a row never offers cancel and start together.
  row.start = s.StartAction();
  row.canStart = row.start != nullptr;
  row.canRemove = !running;
  row.canMoveUp = index > 0;
  row.canMoveDown = index + 1 < count;
  return row;
}

std::vector<SlotRow> RowsOf(const Station& station) {
  std::vector<SlotRow> rows;
  const std::vector<Slot>& slots = station.Slots();
  for (std::size_t i = 0; i < slots.size(); ++i) rows.push_back(RowOf(slots[i], i, slots.size()));
  return rows;
}

}  // namespace zv::station
