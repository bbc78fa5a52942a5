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

// The bytes of the wire, each as the character of its own value (U+0000 to
// U+00FF), so the file stays valid JSON and names every byte whatever the
// tool sent (a console line may be GBK).
std::string WireText(const std::string& bytes);

}  // namespace zvsim
