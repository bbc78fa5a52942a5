// A test run as JUnit XML, for a line's CI: one test suite per unit, one
// test case per step of the plan, the step's measurements in it.
#pragma once

#include <string>
#include <vector>

#include "cli/ExitStatus.h"
#include "job/Job.h"
#include "plan/Plan.h"

namespace zv::cli {

struct UnitRun {
  std::string port;
  Status status = Status::Ok;
  std::string detail;  // the result line's text
  job::Result result;
};

std::string JUnitXml(const plan::TestPlan& plan, const std::vector<UnitRun>& units);

}  // namespace zv::cli
