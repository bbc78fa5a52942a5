// `zvtool report`: the line report of a period, as text tables, JSON or an
// HTML page.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "cli/Invocation.h"
#include "cli/Records.h"

namespace zv::cli {

// What follows the verb, in the usage line and --help.
inline constexpr std::string_view kReportSynopsis =
    "[--since DATE] [--until DATE] [--station S] [--tz ZONE] [--html FILE] [--json] [--local]";

// The verb: the record's places from the settings and --records.
int RunReport(const Invocation& inv);
// Returns the exit status: 0 (an empty period too), 1 when the record
// cannot be read or the page not written, 2 for a wrong day or zone, 8 when
// `out` cannot be written.
// `madeAt` is the time the page says it was made.
int PrintReport(const Invocation& inv, const RecordsPlaces& places, const std::string& madeAt, std::ostream& out,
                std::ostream& err);

}  // namespace zv::cli
