// The records view's words: its title, the filter bar, the line under the
// table, a unit's history, the export and the report button. One table for
// the Qt and the Win32 window, so they read alike.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace zv::text::records_view {

inline constexpr const char* kTitle = "生产记录";

// The table's columns; the report's and the history's too.
inline constexpr std::array<const char*, 9> kColumns = {"结束时间", "工位",   "串口", "操作",          "结果",
                                                        "型号",     "序列号", "文件", "帧 (发送/确认)"};

// The operations of the record, as a row names them.
inline constexpr const char* kOpConnect = "连接";
inline constexpr const char* kOpFirmware = "程序下载";
inline constexpr const char* kOpPicture = "开机画面下载";
inline constexpr const char* kOpSerial = "序列号";
inline constexpr const char* kOpMode = "模式切换";
inline constexpr const char* kOpConsole = "控制台";
inline constexpr const char* kOpTest = "功能测试";

// How a row ended, when no log line says it better.
inline constexpr const char* kOutcomeSuccess = "成功";
inline constexpr const char* kOutcomeRefused = "被拒绝";
inline constexpr const char* kOutcomeNoReply = "无应答";
inline constexpr const char* kOutcomePortLost = "串口断开";
inline constexpr const char* kOutcomeCancelled = "已取消";
inline constexpr const char* kOutcomeFileError = "文件错误";
inline constexpr const char* kOutcomeInterrupted = "未完成";
inline constexpr const char* kOutcomeFailed = "未通过";
inline constexpr const char* kFrom = "日期从:";
inline constexpr const char* kTo = "到:";
inline constexpr const char* kDayHint = "YYYY-MM-DD";
inline constexpr const char* kFailedOnly = "仅失败";
inline constexpr const char* kModel = "型号:";
inline constexpr const char* kSerial = "序列号:";
inline constexpr const char* kSerialHint = "序列号或其一部分";
inline constexpr const char* kPort = "串口:";
inline constexpr const char* kStation = "工位:";
inline constexpr const char* kRefresh = "刷新";
inline constexpr const char* kExport = "导出CSV…";
inline constexpr const char* kReport = "报表…";
inline constexpr const char* kCsvFiles = "CSV 文件 (*.csv)";

inline constexpr const char* kCannotOpen = "生产记录无法打开";
inline constexpr const char* kReadFailed = "生产记录读取失败: ";  // then the reason
// A date field that holds no day of the calendar: then what was typed.
inline constexpr const char* kNotADay = "日期格式错误（应为 YYYY-MM-DD）: ";
inline constexpr const char* kToBeforeFrom = "结束日期早于开始日期";
// The line's server could not be read: the rows are this station's.
inline constexpr const char* kLineUnreadable = "生产记录服务器无法读取，以下为本工位的记录";
inline constexpr const char* kFromLine = "（生产线服务器）";
// The rows are being read (those shown stay until they arrive).
inline constexpr const char* kReading = "正在读取生产记录…";
// A report is being written.
inline constexpr const char* kReportWriting = "正在生成报表…";

// A unit's history, opened by a double-click on one of its rows.
inline constexpr const char* kHistoryTitle = "单元履历";
inline constexpr const char* kRunning = "进行中";
inline constexpr const char* kNoRun = "无运行记录";

// The station's counters, a link to today's report.
inline constexpr const char* kTodaysReportTip = "点击打开本工位今天的生产线报表";

inline constexpr const char* kExportFailed = "导出失败: ";                       // then the reason
inline constexpr const char* kReportFailed = "报表无法生成: ";                   // then the reason
inline constexpr const char* kBrowserFailed = "无法打开浏览器，报表已保存在: ";  // then the path

// The line under the table: `shown` rows; `more` when the record holds more
// that the filters let through than the view reads at a time.
std::string ShownLine(std::size_t shown, bool more);
// This station's rows the line's server does not have yet, so not listed.
std::string PendingLine(long long pending);
// "已导出 N 条: PATH"
std::string ExportedLine(std::size_t rows, const std::string& path);
// "报表已生成: PATH"
std::string ReportWrittenLine(const std::string& path);
// A run's heading in a unit's history: when it began, where, who, the
// unit, and how it went (its outcome's words).
std::string RunHeading(const std::string& began, const std::string& station, const std::string& port,
                       const std::string& operatorName, const std::string& model, const std::string& serial,
                       const std::string& how);

}  // namespace zv::text::records_view
