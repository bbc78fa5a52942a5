// Reads a test plan from YAML. Everything that could go wrong on the line is
// refused here, before any port is touched: a file that is no YAML, an
// unknown or repeated key, an unknown step, a value outside the range of
// the mode in force, a console line the console would refuse, a limit
// whose low is above its high, a step that needs an output mode before the
// plan's first `mode`. The refusal names the line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plan/Plan.h"

namespace zv::plan {

struct ReadResult {
  std::optional<TestPlan> plan;
  int line = 0;       // of the fault, from 1 (0: the file as a whole)
  std::string error;  // English, for standard error
  bool Ok() const { return plan.has_value(); }
  // "PATH:LINE: ERROR" (or "PATH: ERROR").
  std::string Describe(const std::string& path) const;
};

// `text` is the file's contents; `path` is kept in the plan.
ReadResult ReadPlan(std::string_view text, const std::string& path = {});
// The whole file (a regular file only).
ReadResult ReadPlanFile(const std::string& path);

// False in a build without the YAML reader (then every plan is refused).
bool ReaderBuilt();

}  // namespace zv::plan
