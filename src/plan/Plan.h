// A functional test plan: the steps a unit goes through after it is flashed
// and numbered, each one the frames a mode page would send, and the
// measurements judged against their limits. Read from YAML (PlanReader.h);
// run on a session (Runner.h).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "session/OutputModes.h"

namespace zv::plan {

enum class Kind { Mode, Set, Protect, Protection, Output, Display, Wait, Measure, Console, Prompt };

// The word a plan names a step kind with.
std::string_view KindName(Kind kind);

// What a measurement reads from the reply.
enum class Quantity { Voltage, Current, Power };
inline constexpr std::array<Quantity, 3> kQuantities{Quantity::Voltage, Quantity::Current, Quantity::Power};
// "V", "I", "P": the plan's keys.
std::string_view Key(Quantity q);
// "V", "A", "W".
std::string_view Unit(Quantity q);

struct Limit {
  Quantity quantity = Quantity::Voltage;
  double low = 0, high = 0;
  std::string lowText, highText;  // as the plan writes them
};

// A regular expression (ECMAScript) whose first group is the number.
struct Pattern {
  std::string text;
  std::shared_ptr<const std::regex> regex;
};
// One pattern per quantity, read from a measurement's reply line.
using ReplyPatterns = std::array<Pattern, 3>;
// The simulator's "RCH1:V=12.001,I=0.100,P=1.200".
ReplyPatterns DefaultReplyPatterns();

struct Step {
  Kind kind = Kind::Mode;
  int line = 0;      // where the plan writes it, from 1
  std::string name;  // the plan's name for it, else one made from what it does
  // The output mode in force (Mode: the one it switches to); null before
  // the plan's first mode (only wait, console and prompt are there).
  const OutputMode* mode = nullptr;
  // CH1 or CH2. Empty for an output switch in TRACK mode: both channels,
  // CH1 first, as the page switches them.
  std::string channel;
  // The values as the plan writes them, sent as text: set: voltage and
  // current; protect: OVP and OCP; protection, output: the state; display:
  // the display mode; console: the line; prompt: the question.
  std::string first, second;
  std::chrono::milliseconds wait{0};
  std::vector<Limit> limits;      // measure
  ReplyPatterns reply;            // measure: the patterns in force
  std::optional<Pattern> expect;  // console: what its reply must match
  int retries = 0;                // further tries of a step that failed
  bool continueOnFail = false;    // on_fail: continue
};

struct TestPlan {
  std::string name;
  std::string path;                 // the file it was read from
  std::string sha256;               // of the file's bytes, lower-case hex
  std::vector<std::string> models;  // empty: any model
  std::vector<Step> steps;
  // What the reader noticed without refusing it: "line 7: ...".
  std::vector<std::string> notes;

  bool ForModel(std::string_view model) const;
  // The line of its first prompt, 0 when it asks nothing.
  int FirstPromptLine() const;
};

}  // namespace zv::plan
