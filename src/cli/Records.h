// `zvtool records`: the production record, filtered, on standard output.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "cli/Invocation.h"

namespace zv::cli {

// What follows the verb, in the usage line and --help.
inline constexpr std::string_view kRecordsSynopsis =
    "[--serial S [--model M]] [--since DATE] [--port P] [--failed] [--last N] [--local] [--csv|--json]";

// Where the rows are read: the station's file, and the line's server when
// one is configured (empty: none).
struct RecordsPlaces {
  std::string databasePath;
  std::string serverUrl;
};

// The verb: the record's places from the settings and --records.
int RunRecords(const Invocation& inv);
// Returns the exit status: 0, 1 when the record cannot be read, 2 for an
// option value that is wrong (a date, a serial number).
int PrintRecords(const Invocation& inv, const RecordsPlaces& places, std::ostream& out, std::ostream& err);

// What the line's server cannot show yet: this station's rows still on
// their way to it, said on `err` for `verb` (records, report).
void TellPending(const std::string& databasePath, std::string_view verb, std::ostream& err);

}  // namespace zv::cli
