// The four mode pages and the console: the real tool in scripted mode
// against the real simulator over a pseudo-terminal. Each test checks the
// activity log, the command texts the simulator received (and their frames
// on the wire) and the state the simulator ended in.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "support/E2EFixture.h"
#include "support/PageRows.h"

namespace zvtest {
namespace {

using Lines = std::vector<std::string>;

std::string Hex(const SimBytes& bytes) {
  std::string s;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
    s += buf;
  }
  return s;
}

// Wire lines of text frames, as zvsim logs them.
Lines WireOf(const Lines& texts, std::size_t length = 64) {
  Lines out;
  for (const auto& t : texts) out.push_back(Hex(TextFrame(t, length)));
  return out;
}

// The commands an exchange sends, as texts and as frames. The second command
// of a pair is formatted into the first one's buffer, so a shorter second
// text leaves the tail of the first behind its own ENQ and NUL.
struct Sent {
  Lines commands, wire;
  void One(const std::string& text) {
    commands.push_back(text);
    wire.push_back(Hex(TextFrame(text)));
  }
  void Pair(const std::string& first, const std::string& second) {
    SimBytes frame = TextFrame(first);
    SimBytes head = TextFrame(second, 0);
    std::copy(head.begin(), head.end(), frame.begin());
    commands.push_back(first);
    commands.push_back(second);
    wire.push_back(Hex(TextFrame(first)));
    wire.push_back(Hex(frame));
  }
};

class PagesE2E : public E2E {
 protected:
  // Command texts the simulator received after the connect handshake.
  Lines Commands() const {
    Lines all;
    sim->State().at("commands").get_to(all);
    EXPECT_FALSE(all.empty());
    if (all.empty()) return all;
    EXPECT_EQ(all[0], ":CONNECT ");
    return Lines(all.begin() + 1, all.end());
  }
  // Frames on the wire after the connect handshake.
  Lines Wire() const {
    Lines all = sim->WireLines();
    return all.empty() ? all : Lines(all.begin() + 1, all.end());
  }
  static void ExpectOnlyActive(const Json& dump, const std::string& page) {
    for (const char* p : {"independ", "series", "parallel", "track"})
      EXPECT_EQ(Flag(dump, std::string("pages.") + p + ".modeActive"), p == page) << p;
  }
};

// One walk through a page: mode switch, a set-point preset, a free entry, a
// protection preset, the protection switch (to OFF), output on, waveform
// display and readback. What the page's buttons send and log is the unit
// tests' table (support/PageRows.h); what is here is what the simulator
// makes of it.
struct PageCase {
  pages::Page table;
  const char* page;
  const char* mode;
  int modeSwitch;
  const char* channel;  // "CH2" is chosen with radio 1042 first
  int preset;
  const char *typedV, *typedI;  // into 1091 and 1092, then 1093
  const char* sentV;            // what the builder sends of typedV
  double voltage, current;      // what the simulator makes of the typed pair
  int limits;
  double ovpValue, ocpValue;
  int protectSwitch;
  int outputOn;
  bool bothOutputs;
  int wave, readback;
  const char* measurement;
};

const PageCase kPages[] = {
    {.table = pages::kIndepend,
     .page = "independ",
     .mode = "INDEPEND",
     .modeSwitch = 1030,
     .channel = "CH2",
     .preset = 1076,
     .typedV = "12.5000001",
     .typedI = "2",
     .sentV = "12.500",
     .voltage = 12.5,
     .current = 2,
     .limits = 1096,
     .ovpValue = 33,
     .ocpValue = 3,
     .protectSwitch = 1079,
     .outputOn = 1043,
     .bothOutputs = false,
     .wave = 1061,
     .readback = 1045,
     .measurement = "RCH2:V=12.500,I=1.250,P=15.625"},
    // 60 V and an OVP of 65 V pass only once the instrument is in Series mode.
    {.table = pages::kSeries,
     .page = "series",
     .mode = "SERIES",
     .modeSwitch = 1097,
     .channel = "CH1",
     .preset = 1077,
     .typedV = "45",
     .typedI = "2.5",
     .sentV = "45",
     .voltage = 45,
     .current = 2.5,
     .limits = 1096,
     .ovpValue = 65,
     .ocpValue = 2,
     .protectSwitch = 1079,
     .outputOn = 1043,
     .bothOutputs = false,
     .wave = 1061,
     .readback = 1045,
     .measurement = "RCH1:V=25.000,I=2.500,P=62.500"},
    // 6 A and an OCP of 6.6 A pass only in Parallel mode.
    {.table = pages::kParallel,
     .page = "parallel",
     .mode = "PARALLEL",
     .modeSwitch = 1082,
     .channel = "CH1",
     .preset = 1073,
     .typedV = "20",
     .typedI = "5.5",
     .sentV = "20",
     .voltage = 20,
     .current = 5.5,
     .limits = 1096,
     .ovpValue = 33,
     .ocpValue = 6.6,
     .protectSwitch = 1079,
     .outputOn = 1043,
     .bothOutputs = false,
     .wave = 1061,
     .readback = 1045,
     .measurement = "RCH1:V=20.000,I=2.000,P=40.000"},
    // Units after the number pass the page's check and are handed on as typed.
    {.table = pages::kTrack,
     .page = "track",
     .mode = "TRACK",
     .modeSwitch = 1082,
     .channel = "CH2",
     .preset = 1083,
     .typedV = "24V",
     .typedI = "1.5A",
     .sentV = "24V",
     .voltage = 24,
     .current = 1.5,
     .limits = 1087,
     .ovpValue = 16,
     .ocpValue = 1,
     .protectSwitch = 1085,
     .outputOn = 1078,
     .bothOutputs = true,
     .wave = 1080,
     .readback = 1076,
     .measurement = "RCH2:V=15.000,I=1.500,P=22.500"},
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.page; }

// A row's commands for the chosen channel (the table's are for CH1).
Lines OnChannel(Lines texts, const std::string& ch) {
  for (std::string& t : texts)
    if (t.rfind(":SOURCE:CH1:", 0) == 0) t.replace(8, 3, ch);
  return texts;
}

class PagesWalkE2E : public PagesE2E, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PagesWalkE2E, SwitchesModeAndExercisesEveryKindOfButton) {
  const PageCase& c = GetParam();
  const std::string ch = c.channel;
  const pages::Row& preset = pages::RowOf(c.table, c.preset);
  const pages::Row& limits = pages::RowOf(c.table, c.limits);
  const Lines presetSent = OnChannel(preset.texts, ch), limitsSent = OnChannel(limits.texts, ch);
  // A 10 ohm load on each output: the typed current limits the output.
  StartSim({"--load", "CH1=10ohm", "--load", "CH2=10ohm"});
  const std::string p = std::string(c.page) + " ";
  auto click = [&](int id) { return "click " + p + std::to_string(id) + "\n"; };
  std::string script = ConnectSteps();
  if (ch == "CH2") script += click(1042);
  script += click(c.modeSwitch) + click(c.preset) + "type " + p + "1091 " + c.typedV + "\n" + "type " + p + "1092 " +
            c.typedI + "\n" + click(1093) + click(c.limits) + click(1075) + click(c.protectSwitch) + click(c.outputOn) +
            click(c.wave) + click(c.readback) + "dump\n";
  auto t = Run(script);

  Lines log = {"串口打开成功"};
  for (const std::string& l : pages::RowOf(c.table, c.modeSwitch).ok) log.push_back(l);
  for (const std::string& l :
       {preset.ok[0], std::string("设置成功"), limits.ok[0], pages::RowOf(c.table, c.protectSwitch).ok[0],
        pages::RowOf(c.table, c.outputOn).ok[0], pages::RowOf(c.table, c.wave).ok[0], std::string(c.measurement)})
    log.push_back(l);
  EXPECT_EQ(t->LogLines(), log);

  const std::string src = ":SOURCE:" + ch + ":";
  Sent sent;
  sent.One(":CONFIG:MODE " + std::string(c.mode));
  sent.Pair(presetSent[0], presetSent[1]);
  sent.Pair(src + "VOLTAGE " + c.sentV, src + "CURRENT " + c.typedI);
  sent.Pair(limitsSent[0], limitsSent[1]);
  sent.One(src + "PROTECTION:STATE OFF");
  if (c.bothOutputs) {
    sent.One(":OUTPut:STATe CH1,ON");
    sent.One(":OUTPut:STATe CH2,ON");
  } else {
    sent.One(":OUTPut:STATe " + ch + ",ON");
  }
  sent.One(":DISP:MODE WAVE");
  sent.One(":MEASure:ALL? " + ch);
  EXPECT_EQ(Commands(), sent.commands);
  EXPECT_EQ(Wire(), sent.wire);

  Json s = sim->State();
  EXPECT_EQ(s.at("mode").get<std::string>(), c.mode);
  EXPECT_EQ(s.at("display").get<std::string>(), "WAVE");
  const std::string at = "channels." + ch + ".";
  EXPECT_DOUBLE_EQ(Num(s, at + "voltage"), c.voltage);
  EXPECT_DOUBLE_EQ(Num(s, at + "current"), c.current);
  EXPECT_DOUBLE_EQ(Num(s, at + "ovp"), c.ovpValue);
  EXPECT_DOUBLE_EQ(Num(s, at + "ocp"), c.ocpValue);
  EXPECT_EQ(Str(s, at + "protect"), "OFF");
  EXPECT_EQ(Str(s, at + "output"), "ON");
  const std::string other = ch == "CH1" ? "channels.CH2." : "channels.CH1.";
  EXPECT_DOUBLE_EQ(Num(s, other + "voltage"), 0);
  EXPECT_EQ(Str(s, other + "protect"), "ON");
  EXPECT_EQ(Str(s, other + "output"), c.bothOutputs ? "ON" : "OFF");

  Json d = t->LastDump();
  ExpectOnlyActive(d, c.page);
  EXPECT_EQ(Str(d, "pages." + std::string(c.page) + ".channel"), ch);
  EXPECT_EQ(Str(d, "pages." + std::string(c.page) + ".protectState"), "OFF");
}

INSTANTIATE_TEST_SUITE_P(Pages, PagesWalkE2E, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.page); });

// The Track page's output buttons switch CH1 then CH2 whichever channel is
// chosen, log one line when both succeed, and send the second command even
// when the first is answered wrongly (frame 5 is the CH1 "OFF").
TEST_F(PagesE2E, TrackOutputButtonsSwitchBothChannels) {
  StartSim({"--fault", "notr:5"});
  auto t = Run(ConnectSteps() +
               "click track 1082\n"
               "click track 1042\n"
               "click track 1078\n"
               "click track 1077\n");
  EXPECT_EQ(t->LogLines(), (Lines{"串口打开成功", "切换模式成功", "切换到正负模式成功", "通道输出打开成功"}));
  EXPECT_EQ(Commands(), (Lines{":CONFIG:MODE TRACK", ":OUTPut:STATe CH1,ON", ":OUTPut:STATe CH2,ON",
                               ":OUTPut:STATe CH1,OFF", ":OUTPut:STATe CH2,OFF"}));
  Json s = sim->State();
  EXPECT_EQ(s.at("/channels/CH1/output"_json_pointer).get<std::string>(), "OFF");
  EXPECT_EQ(s.at("/channels/CH2/output"_json_pointer).get<std::string>(), "OFF");
}

// Only an accepted switch moves the mode between pages: before any switch and
// after a later one elsewhere, a page's buttons log its guard line and send
// nothing; a switch the instrument answers wrongly (frame 3) changes nothing.
TEST_F(PagesE2E, ModeGuardFollowsTheLastAcceptedSwitch) {
  StartSim({"--fault", "notr:3"});
  auto t = Run(ConnectSteps() +
               "click independ 1043\n"
               "click independ 1030\n"
               "click series 1097\n"
               "click independ 1043\n"
               "click series 1097\n"
               "click independ 1076\n"
               "click independ 1093\n"
               "click independ 1079\n"
               "click independ 1044\n"
               "click independ 1061\n"
               "click independ 1045\n"
               "click parallel 1043\n"
               "click track 1078\n"
               "dump\n");
  EXPECT_EQ(t->LogLines(),
            (Lines{"串口打开成功", "请先切换到独立模式", "切换模式成功", "切换到独立模式成功", "切换模式失败",
                   "切换失败", "通道输出打开成功", "切换模式成功", "切换到串联模式成功", "请先切换到独立模式",
                   "请先切换到独立模式", "请先切换到独立模式", "请先切换到独立模式", "请先切换到独立模式",
                   "请先切换到独立模式", "请先切换到并联模式", "请先切换到正负模式"}));
  EXPECT_EQ(Commands(),
            (Lines{":CONFIG:MODE INDEPEND", ":CONFIG:MODE SERIES", ":OUTPut:STATe CH1,ON", ":CONFIG:MODE SERIES"}));
  ExpectOnlyActive(t->LastDump(), "series");
}

// Values the page lets through but the instrument refuses: the page's failure
// line, and the second command of a pair only after an accepted first. A
// readback answered with a line not beginning with 'R' (frame 10) is a
// readback error.
TEST_F(PagesE2E, InstrumentRefusalsGiveTheFailureLines) {
  StartSim({"--fault", "notr:10"});
  auto t = Run(ConnectSteps() +
               "click independ 1030\n"
               // 1e1 reads as 10 on the page; the instrument takes no exponent.
               "type independ 1091 1e1\n"
               "type independ 1092 1\n"
               "click independ 1093\n"
               // 2V reads as 2 on the page; the instrument wants amperes.
               "type independ 1091 5\n"
               "type independ 1092 2V\n"
               "click independ 1093\n"
               // The instrument leaves Series mode behind the page's back, so
               // the Series presets exceed what it now allows.
               "click series 1097\n"
               "type 1103 :CONFIG:MODE TRACK\n"
               "click 1082\n"
               "click series 1077\n"
               "click series 1096\n"
               "click series 1045\n");
  EXPECT_EQ(t->LogLines(),
            (Lines{"串口打开成功", "切换模式成功", "切换到独立模式成功", "设置失败", "设置失败", "切换模式成功",
                   "切换到串联模式成功", "Rexecu success", "设置参数60V,3A失败", "设置失败", "回读错误"}));
  EXPECT_EQ(Commands(),
            (Lines{":CONFIG:MODE INDEPEND", ":SOURCE:CH1:VOLTAGE 1e1", ":SOURCE:CH1:VOLTAGE 5",
                   ":SOURCE:CH1:CURRENT 2V", ":CONFIG:MODE SERIES", ":CONFIG:MODE TRACK", ":SOURCE:CH1:VOLTAGE 60.000",
                   ":SOURCE:CH1:PROTECTION:VOLTAGE 65.000", ":MEASure:ALL? CH1"}));
  Json s = sim->State();
  EXPECT_EQ(s.at("mode").get<std::string>(), "TRACK");
  EXPECT_DOUBLE_EQ(s.at("/channels/CH1/voltage"_json_pointer).get<double>(), 5);
  EXPECT_DOUBLE_EQ(s.at("/channels/CH1/current"_json_pointer).get<double>(), 0);
  EXPECT_DOUBLE_EQ(s.at("/channels/CH1/ovp"_json_pointer).get<double>(), 33);
}

// The console sends what is typed in a 32-byte frame and logs any reply; the
// 30-byte limit counts GBK bytes (a Chinese character is two).
TEST_F(PagesE2E, ConsoleSendsTypedCommandsAndLogsTheReply) {
  std::string dian15;
  for (int i = 0; i < 15; ++i) dian15 += "电";
  const std::string gbk15 = [] {
    std::string s;
    for (int i = 0; i < 15; ++i) s += "\xB5\xE7";
    return s;
  }();
  const std::string ascii30 = ":SOURCE:CH1:VOLTAGE 1.00000000";
  ASSERT_EQ(ascii30.size(), 30u);

  StartSim();
  auto t = Run(ConnectSteps() +
               "click 1082\n"
               "type 1103 :SOURCE:CH2:VOLTAGE 7.5\n"
               "click 1082\n"
               "type 1103 BOGUS\n"
               "click 1082\n"
               "type 1103 " +
               ascii30 +
               "\n"
               "click 1082\n"
               "type 1103 " +
               ascii30 +
               "0\n"
               "click 1082\n"
               "type 1103 " +
               dian15 +
               "\n"
               "click 1082\n"
               "type 1103 " +
               dian15 +
               "电\n"
               "click 1082\n");
  EXPECT_EQ(t->LogLines(), (Lines{"串口打开成功", "请先输入指令", "Rexecu success", "Rexecu error", "Rexecu success",
                                  "指令过长，最多30个字符", "Rexecu error", "指令过长，最多30个字符"}));
  EXPECT_EQ(Wire(), WireOf({":SOURCE:CH2:VOLTAGE 7.5", "BOGUS", ascii30, gbk15}, 32));
  Json s = sim->State();
  EXPECT_DOUBLE_EQ(s.at("/channels/CH2/voltage"_json_pointer).get<double>(), 7.5);
  EXPECT_DOUBLE_EQ(s.at("/channels/CH1/voltage"_json_pointer).get<double>(), 1);
}

// Without an open port the console refuses at once, before connecting and
// after disconnecting alike, and nothing reaches the instrument.
TEST_F(PagesE2E, ConsoleRefusesWhileDisconnected) {
  StartSim();
  auto t =
      Run("type 1103 *IDN?\n"
          "click 1082\n" +
          ConnectSteps() +
          "click 1002\n"
          "click 1082\n");
  EXPECT_EQ(t->LogLines(),
            (Lines{"设备未连接，请先连接设备", "串口打开成功", "仪器已断开连接", "设备未连接，请先连接设备"}));
  // The disconnect frame gets no reply, so the tool may be gone before the
  // simulator has taken it in.
  sim->WaitState([](const Json& st) { return !st.at("connected").get<bool>(); });
  EXPECT_EQ(Commands(), (Lines{":SYSTEM:LOCAL "}));
}

}  // namespace
}  // namespace zvtest
