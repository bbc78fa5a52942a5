// What the records view shows of the record, in the operator's words: its
// columns, a row's cells and the line under the table. One table for every
// window that shows the record, so they read alike.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "records/Record.h"

namespace zv::records {

inline constexpr std::array<const char*, 9> kViewColumns = {"结束时间", "工位",   "串口", "操作",          "结果",
                                                            "型号",     "序列号", "文件", "帧 (发送/确认)"};
// The newest rows that the view reads at a time.
inline constexpr std::size_t kViewRows = 500;
inline constexpr const char* kViewCannotOpenText = "生产记录无法打开";
inline constexpr const char* kViewReadFailedText = "生产记录读取失败: ";  // then the reason

// The operator's words for an operation and for an outcome.
const char* OperationText(Operation op);
const char* OutcomeText(Outcome outcome);

// One cell per column of kViewColumns. The result is the row's last log line
// (what the log said happened, "串口被其他程序占用" rather than a class of
// failure); a row without lines has its outcome's words.
std::vector<std::string> ViewCells(const Record& r);

// The filter as the view's serial-number field gives it: any part of the
// number, newest kViewRows rows.
Filter ViewFilter(const std::string& typedSerial);

// The line under the table once `shown` rows are read.
std::string ViewShownText(std::size_t shown);

}  // namespace zv::records
