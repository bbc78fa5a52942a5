// The line report's words: its title, headings, column names and the
// sentences it says, for the page and the text tables alike.
#pragma once

namespace zv::text::report {

inline constexpr const char* kTitle = "生产线报表";
inline constexpr const char* kPeriod = "统计期间";
inline constexpr const char* kZone = "时区";
inline constexpr const char* kStationLocalTime = "本工位当地时间";
inline constexpr const char* kStation = "工位";
inline constexpr const char* kAllStations = "全部工位";
inline constexpr const char* kEmpty = "所选期间没有生产记录";
inline constexpr const char* kMade = "生成时间";

// Headings of the sections, in page order.
inline constexpr const char* kSummary = "概况";
inline constexpr const char* kDays = "每日台数与一次合格率";
// 柏拉图 is a Pareto chart: its causes run from the most to the least frequent, an order the
// cumulative share relies on.
inline constexpr const char* kCauses = "不合格原因（柏拉图）";
inline constexpr const char* kStations = "各工位";
inline constexpr const char* kPorts = "各工位串口";
inline constexpr const char* kFirmware = "各固件";
inline constexpr const char* kThroughput = "每小时产量";
inline constexpr const char* kCycle = "单台测试时间分布";
inline constexpr const char* kMeasurements = "功能测试测量值";
inline constexpr const char* kFailedUnits = "不合格单元";

// Column names and figure names.
inline constexpr const char* kDay = "日期";
inline constexpr const char* kUnits = "台数";
inline constexpr const char* kPassed = "合格";
// The report says 合格 and 不合格 where the station's counters say 通过 and 失败; station::kFailed is a
// different word under the same name.
inline constexpr const char* kFailed = "不合格";
// Counts units, while kYield counts test runs. Of 10 units, 8 pass at once and 2 on their second
// run: 80% here, but 10 of 12 runs, 83.3%, there.
inline constexpr const char* kFirstPassYield = "一次合格率";
inline constexpr const char* kRuns = "测试次数";
inline constexpr const char* kPassedRuns = "测试合格次数";
inline constexpr const char* kYield = "测试合格率";
// Hides zv::text::kStep inside this namespace; both read the same today, but a change to one does
// not reach the other.
inline constexpr const char* kStep = "步骤";
inline constexpr const char* kOutcome = "结果";
inline constexpr const char* kCount = "次数";
inline constexpr const char* kFailingItem = "不合格测试项";
// The running sum of a Pareto chart: causes seen 6, 3 and 1 times read 60%, 90% and 100%.
inline constexpr const char* kCumulative = "累计占比";
inline constexpr const char* kPort = "串口";
inline constexpr const char* kFile = "固件文件";
inline constexpr const char* kSha256 = "SHA-256";
inline constexpr const char* kHour = "时段";
inline constexpr const char* kUnitsPerHour = "平均每小时台数";
inline constexpr const char* kBusyHours = "有生产的小时数";
inline constexpr const char* kPeakHour = "最忙时段";
inline constexpr const char* kMean = "平均";
inline constexpr const char* kShortest = "最短";
inline constexpr const char* kLongest = "最长";
inline constexpr const char* kMedian = "中位数";
// Holds a bare percent sign, so it must reach printf-style functions as an argument, never as the
// format.
inline constexpr const char* kP90 = "90%分位";
inline constexpr const char* kSeconds = "秒";
inline constexpr const char* kMeasurement = "测量项";
inline constexpr const char* kUnit = "单位";
inline constexpr const char* kLow = "下限";
inline constexpr const char* kHigh = "上限";
inline constexpr const char* kSamples = "样本数";
inline constexpr const char* kSd = "标准差";
inline constexpr const char* kOutside = "超限";
// By the usual definition, the distance from the mean to the nearer limit over three standard
// deviations: limits 11.90 and 12.10, mean 12.02 and deviation 0.02 give 0.08 / 0.06 = 1.33. A
// zero deviation leaves it undefined.
inline constexpr const char* kCpk = "Cpk";
inline constexpr const char* kSerial = "序列号";
inline constexpr const char* kModel = "型号";
inline constexpr const char* kLastFailed = "最后不合格时间";
inline constexpr const char* kFailedRuns = "不合格次数";
inline constexpr const char* kPassedLater = "之后合格";
inline constexpr const char* kYes = "是";
inline constexpr const char* kNo = "否";
inline constexpr const char* kNoSerial = "（无序列号）";
inline constexpr const char* kNone = "无";
inline constexpr const char* kNoFailures = "期间内没有不合格";
inline constexpr const char* kNoFirmware = "期间内没有固件下载";
inline constexpr const char* kNoMeasurements = "期间内没有功能测试测量值";
// "另有 N 台未列出": the failed units past the table's length.
inline constexpr const char* kMoreBefore = "另有 ";
// The spaces around the number belong to these two pieces, so the number goes between them
// unpadded.
inline constexpr const char* kMoreAfter = " 台未列出";

}  // namespace zv::text::report
