// A build without yaml-cpp: every plan is refused, and says why.
#include "plan/PlanReader.h"

namespace zv::plan {

std::string ReadResult::Describe(const std::string& path) const {
  if (line > 0) return path + ":" + std::to_string(line) + ": " + error;
  return path + ": " + error;
}

bool ReaderBuilt() { return false; }

ReadResult ReadPlan(std::string_view, const std::string&) {
  ReadResult out;
  out.error = "this build reads no test plans (built without yaml-cpp)";
  return out;
}

ReadResult ReadPlanFile(const std::string& path) { return ReadPlan({}, path); }

}  // namespace zv::plan
