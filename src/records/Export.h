// The record as `zvtool records` prints it: CSV for a spreadsheet, or one
// JSON object a line for programs.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "records/RowData.h"

namespace zv::records {

// "2026-12-16 04:20:48.123", UTC.
std::string FormatUtc(std::int64_t ms);

struct CsvOptions {
  // Maps text to text that GBK can hold (the station's spreadsheet may save
  // the file again in the system code page); identity when empty.
  std::function<std::string(std::string_view)> gbkSafe;
};

// UTF-8 with a byte-order mark (so a spreadsheet does not guess the code
// page), CRLF line ends, every text cell quoted. A text cell beginning with
// = + - @ or a tab/CR gets a leading apostrophe, so a file name or a typed
// serial number can never become a formula.
void WriteCsv(std::ostream& out, const std::vector<RowData>& rows, const CsvOptions& options = {});

// One object a line; times both as UTC milliseconds and as ISO 8601 text.
// A test row is followed by an object per measurement ("type":"measurement",
// its row's id as "record_id").
void WriteJsonLines(std::ostream& out, const std::vector<RowData>& rows);

}  // namespace zv::records
