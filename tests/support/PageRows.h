// What each button of the four mode pages sends and logs, written once from
// the instrument's command texts and the pages' log lines, for the unit
// tests of the pages and for the end-to-end walk through them.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zvtest::pages {

using Texts = std::vector<std::string>;
using Lines = std::vector<std::string>;

// Holds the expected commands and log lines for the buttons of four pages as one table. Small
// builders turn a channel and values into command texts, each row joins those to a page, a button
// id and the log lines for success and refusal, and RowOf() finds a row again. Button ids repeat
// between pages with other meanings, so a row is known only by page and id together. The enum
// values also index the name and guard arrays, so all three must keep the same order.
enum Page { kIndepend, kSeries, kParallel, kTrack };
inline const char* const kPageNames[] = {"Independ", "Series", "Parallel", "Track"};
// Indexed by Page: each text asks the user to switch to that page's mode first, so kGuards[kTrack]
// is the last one.
inline const char* const kGuards[] = {"请先切换到独立模式", "请先切换到串联模式", "请先切换到并联模式",
                                      "请先切换到正负模式"};

// Expected log line of the measurement rows. The figures agree with each other, 5.000 V times
// 1.000 A being 5.000 W, and the newline at the end is part of the text.
inline const std::string kMeasurement = "RCH1 5.000V 1.000A 5.000W\n";

inline Texts Mode(const std::string& m) { return {":CONFIG:MODE " + m}; }
// Voltage goes before current, and the values are pasted in as text without reformatting.
// Sp("CH1", "0.200", "1.000") gives ":SOURCE:CH1:VOLTAGE 0.200", then ":SOURCE:CH1:CURRENT 1.000".
inline Texts Sp(const std::string& ch, const std::string& v, const std::string& i) {
  return {":SOURCE:" + ch + ":VOLTAGE " + v, ":SOURCE:" + ch + ":CURRENT " + i};
}
// Same order as Sp(): the voltage limit comes first, so it is the one frame sent when the
// instrument refuses.
inline Texts Lim(const std::string& ch, const std::string& ovp, const std::string& ocp) {
  return {":SOURCE:" + ch + ":PROTECTION:VOLTAGE " + ovp, ":SOURCE:" + ch + ":PROTECTION:CURRENT " + ocp};
}
// Takes no channel, as the rows switch protection on CH1 only.
inline Texts Prot(const std::string& st) { return {":SOURCE:CH1:PROTECTION:STATE " + st}; }
// Here the channel is an argument after the space, as in ":OUTPut:STATe CH1,ON", not a part of the
// header as in Sp().
inline Texts Out(const std::string& ch, const std::string& st) { return {":OUTPut:STATe " + ch + "," + st}; }
inline Texts Disp(const std::string& m) { return {":DISP:MODE " + m}; }
inline Texts Meas(const std::string& ch) { return {":MEASure:ALL? " + ch}; }
// Two frames for one click, CH1 before CH2.
inline Texts Both(const std::string& st) { return {":OUTPut:STATe CH1," + st, ":OUTPut:STATe CH2," + st}; }

// One button of an action table: what goes on the wire when the
// instrument accepts everything, what the log shows then, and what it
// shows when the instrument refuses everything (then only the first
// `sentOnRefusal` frames go out).
struct Row {
  Page page;
  int id;
  Texts texts;
  Lines ok;
  // Empty means that a refusal adds no expected line, as in the output on and off rows.
  Lines fail;
  // Control id and text pairs to enter before the click; empty for buttons with fixed values.
  std::vector<std::pair<int, std::string>> typed{};
  // With 1, a refused voltage means the current is never sent. The Both() rows set 2, because CH2
  // is still tried after CH1 is refused.
  std::size_t sentOnRefusal = 1;
};

// How a row is named in a test's output: its page and button.
inline void PrintTo(const Row& row, std::ostream* os) { *os << kPageNames[row.page] << " button " << row.id; }

// The Sp() rows that use this expect "12.5" and "1.25" on the wire exactly as typed, not padded to
// "12.500" like the preset values. Change both places together.
inline const std::vector<std::pair<int, std::string>> kSetpointTyped{{1091, "12.5"}, {1092, "1.25"}};
inline const std::vector<std::pair<int, std::string>> kLimitTyped{{1094, "20"}, {1095, "2.5"}};
// kRows copies these shared lines, and kMeasurement, while it is initialised, so they must stay
// defined above it.
inline const Lines kSwitched = {"切换模式成功"}, kNotSwitched = {"切换模式失败"};
inline const Lines kSet = {"设置成功"}, kNotSet = {"设置失败"};

// Log texts are exact, down to punctuation and wording that differ between pages: the series page
// has "30V,3A" with a plain comma where the independent page has a full-width one. Units can
// differ from the command too, 0.200 being logged as 200mV. Keep each page and id pair unique,
// since RowOf() returns the first match.
inline const Row kRows[] = {
    {kIndepend, 1030, Mode("INDEPEND"), {"切换模式成功", "切换到独立模式成功"}, {"切换模式失败", "切换失败"}},
    {kIndepend, 1073, Sp("CH1", "0.200", "1.000"), {"设置 电压200mV，电流1A成功"}, kNotSet},
    {kIndepend, 1076, Sp("CH1", "18.000", "3.000"), {"设置 电压18V，电流3A成功"}, kNotSet},
    {kIndepend, 1077, Sp("CH1", "30.000", "1.000"), {"设置 电压30V，电流1A成功"}, kNotSet},
    {kIndepend, 1093, Sp("CH1", "12.5", "1.25"), kSet, kNotSet, kSetpointTyped},
    {kIndepend, 1080, Lim("CH1", "5.000", "2.000"), {"设置OVP=5V，OCP=2A成功"}, kNotSet},
    {kIndepend, 1081, Lim("CH1", "16.000", "1.000"), {"设置OVP=16V，OCP=1A成功"}, kNotSet},
    {kIndepend, 1096, Lim("CH1", "33.000", "3.000"), {"设置OVP=33V，OCP=3A成功"}, kNotSet},
    {kIndepend, 1078, Lim("CH1", "20", "2.5"), kSet, kNotSet, kLimitTyped},
    {kIndepend, 1079, Prot("ON"), {"保护功能开关设置成功"}, {"保护功能开关设置失败"}},
    {kIndepend, 1043, Out("CH1", "ON"), {"通道输出打开成功"}, {}},
    {kIndepend, 1044, Out("CH1", "OFF"), {"通道输出关闭成功"}, {}},
    {kIndepend, 1061, Disp("WAVE"), {"切换显示为波形显示成功"}, {"切换显示模式失败"}},
    {kIndepend, 1060, Disp("NORMAL"), {"切换显示为字符显示成功"}, {"切换显示模式失败"}},
    {kIndepend, 1045, Meas("CH1"), {kMeasurement}, {"回读错误"}},

    {kSeries, 1097, Mode("SERIES"), {"切换模式成功", "切换到串联模式成功"}, {"切换模式失败", "切换失败"}},
    {kSeries, 1073, Sp("CH1", "0.000", "2.000"), {"设置参数0V、2A成功"}, {"设置参数0V、2A失败"}},
    {kSeries, 1076, Sp("CH1", "30.000", "3.000"), {"设置参数30V,3A成功"}, {"设置参数30V,3A失败"}},
    {kSeries, 1077, Sp("CH1", "60.000", "3.000"), {"设置参数60V,3A成功"}, {"设置参数60V,3A失败"}},
    {kSeries, 1093, Sp("CH1", "12.5", "1.25"), kSet, kNotSet, kSetpointTyped},
    {kSeries, 1080, Lim("CH1", "5.000", "2.000"), {"设置OVP=5V，OCP=2A成功"}, kNotSet},
    {kSeries, 1081, Lim("CH1", "35.000", "1.000"), {"设置OVP=35V，OCP=1A成功"}, kNotSet},
    {kSeries, 1096, Lim("CH1", "65.000", "2.000"), {"设置OVP=65V，OCP=2A成功"}, kNotSet},
    {kSeries, 1078, Lim("CH1", "20", "2.5"), kSet, kNotSet, kLimitTyped},
    {kSeries, 1079, Prot("ON"), {"保护功能开关设置成功"}, {"保护功能开关设置失败"}},
    {kSeries, 1043, Out("CH1", "ON"), {"通道输出打开成功"}, {}},
    {kSeries, 1044, Out("CH1", "OFF"), {"通道输出关闭成功"}, {}},
    {kSeries, 1061, Disp("WAVE"), {"切换显示为波形显示成功"}, {"切换显示模式失败"}},
    {kSeries, 1060, Disp("NORMAL"), {"切换显示为字符显示成功"}, {"切换显示模式失败"}},
    {kSeries, 1045, Meas("CH1"), {kMeasurement}, {"回读错误"}},

    {kParallel, 1082, Mode("PARALLEL"), kSwitched, kNotSwitched},
    {kParallel, 1073, Sp("CH1", "0.000", "6.000"), kSet, kNotSet},
    {kParallel, 1076, Sp("CH1", "15.000", "3.000"), kSet, kNotSet},
    {kParallel, 1077, Sp("CH1", "30.000", "6.000"), kSet, kNotSet},
    {kParallel, 1093, Sp("CH1", "12.5", "1.25"), kSet, kNotSet, kSetpointTyped},
    {kParallel, 1080, Lim("CH1", "5.000", "1.000"), kSet, kNotSet},
    {kParallel, 1081, Lim("CH1", "20.000", "5.000"), kSet, kNotSet},
    {kParallel, 1096, Lim("CH1", "33.000", "6.600"), kSet, kNotSet},
    {kParallel, 1078, Lim("CH1", "20", "2.5"), kSet, kNotSet, kLimitTyped},
    {kParallel, 1079, Prot("ON"), kSet, kNotSet},
    {kParallel, 1043, Out("CH1", "ON"), {"通道输出打开成功"}, {}},
    {kParallel, 1044, Out("CH1", "OFF"), {"通道输出关闭成功"}, {}},
    {kParallel, 1061, Disp("WAVE"), {"切换显示为波形显示成功"}, {"切换显示模式失败"}},
    {kParallel, 1060, Disp("NORMAL"), {"切换显示为字符显示成功"}, {"切换显示字符显示失败"}},
    {kParallel, 1045, Meas("CH1"), {kMeasurement}, {"回读错误"}},

    {kTrack, 1082, Mode("TRACK"), {"切换模式成功", "切换到正负模式成功"}, {"切换模式失败", "切换失败"}},
    {kTrack, 1073, Sp("CH1", "1.000", "3.000"), kSet, {"设置失败，请重试"}},
    {kTrack, 1081, Sp("CH1", "15.000", "3.000"), kSet, {"设置失败，请重试"}},
    {kTrack, 1083, Sp("CH1", "30.000", "3.000"), kSet, {"设置失败，请重试"}},
    {kTrack, 1093, Sp("CH1", "12.5", "1.25"), kSet, kNotSet, kSetpointTyped},
    {kTrack, 1086, Lim("CH1", "5.000", "2.000"), {"设置OVP=5V，OCP=2A成功"}, kNotSet},
    {kTrack, 1087, Lim("CH1", "16.000", "1.000"), {"设置OVP=16V，OCP=1A成功"}, kNotSet},
    {kTrack, 1096, Lim("CH1", "33.000", "3.000"), {"设置OVP=33V，OCP=3A成功"}, kNotSet},
    {kTrack, 1084, Lim("CH1", "20", "2.5"), kSet, kNotSet, kLimitTyped},
    {kTrack, 1085, Prot("ON"), {"保护功能开关设置成功"}, {"保护功能开关设置失败"}},
    {kTrack, 1078, Both("ON"), {"通道输出打开成功"}, {}, {}, 2},
    {kTrack, 1077, Both("OFF"), {"通道输出关闭成功"}, {}, {}, 2},
    {kTrack, 1080, Disp("WAVE"), {"切换显示为波形显示成功"}, {"切换显示模式失败"}},
    {kTrack, 1079, Disp("NORMAL"), {"切换显示为字符显示成功"}, {"切换显示模式失败"}},
    {kTrack, 1076, Meas("CH1"), {kMeasurement}, {"回读错误"}},
};

// The row of one button of one page.
inline const Row& RowOf(Page page, int id) {
  // Both parts of the key matter: 1076 is a 30 V, 3 A preset on kSeries but the measurement button
  // on kTrack. The reference points into kRows, so it stays valid while the program runs.
  for (const Row& r : kRows)
    if (r.page == page && r.id == id) return r;
  // A mistyped id stops the test here instead of yielding an empty row that expects nothing.
  throw std::out_of_range("no row for button " + std::to_string(id));
}

}  // namespace zvtest::pages
