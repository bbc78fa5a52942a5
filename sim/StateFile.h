// The simulator's state as JSON for tests: what arrived and what the model
// now holds.
#pragma once

#include <string>
#include <vector>

#include "Download.h"
#include "Instrument.h"

namespace zvsim {

struct Counters {
  bool connected = false;
  long frames = 0;
  long dataFrames = 0;
  std::vector<std::string> commands;
};

std::string StateJson(const Counters& counters, const Instrument& instrument, const Download& download);

// Bytes outside printable ASCII become \u00XX so the file stays valid JSON
// whatever the tool sent (a console line may be GBK).
std::string JsonString(const std::string& s);

}  // namespace zvsim
