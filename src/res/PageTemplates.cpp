/*
 * Builds the control tables of four mode pages at compile time from one layout routine. Each page
 * supplies a PageShape with its width, ids and captions; Layout turns it into an array by walking
 * down the page with a running y and deriving the x positions from the width. The page functions
 * then wrap the finished arrays in DialogDefs, built on first call and returned by reference. Ids
 * are reused between pages with other meanings, so an id can be interpreted only together with its
 * page.
 */
#include <array>
#include <cstddef>

#include "res/Resource.h"
#include "res/Templates.h"

namespace zv::res {
namespace {

// The four pages share one arrangement: the mode switch across the top,
// the channel choice (where a page has one), the output parameters, the
// protection settings, then the output row and the display row. Ids and
// captions are each page's own.
struct PageShape {
  int w;  // dialog width
  int mode;
  std::string_view modeCaption;
  // Ids and captions pair up by index: on the independent page setpointPresets[0] = 1073 carries
  // "200mV、1A". Reordering one array alone puts a caption on the wrong button.
  int setpointPresets[3];
  std::string_view setpointCaptions[3];
  int setLimits;
  int protectSwitch;
  int limitPresets[3];
  std::string_view limitCaptions[3];
  int readback, outputOff, outputOn, charDisplay, waveDisplay;
};

// These ids are fixed in Layout and so are the same on each page that has the control; a PageShape
// must not use them for its own buttons.
constexpr int kSetSetpoints = 1093;
constexpr int kCh1 = 1041, kCh2 = 1042;
constexpr int kVoltage = 1091, kCurrent = 1092, kOvp = 1094, kOcp = 1095;
constexpr int kProtectOn = 1074, kProtectOff = 1075;

// Mode button 1, setpoint block 9, protection block 13, output row 3, display row 2. Adding or
// removing a `put` that both kinds of page run means changing this number.
constexpr std::size_t kPlainCount = 28;
constexpr std::size_t kChannelCount = 3;  // group box and two radios

template <bool kChannels>
constexpr auto Layout(const PageShape& p) {
  std::array<ControlDef, kPlainCount + (kChannels ? kChannelCount : 0)> c{};
  std::size_t n = 0;
  // Appends in call order, and that order is the table's order, which the radio grouping below
  // depends on.
  auto put = [&](int id, Ctl kind, std::string_view text, int x, int y, int w, int h, unsigned style = kNone) {
    c[n++] = ControlDef{id, kind, text, true, true, x, y, w, h, style};
  };
  const int x0 = 7, cw = p.w - 14, right = x0 + cw - 6;
  // The 90 covers the margins, labels, gaps and the button. For w = 188, cw is 174 and edit is 42:
  // the second edit ends at x = 141 and the button starts at 145.
  const int edit = (cw - 90) / 2;  // two labelled edits and a button share a row
  // 20 is two margins of 6 and two gaps of 4. With cw = 174, third is 51, and the buttons start at
  // 13, 68 and 123.
  const int third = (cw - 20) / 3;
  auto entryRow = [&](int y, std::string_view l1, int e1, std::string_view l2, int e2, int button) {
    put(kNoId, Ctl::Label, l1, x0 + 6, y + 3, 20, 8);
    put(e1, Ctl::Edit, "", x0 + 26, y, edit, 14, kBorder | kHScroll);
    put(kNoId, Ctl::Label, l2, x0 + 30 + edit, y + 3, 20, 8);
    put(e2, Ctl::Edit, "", x0 + 50 + edit, y, edit, 14, kBorder | kHScroll);
    put(button, Ctl::Button, "设置", right - 30, y, 30, 14);
  };
  auto threeButtons = [&](int y, const int(&ids)[3], const std::string_view(&captions)[3]) {
    for (int i = 0; i < 3; ++i) put(ids[i], Ctl::Button, captions[i], x0 + 6 + i * (third + 4), y, third, 14);
  };

  int y = 7;
  put(p.mode, Ctl::Button, p.modeCaption, x0, y, cw, 14);
  y += 19;
  // Pages without channels skip the 30 units as well as the controls, so all that follows moves
  // up.
  if constexpr (kChannels) {
    put(kNoId, Ctl::Group, "通道选择", x0, y, cw, 26);
    put(kCh1, Ctl::Radio, "CH1", x0 + 12, y + 12, 40, 10, kGroupStart);
    put(kCh2, Ctl::Radio, "CH2", x0 + cw / 2, y + 12, 40, 10);
    y += 30;
  }

  put(kNoId, Ctl::Group, "输出参数设置", x0, y, cw, 50);
  entryRow(y + 12, "电压:", kVoltage, "电流:", kCurrent, kSetSetpoints);
  threeButtons(y + 30, p.setpointPresets, p.setpointCaptions);
  y += 54;

  put(kNoId, Ctl::Group, "OVP、OCP设置", x0, y, cw, 68);
  entryRow(y + 12, "OVP:", kOvp, "OCP:", kOcp, p.setLimits);
  // kGroupStart sits on the label so that ON and OFF form a set of their own. Without it they
  // would continue the set begun at CH1, and choosing ON could clear the channel choice.
  put(kNoId, Ctl::Label, "保护开关:", x0 + 6, y + 32, 36, 8, kGroupStart);
  put(kProtectOn, Ctl::Radio, "ON", x0 + 44, y + 31, 28, 10);
  put(kProtectOff, Ctl::Radio, "OFF", x0 + 76, y + 31, 30, 10);
  put(p.protectSwitch, Ctl::Button, "开关设置", right - 40, y + 30, 40, 14);
  threeButtons(y + 48, p.limitPresets, p.limitCaptions);
  y += 72;

  const int row3 = (cw - 8) / 3;
  put(p.readback, Ctl::Button, "输出回读", x0, y, row3, 14);
  put(p.outputOff, Ctl::Button, "输出关闭", x0 + row3 + 4, y, row3, 14);
  put(p.outputOn, Ctl::Button, "输出打开", x0 + 2 * (row3 + 4), y, row3, 14);
  y += 20;

  const int half = (cw - 4) / 2;
  put(p.charDisplay, Ctl::Button, "字符显示", x0, y, half, 14);
  put(p.waveDisplay, Ctl::Button, "波形显示", x0 + half + 4, y, half, 14);
  // A slot left over would be a nameless control at the origin; counted
  // wrong, the build stops here.
  if (n != c.size()) throw "page template: control count";
  return c;
}

constexpr auto kIndepend = Layout<true>({
    .w = 188,
    .mode = 1030,
    .modeCaption = "切换到独立模式",
    .setpointPresets = {1073, 1076, 1077},
    .setpointCaptions = {"200mV、1A", "18V、3A", "30V、1A"},
    .setLimits = 1078,
    .protectSwitch = 1079,
    .limitPresets = {1080, 1081, 1096},
    .limitCaptions = {"设置5V、2A", "设置16V、1A", "设置33V、3A"},
    .readback = 1045,
    .outputOff = 1044,
    .outputOn = 1043,
    .charDisplay = 1060,
    .waveDisplay = 1061,
});
constexpr auto kSeries = Layout<false>({
    .w = 183,
    .mode = 1097,
    .modeCaption = "切换到串联模式",
    .setpointPresets = {1073, 1076, 1077},
    .setpointCaptions = {"设置0V、2A", "设置30V、3A", "设置60V、3A"},
    .setLimits = 1078,
    .protectSwitch = 1079,
    .limitPresets = {1080, 1081, 1096},
    .limitCaptions = {"设置5V、2A", "设置35V、1A", "设置65V、2A"},
    .readback = 1045,
    .outputOff = 1044,
    .outputOn = 1043,
    .charDisplay = 1060,
    .waveDisplay = 1061,
});
constexpr auto kParallel = Layout<false>({
    .w = 187,
    .mode = 1082,
    .modeCaption = "切换到并联模式",
    .setpointPresets = {1073, 1076, 1077},
    .setpointCaptions = {"设置0V、6A", "设置15V、3A", "设置30V、6A"},
    .setLimits = 1078,
    .protectSwitch = 1079,
    .limitPresets = {1080, 1081, 1096},
    .limitCaptions = {"设置5V、1A", "设置20V、5A", "设置33V、6.6A"},
    .readback = 1045,
    .outputOff = 1044,
    .outputOn = 1043,
    .charDisplay = 1060,
    .waveDisplay = 1061,
});
// Here 1076 to 1080 are the output and display buttons, while on the other pages 1076 is a
// setpoint preset and 1078 sets the limits. The mode id 1082 is also the parallel page's.
constexpr auto kTrack = Layout<true>({
    .w = 187,
    .mode = 1082,
    .modeCaption = "切换到正负模式",
    .setpointPresets = {1073, 1081, 1083},
    .setpointCaptions = {"设置1V、3A", "设置15V、3A", "设置30V、3A"},
    .setLimits = 1084,
    .protectSwitch = 1085,
    .limitPresets = {1086, 1087, 1096},
    .limitCaptions = {"设置5V、2A", "设置16V、1A", "设置33V、3A"},
    .readback = 1076,
    .outputOff = 1077,
    .outputOn = 1078,
    .charDisplay = 1079,
    .waveDisplay = 1080,
});

}  // namespace

// The width repeats the shape's .w and must change with it, since the table keeps only finished
// positions. The height is set by hand: with the channel block the last row ends at y = 216,
// inside 240.
const DialogDef& IndependPage() {
  static const DialogDef d{IDD_INDEPEND, "", "System", 10, 188, 240, true, kIndepend};
  return d;
}
// Without the channel block the last row ends at y = 186.
const DialogDef& SeriesPage() {
  static const DialogDef d{IDD_SERIES, "", "System", 10, 183, 236, true, kSeries};
  return d;
}
const DialogDef& ParallelPage() {
  static const DialogDef d{IDD_PARALLEL, "", "System", 10, 187, 229, true, kParallel};
  return d;
}
const DialogDef& TrackPage() {
  static const DialogDef d{IDD_TRACK, "", "System", 10, 187, 246, true, kTrack};
  return d;
}
}  // namespace zv::res
