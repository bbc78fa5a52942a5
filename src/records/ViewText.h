// What the records view shows of the record: its columns and a row's cells,
// in the words of the records view's table (texts/RecordsViewText.h). One
// mapping for every window that shows the record, so they read alike.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "records/RowData.h"
#include "texts/RecordsViewText.h"

namespace zv::records {

inline constexpr const std::array<const char*, 9>& kViewColumns = text::records_view::kColumns;

// The operator's words for an operation and for an outcome.
const char* OperationText(Operation op);
const char* OutcomeText(Outcome outcome);

// One cell per column of kViewColumns. The result is the row's last log line
// (what the log said happened, "串口被其他程序占用" rather than a class of
// failure); a row without lines has its outcome's words.
std::vector<std::string> ViewCells(const RowData& r);

}  // namespace zv::records
