// The report drawn: one self-contained HTML page (its charts SVG, its style
// inline; nothing fetched, no script), text tables for a terminal, and one
// JSON object for programs. All three show the same figures.
#pragma once

#include <ostream>
#include <string>

#include "platform/Json.h"
#include "report/Figures.h"

namespace zv::report {

// `madeAt`: when the report was made, as the page states it.
std::string HtmlPage(const Report& report, const std::string& madeAt);
void WriteTextTables(std::ostream& out, const Report& report);
Json ToJson(const Report& report);

// The operator's words for a step and an outcome as the record names them.
std::string StepText(const std::string& name);
std::string OutcomeWords(const std::string& name);
// "97.5%"; "-" for a share of nothing.
std::string Percent(std::int64_t part, std::int64_t whole);

}  // namespace zv::report
