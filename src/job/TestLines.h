// A functional test's lines, from the words of texts/TestText.h: one per
// step and measurement as the test goes, and the failure a result line names.
#pragma once

#include <cstddef>
#include <string>

#include "plan/Runner.h"

namespace zv::job {

// "CH1 电压 11.640 V，限 11.90–12.10"
std::string MeasurementText(const plan::Measurement& m);
// "步骤5/6 CH1 at 12 V：未通过"
std::string StepLine(std::size_t index, std::size_t count, const plan::Step& step, const plan::StepOutcome& o);
// What failed, for a result line: the first measurement outside its limits,
// else the failing step's name (with the reply a console step got).
std::string FailureText(const plan::TestPlan& plan, const plan::TestResult& r);
// "电压", "电流", "功率".
const char* QuantityWord(plan::Quantity q);

}  // namespace zv::job
