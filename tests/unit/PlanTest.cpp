// The test plan: what the reader accepts and refuses (naming the line), the
// frames each step kind sends, and the verdicts of a run.
#include <gtest/gtest.h>

#include <atomic>

#include "plan/PlanReader.h"
#include "plan/Runner.h"
#include "session/Session.h"
#include "support/ScriptedPeer.h"

namespace zvtest {
namespace {

using namespace std::chrono_literals;

// A test command as the instrument receives it: each text in turn written
// over one buffer of 0xCC filler, followed by ENQ and NUL.
Bytes Frame(std::initializer_list<std::string> texts, std::size_t size = 64) {
  // The texts share one buffer, so a shorter text leaves the tail of the one before it in place.
  // After ":SOURCE:CH1:VOLTAGE 12.000" (26 bytes) ENQ is at 26 and NUL at 27; ":SOURCE:CH1:CURRENT
  // 1.000" (25 bytes) then puts ENQ at 25 and NUL at 26, and index 27 keeps the old NUL where a
  // fresh buffer would have 0xCC. Frames of paired values must therefore list both texts, in
  // sending order.
  Bytes b(size, 0xCC);
  for (const std::string& t : texts) {
    // Nothing here checks bounds: a text may have at most size - 2 bytes, which is 62 by default
    // and 30 in the 32-byte frame used for console lines.
    std::copy(t.begin(), t.end(), b.begin());
    b[t.size()] = 0x05;
    b[t.size() + 1] = 0x00;
  }
  return b;
}

// A refused plan is recorded as a failure with the reader's message, but the test goes on with an
// empty plan, so a caller that indexes steps should assert their number first.
zv::plan::TestPlan Read(const std::string& yaml) {
  zv::plan::ReadResult r = zv::plan::ReadPlan(yaml, "t.yaml");
  EXPECT_TRUE(r.Ok()) << r.Describe("t.yaml");
  return r.plan.value_or(zv::plan::TestPlan{});
}

const char* kExample = R"(name: ZV4001 end of line
steps:
  - mode: INDEPEND
  - set: {channel: CH1, voltage: 12.000, current: 1.000}
  - output: {channel: CH1, state: ON}
  - wait: 200 ms
  - measure:
      name: CH1 at 12 V
      channel: CH1
      limits: {V: [11.90, 12.10], I: [0.00, 1.05]}
  - output: {channel: CH1, state: OFF}
)";

TEST(PlanReader, TheExamplePlanIsAcceptedAsItStands) {
  zv::plan::TestPlan plan = Read(kExample);
  EXPECT_EQ(plan.name, "ZV4001 end of line");
  // Fatal, because the lines below index into the steps.
  ASSERT_EQ(plan.steps.size(), 6u);
  EXPECT_EQ(plan.steps[1].first, "12.000") << "the scalar as written";
  EXPECT_EQ(plan.steps[1].second, "1.000");
  EXPECT_EQ(plan.steps[2].first, "ON") << "text, never a YAML boolean";
  EXPECT_EQ(plan.steps[3].wait, 200ms);
  const zv::plan::Step& m = plan.steps[4];
  EXPECT_EQ(m.name, "CH1 at 12 V");
  EXPECT_EQ(m.line, 7);
  ASSERT_EQ(m.limits.size(), 2u);
  EXPECT_EQ(m.limits[0].quantity, zv::plan::Quantity::Voltage);
  EXPECT_EQ(m.limits[0].lowText, "11.90");
  EXPECT_DOUBLE_EQ(m.limits[0].high, 12.10);
  EXPECT_EQ(m.limits[1].quantity, zv::plan::Quantity::Current);
  // A SHA-256 digest is 32 bytes, so 64 hex digits; only the length is checked.
  EXPECT_EQ(plan.sha256.size(), 64u);
  // Notes report values that are cut for sending; 12.000 and 1.000 go out as written and give
  // none.
  EXPECT_TRUE(plan.notes.empty());
}

TEST(PlanReader, RefusesNamingTheLine) {
  struct Case {
    const char* what;
    std::string yaml;
    int line;
    // A fragment the error must contain, so the rest of the message can be reworded freely.
    const char* says;
  };
  const std::string head = "name: t\nsteps:\n  - mode: INDEPEND\n";
  const Case cases[] = {
      {"bad YAML", head + "  - set: {channel: CH1, voltage: 1\n", 5, "not YAML"},
      {"unknown top key", "name: t\nstep: []\n", 2, "unknown key 'step'"},
      {"repeated key", head + "  - set: {channel: CH1, voltage: 1, voltage: 2, current: 1}\n", 4, "given twice"},
      {"repeated top key", "name: a\nname: b\nsteps:\n  - wait: 1 s\n", 2, "given twice"},
      {"unknown step", head + "  - mesure: {channel: CH1}\n", 4, "unknown step 'mesure'"},
      {"two steps in one item", head + "  - display: WAVE\n    wait: 1 s\n", 5, "one step per list item"},
      {"unknown key in a step", head + "  - output: {channel: CH1, state: ON, volts: 3}\n", 4, "unknown key 'volts'"},
      {"voltage out of range", head + "  - set: {channel: CH1, voltage: 30.01, current: 1}\n", 4, "outside"},
      {"current out of range", head + "  - set: {channel: CH1, voltage: 1,\n          current: 3.01}\n", 5, "outside"},
      {"OVP out of its mode's range", "name: t\nsteps:\n  - mode: SERIES\n  - protect: {ovp: 66.01, ocp: 1}\n", 4,
       "outside"},
      {"zero is no free entry", head + "  - set: {channel: CH1, voltage: 0, current: 1}\n", 4, "outside"},
      {"CH2 where the mode has one channel",
       "name: t\nsteps:\n  - mode: PARALLEL\n  - output: {channel: CH2, state: ON}\n", 4, "CH1 only"},
      {"no channel where the mode has two", head + "  - output: {state: ON}\n", 4, "needs 'channel'"},
      {"state not a keyword", head + "  - output: {channel: CH1, state: on}\n", 4, "ON or OFF"},
      {"console line too long", head + "  - console: " + std::string(31, 'A') + "\n", 4, "30 bytes"},
      {"two commands in one console line", head + "  - console: \"*IDN?\\n:STOP \"\n", 4, "control character"},
      {"a console line GBK cannot carry", head + "  - console: \"\xF0\x9F\x98\x80\"\n", 4, "no code for"},
      {"empty console line", head + "  - console: ''\n", 4, "needs a value"},
      {"inverted limits", head + "  - measure:\n      channel: CH1\n      limits: {V: [12.10, 11.90]}\n", 6,
       "above high"},
      {"limit not a number", head + "  - measure: {channel: CH1, limits: {V: [a, 1]}}\n", 4, "no number"},
      {"step before the first mode",
       "name: t\nsteps:\n  - wait: 1 s\n  - set: {channel: CH1, voltage: 1, current: 1}\n", 4, "first mode"},
      {"wait without a unit", head + "  - wait: 200\n", 4, "ms or s"},
      {"bad reply pattern", head + "  - measure: {channel: CH1, limits: {V: [1, 2]}, reply: {V: '('}}\n", 4,
       "regular expression"},
      {"pattern without a group", "name: t\nreply: {V: 'V=.*'}\nsteps:\n  - wait: 1 s\n", 2, "group"},
      {"unknown model", "name: t\nmodels: [ZV4001, ZV9000]\nsteps:\n  - wait: 1 s\n", 2, "no model"},
      {"retries not a number", head + "  - display: WAVE\n    retries: many\n", 5, "retries"},
      {"no steps", "name: t\nsteps: []\n", 2, "list of steps"},
  };
  for (const Case& c : cases) {
    zv::plan::ReadResult r = zv::plan::ReadPlan(c.yaml, "p.yaml");
    EXPECT_FALSE(r.Ok()) << c.what;
    EXPECT_EQ(r.line, c.line) << c.what << ": " << r.error;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.what << ": " << r.error;
    // Searching backwards from position 0 can only match at the start, so this tests that the
    // description begins with "p.yaml:<line>: ".
    EXPECT_EQ(r.Describe("p.yaml").rfind("p.yaml:" + std::to_string(c.line) + ": ", 0), 0u) << c.what;
  }
}

TEST(PlanReader, AValueLongerThanTheInstrumentReadsIsToldWhenRead) {
  // Digits past the third decimal are cut, not rounded: 12.3456 becomes 12.345, where rounding
  // would give 12.346. The plan is still accepted, with one note for each value cut.
  zv::plan::TestPlan plan =
      Read("name: t\nsteps:\n  - mode: INDEPEND\n  - protect: {channel: CH1, ovp: 12.3456, ocp: 1.2345}\n");
  ASSERT_EQ(plan.notes.size(), 2u);
  EXPECT_NE(plan.notes[0].find("line 4: OVP 12.3456 is sent as 12.345"), std::string::npos) << plan.notes[0];
  EXPECT_NE(plan.notes[1].find("OCP 1.2345 is sent as 1.234"), std::string::npos) << plan.notes[1];
}

// Runs plans through a real session whose port is a scripted peer: the peer answers each frame by
// its rule and keeps the frames for the tests to compare. Tests vary a run by replacing the
// reading, the prompter's answer, the peer's rule or the run's setup.
class PlanRun : public ::testing::Test {
 protected:
  void SetUp() override {
    peer = std::make_shared<ScriptedPeer>();
    session = std::make_unique<zv::Session>(zv::LinkSetup{ScriptedPeer::Factory(peer)});
    ASSERT_EQ(session->Link().Open("/dev/ttyPLAN"), zv::OpenError::None);
    // Every command accepted; a measurement reads `reading`.
    peer->SetRule([this](const Bytes& f) -> ScriptedPeer::Answer {
      std::string text = S(f);
      // The prefix is 14 characters long, so the three after it are the channel, "CH1" or "CH2".
      // Only beginnings are compared because a frame carries ENQ, NUL and filler behind its text.
      if (text.rfind(":MEASure:ALL? ", 0) == 0) return {reading(text.substr(14, 3))};
      if (text.rfind("*IDN?", 0) == 0) return {std::string("RZV4001,09410000001,1.0\n")};
      return {std::string("Rexecu success\n")};
    });
  }
  // Looked up when the measurement is answered, so a test can replace it after SetUp. It is
  // declared before the peer and the session and so outlives both, which matters because the
  // peer's rule calls it.
  std::function<std::string(std::string)> reading = [](std::string ch) {
    return "R" + ch + ":V=12.001,I=0.100,P=1.200\n";
  };
  // Stands in for the operator: gives the same answer to each prompt and keeps the questions in
  // the order asked.
  class Answers : public zv::plan::Prompter {
   public:
    zv::plan::Answer answer = zv::plan::Answer::Pass;
    std::vector<std::string> asked;
    zv::plan::Answer Ask(const zv::plan::Step& s) override {
      asked.push_back(s.first);
      return answer;
    }
  } prompter;
  // Fills in only what the test left unset. The default sleep returns true at once, meaning the
  // wait ran its full time, so a plan's waits cost no real time; a sleep returning false reports a
  // wait cut short.
  zv::plan::TestResult Run(const zv::plan::TestPlan& plan, zv::plan::RunSetup setup = {}) {
    if (!setup.prompter) setup.prompter = &prompter;
    if (!setup.sleep) setup.sleep = [](std::chrono::milliseconds) { return true; };
    return zv::plan::Run(*session, plan, setup);
  }
  std::shared_ptr<ScriptedPeer> peer;
  // Declared last, so destroyed first, while the peer and the reading its rule uses still exist.
  std::unique_ptr<zv::Session> session;
};

TEST_F(PlanRun, EachStepKindSendsThePagesFramesByteForByte) {
  zv::plan::TestPlan plan = Read(R"(name: every kind
steps:
  - mode: INDEPEND
  - set: {channel: CH1, voltage: 12.000, current: 1.000}
  - protect: {channel: CH2, ovp: 13.000, ocp: 1.100}
  - protection: {channel: CH2, state: OFF}
  - output: {channel: CH1, state: ON}
  - display: WAVE
  - wait: 1 s
  - measure: {channel: CH1, limits: {V: [11.9, 12.1]}}
  - console: {line: "*IDN?", expect: "^RZV4001,"}
  - prompt: Is the display lit?
)");
  zv::plan::TestResult r = Run(plan);
  EXPECT_TRUE(r.Passed()) << (r.failingStep ? plan.steps[*r.failingStep].name : "");
  // The ten steps account for the first ten frames: set and protect send two each, wait and prompt
  // none, the others one each. In a pair, voltage goes before current, and the second frame still
  // holds the tail of the first.
  const std::vector<Bytes> expected = {
      Frame({":CONFIG:MODE INDEPEND"}),
      Frame({":SOURCE:CH1:VOLTAGE 12.000"}),
      Frame({":SOURCE:CH1:VOLTAGE 12.000", ":SOURCE:CH1:CURRENT 1.000"}),
      Frame({":SOURCE:CH2:PROTECTION:VOLTAGE 13.000"}),
      Frame({":SOURCE:CH2:PROTECTION:VOLTAGE 13.000", ":SOURCE:CH2:PROTECTION:CURRENT 1.100"}),
      Frame({":SOURCE:CH2:PROTECTION:STATE OFF"}),
      Frame({":OUTPut:STATe CH1,ON"}),
      Frame({":DISP:MODE WAVE"}),
      Frame({":MEASure:ALL? CH1"}),
      Frame({"*IDN?"}, 32),
      // The plan left CH1 on: its end switches it off.
      Frame({":OUTPut:STATe CH1,OFF"}),
  };
  // Comparing the whole list also catches extra, missing or reordered frames, and any difference
  // in the filler.
  EXPECT_EQ(peer->Frames(), expected);
  EXPECT_EQ(prompter.asked, std::vector<std::string>{"Is the display lit?"});
  EXPECT_EQ(r.switchedOff, std::vector<std::string>{"CH1"});
}

// An output step without a channel, as TRACK allows, becomes one command for CH1 and then one for
// CH2, and the end of the plan switches off both in the same order. A protect step still goes to
// the one channel it names.
TEST_F(PlanRun, TrackModeSwitchesBothOutputsAndValuesGoOutCutAsThePagesCutThem) {
  zv::plan::TestPlan plan = Read(R"(name: track
steps:
  - mode: TRACK
  - protect: {channel: CH2, ovp: 12.3456, ocp: 1.2345}
  - output: {state: ON}
)");
  Run(plan);
  const std::vector<Bytes> expected = {
      Frame({":CONFIG:MODE TRACK"}),
      Frame({":SOURCE:CH2:PROTECTION:VOLTAGE 12.345"}),
      Frame({":SOURCE:CH2:PROTECTION:VOLTAGE 12.345", ":SOURCE:CH2:PROTECTION:CURRENT 1.234"}),
      Frame({":OUTPut:STATe CH1,ON"}),
      Frame({":OUTPut:STATe CH2,ON"}),
      Frame({":OUTPut:STATe CH1,OFF"}),
      Frame({":OUTPut:STATe CH2,OFF"}),
  };
  EXPECT_EQ(peer->Frames(), expected);
}

TEST_F(PlanRun, AMeasurementOutsideItsLimitsFailsTheTestThereAndSwitchesTheOutputOff) {
  // 11.640 V lies below the low limit of 11.90, while 0.097 A is inside 0.00 to 1.05, so just one
  // of the two limits fails.
  reading = [](std::string) { return std::string("RCH1:V=11.640,I=0.097,P=1.129\n"); };
  zv::plan::TestResult r = Run(Read(kExample));
  EXPECT_EQ(r.verdict, zv::plan::Verdict::Fail);
  ASSERT_TRUE(r.failingStep);
  EXPECT_EQ(*r.failingStep, 4u);
  const zv::plan::Measurement* m = r.FirstFailure();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->stepName, "CH1 at 12 V");
  EXPECT_EQ(m->valueText, "11.640");
  EXPECT_EQ(m->limit.lowText, "11.90");
  // A failed voltage doesn't cut the judging short: the current of the same reply is recorded too.
  ASSERT_EQ(r.steps.back().measurements.size(), 2u);
  EXPECT_TRUE(r.steps.back().measurements[1].pass) << "the current is within its limits";
  // The plan's own OFF step never ran; its end sent one.
  EXPECT_EQ(peer->Frames().back(), Frame({":OUTPut:STATe CH1,OFF"}));
  // Steps 0 to 4 have results; the sixth never ran and has none.
  EXPECT_EQ(r.steps.size(), 5u);
}

TEST_F(PlanRun, VerdictsOfRetriesContinueAndUnjudgableReplies) {
  // One retry means up to two attempts, and "on_fail: continue" lets the display step run even
  // after both fail. There is no output step, so the end of the plan sends nothing and the display
  // frame stays last.
  const char* plan = R"(name: t
steps:
  - mode: INDEPEND
  - measure: {channel: CH1, limits: {V: [11.9, 12.1]}}
    retries: 1
    on_fail: continue
  - display: NORMAL
)";
  int n = 0;
  // The first reading, 0.000 V, is out of limits and the second, 12.000 V, within them, so the
  // step passes on its retry.
  reading = [&n](std::string) {
    return std::string(n++ == 0 ? "RCH1:V=0.000,I=0.000,P=0.000\n" : "RCH1:V=12.000,I=0.100,P=1.200\n");
  };
  zv::plan::TestResult passed = Run(Read(plan));
  EXPECT_TRUE(passed.Passed()) << "the second try passed";
  EXPECT_EQ(passed.steps[1].attempts, 2);

  struct Case {
    const char* reply;
    zv::plan::Verdict verdict;
    zv::Outcome outcome;
  };
  // A well-formed reply with a bad value is a Fail whose outcome is still Success, since the
  // exchange itself worked. A refusal, or a reply with no "V=" to read, can't be judged and is an
  // Error; "RCH1 12.000V" is not taken for a passing 12 V. Each of the three uses up both
  // attempts.
  for (const Case& c : {Case{"RCH1:V=11.000,I=0.1,P=1.1\n", zv::plan::Verdict::Fail, zv::Outcome::Success},
                        Case{"Rexecu error\n", zv::plan::Verdict::Error, zv::Outcome::Refused},
                        Case{"RCH1 12.000V\n", zv::plan::Verdict::Error, zv::Outcome::Refused}}) {
    // Without this, the display frame of the previous run could satisfy the check on the last
    // frame.
    peer->ClearFrames();
    reading = [&c](std::string) { return std::string(c.reply); };
    zv::plan::TestResult r = Run(Read(plan));
    EXPECT_EQ(r.verdict, c.verdict) << c.reply;
    EXPECT_EQ(r.outcome, c.outcome) << c.reply;
    EXPECT_EQ(r.steps[1].attempts, 2) << c.reply;
    // on_fail: continue: the display step still ran.
    EXPECT_EQ(peer->Frames().back(), Frame({":DISP:MODE NORMAL"})) << c.reply;
  }
}

TEST_F(PlanRun, AStopDuringAWaitSwitchesTheOutputsOffAfterAllAndSendsNothingElse) {
  std::atomic<bool> stop{false};
  zv::plan::RunSetup setup;
  setup.stop = &stop;
  // Plays a stop that arrives mid-wait: the flag is raised, the session cancelled, and the wait
  // reports that it was cut short.
  setup.sleep = [&](std::chrono::milliseconds) {
    stop = true;
    session->Cancel();
    return false;
  };
  zv::plan::TestResult r = Run(Read(kExample), setup);
  EXPECT_EQ(r.verdict, zv::plan::Verdict::Error);
  EXPECT_EQ(r.outcome, zv::Outcome::Cancelled);
  EXPECT_EQ(*r.failingStep, 3u);
  const std::vector<Bytes> frames = peer->Frames();
  // Mode, voltage, current and output ON make four frames; the fifth is the switch-off, which must
  // still go out on the cancelled session. The measurement after the wait is never sent.
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[4], Frame({":OUTPut:STATe CH1,OFF"}));
}

// An instrument that stops answering, while its port is still there, still
// gets its outputs switched off; a lost port gets nothing more.
TEST_F(PlanRun, AReplyLostWithThePortThereSwitchesTheOutputOffAndALostPortSendsNothing) {
  reading = [](std::string) -> std::string { return {}; };
  peer->SetRule([](const Bytes& f) -> ScriptedPeer::Answer {
    if (S(f).rfind(":MEASure:ALL? ", 0) == 0) return {};  // silence
    return {std::string("Rexecu success\n")};
  });
  zv::plan::TestResult r = Run(Read(kExample));
  EXPECT_EQ(r.outcome, zv::Outcome::NoReply);
  EXPECT_EQ(r.verdict, zv::plan::Verdict::Error);
  EXPECT_EQ(peer->Frames().back(), Frame({":OUTPut:STATe CH1,OFF"}));
  EXPECT_EQ(r.switchedOff, std::vector<std::string>{"CH1"});

  peer->ClearFrames();
  // The port disappears while the measurement is being answered, after CH1 was switched on.
  peer->SetRule([this](const Bytes& f) -> ScriptedPeer::Answer {
    if (S(f).rfind(":MEASure:ALL? ", 0) == 0) peer->Unplug();
    return {std::string("Rexecu success\n")};
  });
  ASSERT_EQ(session->Link().Open("/dev/ttyPLAN"), zv::OpenError::None);
  r = Run(Read(kExample));
  EXPECT_EQ(r.outcome, zv::Outcome::PortLost);
  // The measurement stays the last frame although CH1 was on, and the result must not claim a
  // channel as switched off.
  EXPECT_EQ(peer->Frames().back(), Frame({":MEASure:ALL? CH1"}));
  EXPECT_TRUE(r.switchedOff.empty());
}

TEST_F(PlanRun, APromptAnsweredFailFailsItsStep) {
  prompter.answer = zv::plan::Answer::Fail;
  // Neither step needs a mode before it. With no "on_fail", the failed prompt ends the test before
  // the console line, and no output was on, so not a single frame is sent.
  zv::plan::TestResult r = Run(Read("name: t\nsteps:\n  - prompt: Lit?\n  - console: '*IDN?'\n"));
  EXPECT_EQ(r.verdict, zv::plan::Verdict::Fail);
  EXPECT_EQ(*r.failingStep, 0u);
  EXPECT_TRUE(peer->Frames().empty()) << "the test stopped at the failed prompt";
}

}  // namespace
}  // namespace zvtest
