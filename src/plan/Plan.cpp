/*
 * Names the step kinds and quantities for the plan reader and its messages, builds the default
 * patterns that pull the numbers out of a measurement's reply, and answers simple questions about
 * a finished plan. The name functions return "?" for a value outside their enum.
 */
#include "plan/Plan.h"

#include <algorithm>

namespace zv::plan {

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::Mode: return "mode";
    case Kind::Set: return "set";
    case Kind::Protect: return "protect";
    case Kind::Protection: return "protection";
    case Kind::Output: return "output";
    case Kind::Display: return "display";
    case Kind::Wait: return "wait";
    case Kind::Measure: return "measure";
    case Kind::Console: return "console";
    case Kind::Prompt: return "prompt";
  }
  return "?";
}

std::string_view Key(Quantity q) {
  switch (q) {
    case Quantity::Voltage: return "V";
    case Quantity::Current: return "I";
    case Quantity::Power: return "P";
  }
  return "?";
}

std::string_view Unit(Quantity q) {
  switch (q) {
    case Quantity::Voltage: return "V";
    case Quantity::Current: return "A";
    case Quantity::Power: return "W";
  }
  return "?";
}

ReplyPatterns DefaultReplyPatterns() {
  ReplyPatterns p;
  for (Quantity q : kQuantities) {
    Pattern& pattern = p[static_cast<std::size_t>(q)];
    // The key after the channel's colon or a comma, so "P=" is not found
    // inside another field.
    pattern.text = "[:,]" + std::string(Key(q)) + "=([-+]?[0-9]*\\.?[0-9]+)";
    // Compiled once and held by a shared pointer, so a copy of the set shares the regexes instead
    // of compiling them again.
    pattern.regex = std::make_shared<const std::regex>(pattern.text, std::regex::ECMAScript);
  }
  return p;
}

bool TestPlan::ForModel(std::string_view model) const {
  // The comparison is exact, so case counts.
  return models.empty() || std::find(models.begin(), models.end(), model) != models.end();
}

int TestPlan::FirstPromptLine() const {
  for (const Step& s : steps)
    if (s.kind == Kind::Prompt) return s.line;
  return 0;
}

}  // namespace zv::plan
