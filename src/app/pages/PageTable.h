// The table that makes a mode page: its template, the line its mode guard
// logs, and one row per control that does something when clicked.
#pragma once

#include <span>
#include <string_view>

#include "res/Template.h"
#include "session/OutputModes.h"

// What a click does.
enum class Action {
  ModeSwitch,     // SendConfigMode(first); no guard
  Channel,        // radio: m_strChannel becomes first; nothing sent
  ProtectState,   // radio: m_strProtectState becomes first; nothing sent
  Setpoints,      // SendSourceSetpoints(channel, first, second)
  Limits,         // SendProtectionLimits(channel, first, second)
  ProtectSwitch,  // SendProtectionSwitch(channel, m_strProtectState)
  Output,         // SendOutputState(channel, first)
  OutputBoth,     // SendOutputState("CH1", first), then ("CH2", first) whatever the first gave
  Display,        // SendDisplayMode(first)
  Readback,       // QueryMeasureAll(channel); the builder logs the reply itself
};

// One typed value: the edit it is read from, its range (the mode's own,
// zv::kOutputModes) and the line that rejects it.
struct EntryCheck {
  int edit;
  zv::ValueRange range;
  std::string_view error;
};

// A free entry: the texts of two edits, checked in this order, take the
// place of the row's fixed arguments.
struct FreeEntry {
  EntryCheck first, second;
};

struct ActionRow {
  int id;
  Action action;
  std::string_view first{};   // fixed argument: mode, state, display mode, preset value
  std::string_view second{};  // second preset value
  std::string_view ok{};      // line on success; empty: none
  std::string_view fail{};    // line on failure; empty: none
  const FreeEntry* entry = nullptr;
};

struct PageTable {
  const zv::DialogDef& (*dialog)();
  std::string_view guard;  // logged when the page's mode is not active
  std::span<const ActionRow> actions;
};
