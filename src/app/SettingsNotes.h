// What reading the settings found, as the windows' log says it at start.
#pragma once

#include <string>
#include <vector>

#include "records/Settings.h"

namespace zv {

// A log line for each note, in their order.
std::vector<std::string> SettingsNoteLines(const std::vector<records::SettingsNote>& notes);

}  // namespace zv
