// What the station windows show, worked out once for both: each slot's
// row (its texts, the colour role of its state, the commands it offers),
// the counters, the title and the close question. A window only draws it,
// mapping each role to its own colours.
#pragma once

#include <string>
#include <vector>

#include "station/Station.h"

namespace zv::station {

// A cell's colour, as a role: each window has one colour per role.
enum class Tone { Plain, Absent, Idle, Running, Passed, Failed, Cancelled };

struct SlotRow {
  int slot = 0;
  std::string port;      // path, adapter, and (未接入) when absent: one line
  std::string identity;  // model and serial number once written
  int percent = 0;       // 0..100
  std::string progress;  // "42%"
  std::string timeLeft;  // "1:05"; empty when not known
  std::string state;     // the state in words
  std::string cause;     // why the unit failed, until the slot's next start
  std::string lastLine;  // the unit's last word; a failed unit's cause
  std::string history;   // the slot's last lines, one a line, for the tooltip
  Tone portTone = Tone::Plain;
  Tone stateTone = Tone::Idle;
  bool stateBold = false;
  bool canCancel = false, canStart = false, canRemove = false;
  bool canMoveUp = false, canMoveDown = false;
  // What the slot's start reads (kRetryAction, kNextUnitAction); null when
  // it offers none.
  const char* start = nullptr;
};

// The row of one slot; `index` and `count` place it among the others.
SlotRow RowOf(const Slot& slot, std::size_t index = 0, std::size_t count = 1);
// Every slot's row, in the station's order.
std::vector<SlotRow> RowsOf(const Station& station);

// How many of the slot's last lines its tooltip shows.
inline constexpr std::size_t kHistoryLines = 20;

}  // namespace zv::station
