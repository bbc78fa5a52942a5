/*
 * Clicks and types on the four mode pages and compares the commands that reach the scripted peer
 * and the lines in the log with tables of expected ones. A page's m_bModeActive decides whether
 * its commands go out or are stopped with a guard line; tests either set it directly or earn it
 * through a mode switch click. Click empties the recorded frames and the log first, so
 * expectations after it cover that click alone. The peer accepts everything by default, and a test
 * changes its rule or queues single answers to play a refusal.
 */
#include <clocale>
#include <string>
#include <utility>
#include <vector>

#include "support/DialogFixture.h"
#include "support/PageRows.h"

using namespace zv::res;

namespace zvtest {
namespace {

using namespace pages;

// Only the measurement query needs a reply with values in it; any other command is satisfied by
// the plain success line.
ScriptedPeer::Answer AcceptAll(const Bytes& f) {
  if (S(f).rfind(":MEASure:ALL?", 0) == 0) return {kMeasurement};
  return {std::string("Rexecu success\n")};
}
ScriptedPeer::Answer RefuseAll(const Bytes&) { return {std::string("Rexecu error\n")}; }

// The accepting rule is installed after Connect, so it answers the page commands and not the
// connect itself.
class PageFixture : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    Connect();
    peer->SetRule(AcceptAll);
  }
  CModePage& Obj(Page p) { return dlg->ModePage(p); }
  zv::Dialog& P(Page p) { return dlg->Page(p); }
  // Clicks with a clean wire and log.
  void Click(Page p, int id) {
    peer->ClearFrames();
    W().ResetContent(IDC_LOG);
    // A failed assertion here leaves only Click, not the calling test, which then goes on to its
    // own expectations.
    ASSERT_TRUE(P(p).UserClick(id)) << id;
  }
};

class ActionTableTest : public PageFixture, public ::testing::WithParamInterface<Row> {
 protected:
  // Sets the flag directly, without a mode command, so each test can pick either side of the
  // guard. The row's texts are typed in beforehand, as a user would do.
  void Prepare(bool active) {
    const Row& r = GetParam();
    Obj(r.page).m_bModeActive = active;
    for (const auto& [edit, text] : r.typed) P(r.page).UserType(edit, text);
  }
  // Reads the first expected command, so every row needs at least one text.
  bool IsModeSwitch() const { return GetParam().texts[0].rfind(":CONFIG:MODE", 0) == 0; }
};

TEST_P(ActionTableTest, Accepted) {
  const Row& r = GetParam();
  // A mode switch starts from an inactive page, so that the flag found set afterwards was set by
  // the click. Other commands need the page active to get past the guard.
  Prepare(IsModeSwitch() ? false : true);
  Click(r.page, r.id);
  EXPECT_EQ(peer->Texts(), r.texts);
  EXPECT_EQ(Log(), r.ok);
  if (IsModeSwitch()) {
    EXPECT_TRUE(Obj(r.page).m_bModeActive);
  }
}

// The page starts active even for a mode switch, which gives the refusal a flag it could wrongly
// clear. sentOnRefusal is how many of the row's commands still go out when each is refused: with
// two texts and a count of 1, only the first may appear.
TEST_P(ActionTableTest, Refused) {
  const Row& r = GetParam();
  Prepare(true);
  peer->SetRule(RefuseAll);
  Click(r.page, r.id);
  EXPECT_EQ(peer->Texts(), Texts(r.texts.begin(), r.texts.begin() + r.sentOnRefusal));
  EXPECT_EQ(Log(), r.fail);
  EXPECT_TRUE(Obj(r.page).m_bModeActive) << "a refused command changes no mode";
}

TEST_P(ActionTableTest, GuardedUntilThePageModeIsActive) {
  const Row& r = GetParam();
  Prepare(false);
  Click(r.page, r.id);
  if (IsModeSwitch()) {
    EXPECT_EQ(peer->Texts(), r.texts) << "the mode switch is how the guard is lifted";
    return;
  }
  EXPECT_TRUE(peer->Frames().empty());
  EXPECT_EQ(Log(), Lines{kGuards[r.page]});
}

// The page name and control id form the test name, which gtest requires to be unique, so a page
// can list an id only once in kRows.
INSTANTIATE_TEST_SUITE_P(Pages, ActionTableTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) {
                           return std::string(kPageNames[i.param.page]) + "_" + std::to_string(i.param.id);
                         });

// Free entry: the typed texts are checked (first edit first, inclusive
// bounds, C-style number reading) and handed on unchanged.
struct EntryCase {
  Page page;
  int button;
  std::string first, second;
  Texts sent;        // empty: refused
  std::string line;  // the line logged
};

// Reading stops at the first character that is no part of a number, so 5V counts as 5 and 0x1E as
// 30, while V5 gives nothing and 1e999 exceeds any bound. Zero is refused but 0.001 passes. Limits
// reach a tenth above the set values, such as 33 against 30 and 3.3 against 3. With 66.01 and 99
// both are out of range, yet only the first is reported. 12.3456789 is sent as its first six
// characters, 12.345.
const EntryCase kEntries[] = {
    {kIndepend, 1093, "30", "3", Sp("CH1", "30", "3"), "设置成功"},
    {kIndepend, 1093, "0.001", "0.001", Sp("CH1", "0.001", "0.001"), "设置成功"},
    {kIndepend, 1093, "30.01", "1", {}, "电压设置格式错误"},
    {kIndepend, 1093, "0", "1", {}, "电压设置格式错误"},
    {kIndepend, 1093, "", "", {}, "电压设置格式错误"},  // the current edit is never looked at
    {kIndepend, 1093, "V5", "1", {}, "电压设置格式错误"},
    {kIndepend, 1093, "nan", "1", {}, "电压设置格式错误"},
    {kIndepend, 1093, "-5", "1", {}, "电压设置格式错误"},
    {kIndepend, 1093, "1e999", "1", {}, "电压设置格式错误"},
    {kIndepend, 1093, "5V", " 2A", Sp("CH1", "5V", " 2A"), "设置成功"},
    {kIndepend, 1093, "12.3456789", "1", Sp("CH1", "12.345", "1"), "设置成功"},
    {kIndepend, 1093, "0x1E", "1", Sp("CH1", "0x1E", "1"), "设置成功"},
    {kIndepend, 1093, "5", "3.01", {}, "电流设置格式错误"},
    {kIndepend, 1078, "33", "3.3", Lim("CH1", "33", "3.3"), "设置成功"},
    {kIndepend, 1078, "33.01", "1", {}, "电压设置格式错误"},
    {kIndepend, 1078, "5", "3.31", {}, "电流设置格式错误"},
    {kSeries, 1093, "60", "3", Sp("CH1", "60", "3"), "设置成功"},
    {kSeries, 1093, "60.01", "3", {}, "电压设置格式错误"},
    {kSeries, 1078, "66", "3.3", Lim("CH1", "66", "3.3"), "设置成功"},
    {kSeries, 1078, "66.01", "99", {}, "OVP设置格式错误"},
    {kSeries, 1078, "5", "3.31", {}, "OCP设置格式错误"},
    {kParallel, 1093, "30", "6", Sp("CH1", "30", "6"), "设置成功"},
    {kParallel, 1093, "5", "6.01", {}, "电流设置格式错误"},
    {kParallel, 1078, "33", "6.6", Lim("CH1", "33", "6.6"), "设置成功"},
    {kParallel, 1078, "33.01", "1", {}, "OVP设置格式错误"},
    {kParallel, 1078, "5", "6.61", {}, "OCP设置格式错误"},
    {kTrack, 1093, "30", "3", Sp("CH1", "30", "3"), "设置成功"},
    {kTrack, 1093, "5", "3.01", {}, "电流设置格式错误"},
    {kTrack, 1084, "33", "3.3", Lim("CH1", "33", "3.3"), "设置成功"},
    {kTrack, 1084, "33.01", "1", {}, "电压设置格式错误"},
    {kTrack, 1084, "5", "3.31", {}, "电流设置格式错误"},
};

class FreeEntryTest : public PageFixture {
 protected:
  // Button 1093 takes its values from edits 1091 and 1092; the other buttons in the table, 1078
  // and on Track 1084, take theirs from 1094 and 1095.
  void Enter(const EntryCase& c) {
    Obj(c.page).m_bModeActive = true;
    bool limits = c.button != 1093;
    P(c.page).UserType(limits ? 1094 : 1091, c.first);
    P(c.page).UserType(limits ? 1095 : 1092, c.second);
    Click(c.page, c.button);
  }
};

TEST_F(FreeEntryTest, RangesAtTheirBounds) {
  // The cases share one window, so each must type both edits anew; the trace names the case that
  // failed.
  for (const EntryCase& c : kEntries) {
    SCOPED_TRACE(std::string(kPageNames[c.page]) + " " + std::to_string(c.button) + " '" + c.first + "' '" + c.second +
                 "'");
    Enter(c);
    EXPECT_EQ(peer->Texts(), c.sent);
    EXPECT_EQ(Log(), Lines{c.line});
    EXPECT_EQ(P(c.page).Text(c.button != 1093 ? 1094 : 1091), c.first) << "the edits keep their text";
  }
}

TEST_F(FreeEntryTest, DecimalPointIsReadWhateverTheLocale) {
  // The Qt front end adopts the user's locale; a ',' decimal separator must
  // not turn 30.5 into 30.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because a later setlocale call may overwrite the string that previous points to.
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  // The value lies just above the bound of 30: cut at the point it would read as 30 and be
  // accepted. Enter ignores the last two fields, and the locale is restored before the checks, so
  // a failing one cannot leave it changed.
  Enter({kIndepend, 1093, "30.5", "1", {}, "电压设置格式错误"});
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_TRUE(peer->Frames().empty());
  EXPECT_EQ(Log(), Lines{"电压设置格式错误"});
}

TEST_F(PageFixture, InitialChoicesAreShownByTheRadios) {
  for (Page p : {kIndepend, kTrack}) {
    EXPECT_EQ(Obj(p).m_strChannel, "CH1");
    EXPECT_TRUE(P(p).Checked(1041));
    EXPECT_FALSE(P(p).Checked(1042));
  }
  for (Page p : {kIndepend, kSeries, kParallel, kTrack}) {
    EXPECT_EQ(Obj(p).m_strProtectState, "ON");
    EXPECT_TRUE(P(p).Checked(1074));
    EXPECT_FALSE(P(p).Checked(1075));
    EXPECT_FALSE(Obj(p).m_bModeActive);
  }
}

// Radios work while the page is still inactive: no command, no guard line. Each Click wipes what
// the one before it sent, so the final text check covers only 1061, while the channel check shows
// that none of the three buttons reset the choice.
TEST_F(PageFixture, RadiosChangeTheChoiceSilentlyAndOnlyInTheirGroup) {
  Click(kIndepend, 1042);
  Click(kIndepend, 1075);
  EXPECT_TRUE(peer->Frames().empty());
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(Obj(kIndepend).m_strChannel, "CH2");
  EXPECT_EQ(Obj(kIndepend).m_strProtectState, "OFF");
  EXPECT_TRUE(P(kIndepend).Checked(1042));
  EXPECT_FALSE(P(kIndepend).Checked(1041));
  EXPECT_TRUE(P(kIndepend).Checked(1075));
  EXPECT_FALSE(P(kIndepend).Checked(1074));

  Obj(kIndepend).m_bModeActive = true;
  Click(kIndepend, 1076);
  Click(kIndepend, 1079);
  Click(kIndepend, 1061);
  EXPECT_EQ(peer->Texts(), (Texts{":DISP:MODE WAVE"})) << "the display does not depend on the channel";
  EXPECT_EQ(Obj(kIndepend).m_strChannel, "CH2");
}

TEST_F(PageFixture, ChosenChannelIsAddressedByEveryChannelCommand) {
  for (Page p : {kIndepend, kTrack}) {
    Obj(p).m_bModeActive = true;
    P(p).UserClick(1042);
    P(p).UserClick(1075);
    P(p).UserType(1091, "5");
    P(p).UserType(1092, "1");
    P(p).UserType(1094, "6");
    P(p).UserType(1095, "2");
    bool track = p == kTrack;
    struct Step {
      int id;
      Texts texts;
    };
    // The same id can mean different things: 1078 sets the typed limits on Independ but switches
    // the outputs on for Track, hence the choice by page in nearly every row.
    const Step steps[] = {
        {1073, track ? Sp("CH2", "1.000", "3.000") : Sp("CH2", "0.200", "1.000")},
        {1093, Sp("CH2", "5", "1")},
        {track ? 1086 : 1080, Lim("CH2", "5.000", "2.000")},
        {track ? 1084 : 1078, Lim("CH2", "6", "2")},
        {track ? 1085 : 1079, {":SOURCE:CH2:PROTECTION:STATE OFF"}},
        {track ? 1076 : 1045, Meas("CH2")},
        // Track switches both outputs, CH1 first, whichever channel is chosen.
        {track ? 1078 : 1043, track ? Both("ON") : Out("CH2", "ON")},
    };
    for (const Step& s : steps) {
      Click(p, s.id);
      EXPECT_EQ(peer->Texts(), s.texts) << kPageNames[p] << " " << s.id;
    }
  }
}

// A queued answer is used before the rule, so the first command is refused and the second falls to
// AcceptAll. The second half reverses the refusal. Either way both commands go out and one refusal
// among them leaves the log empty.
TEST_F(PageFixture, TrackSwitchesTheSecondOutputEvenWhenTheFirstRefuses) {
  Obj(kTrack).m_bModeActive = true;
  peer->Queue("Rexecu error\n");
  Click(kTrack, 1078);
  EXPECT_EQ(peer->Texts(), Both("ON"));
  EXPECT_TRUE(Log().empty());

  peer->Queue("Rexecu success\n");
  peer->Queue("Rexecu error\n");
  Click(kTrack, 1077);
  EXPECT_EQ(peer->Texts(), Both("OFF"));
  EXPECT_TRUE(Log().empty());
}

// Ids 1030, 1097 and 1082 are the mode switches of Independ, Series and Track. A successful switch
// to Series takes the active flag from Independ, whose output button then sends nothing.
TEST_F(PageFixture, SwitchingModeFromAnotherPageGuardsThisOne) {
  Click(kIndepend, 1030);
  Click(kIndepend, 1043);
  EXPECT_EQ(Log(), Lines{"通道输出打开成功"});

  Click(kSeries, 1097);
  Click(kIndepend, 1043);
  EXPECT_EQ(Log(), Lines{"请先切换到独立模式"});
  EXPECT_TRUE(peer->Frames().empty());

  // A refused switch leaves the active page active.
  peer->Queue("Rexecu error\n");
  Click(kTrack, 1082);
  EXPECT_EQ(Log(), (Lines{"切换模式失败", "切换失败"}));
  Click(kSeries, 1043);
  EXPECT_EQ(Log(), Lines{"通道输出打开成功"});
}

// The download state stops the switch before anything is written. Track adds a second line of its
// own, Parallel does not.
TEST_F(PageFixture, ModeSwitchDuringAPictureDownload) {
  dlg->ForceState(STATE_IMAGE_DOWNLOAD);
  Click(kTrack, 1082);
  EXPECT_EQ(Log(), (Lines{"请先等待下载结束", "切换失败"}));
  Click(kParallel, 1082);
  EXPECT_EQ(Log(), Lines{"请先等待下载结束"});
  EXPECT_TRUE(peer->Frames().empty());
  // Leaves the forced state again, so the window does not go into teardown as if a download were
  // running.
  dlg->ForceState(STATE_IDLE);
}

TEST_F(PageFixture, TemplatesHoldEveryControlOfTheirTables) {
  for (const Row& r : kRows) EXPECT_TRUE(P(r.page).Has(r.id)) << kPageNames[r.page] << " " << r.id;
  for (Page p : {kIndepend, kSeries, kParallel, kTrack})
    for (int edit : {1091, 1092, 1094, 1095, 1074, 1075}) EXPECT_TRUE(P(p).Has(edit));
  EXPECT_EQ(P(kIndepend).Text(1073), "200mV、1A");
  EXPECT_EQ(P(kTrack).Text(1078), "输出打开");
  EXPECT_EQ(P(kIndepend).Text(1078), "设置");
  // Series and Parallel have no channel radios, so tests that choose a channel loop over Independ
  // and Track only.
  EXPECT_FALSE(P(kSeries).Has(1041));
  EXPECT_FALSE(P(kParallel).Has(1042));
  for (Page p : {kIndepend, kSeries, kParallel, kTrack}) {
    const zv::DialogDef& def = P(p).Def();
    for (const zv::ControlDef& c : def.controls) {
      // Touching the right or bottom border is allowed: a control at x 90 with width 10 fits a
      // page 100 wide.
      EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x + c.w <= def.w && c.y + c.h <= def.h)
          << kPageNames[p] << " " << c.text << " lies outside the page";
    }
  }
}

}  // namespace
}  // namespace zvtest
