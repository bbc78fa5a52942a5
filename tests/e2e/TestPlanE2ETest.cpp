// `zvtool test` end to end: the real tool runs a plan against real zvsim
// instances, a good unit and a bad one, is stopped mid-plan, and refuses
// plans before it touches a port.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "support/Json.h"
#include "support/SimProcess.h"
#include "support/VerbProcess.h"

namespace zvtest {
namespace {

using Lines = std::vector<std::string>;

// Six steps, with the measurement fifth, so a unit that fails there leaves the last output step
// unrun. At gain 0.97 the 12 V set-point reads 12 x 0.97 = 11.64 V, below the 11.90 limit, while
// the current stays inside its own band.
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

// Takes one snapshot of the simulator's state. A state that has no command list yet gives an empty
// result, the same as a simulator that received nothing.
std::vector<std::string> Commands(const SimProcess& sim) {
  std::vector<std::string> out;
  Json s = sim.State();
  if (s.contains("commands")) s.at("commands").get_to(out);
  return out;
}

// The simulator notes what it received on its own time: the tool may be
// gone before its last frames are in the simulator's state. Waits (bounded)
// until the release is there.
std::vector<std::string> CommandsUntilReleased(const SimProcess& sim) {
  std::vector<std::string> sent = Commands(sim);
  // The increment rereads the list and the body just sleeps. The release is matched by its prefix
  // because the recorded text may carry a trailing blank. On timeout the last list read is
  // returned without a failure, so callers must check its size before they index from the end.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       (sent.empty() || sent.back().rfind(":SYSTEM:LOCAL", 0) != 0) && std::chrono::steady_clock::now() < until;
       sent = Commands(sim))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return sent;
}

// Compares whole lines, so a message with extra text before or after it does not count.
bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives each test a temporary directory of its own for ports, data, configuration, plans and
// reports. Simulators and tool meet through it: Sim() passes the ports directory as an argument
// and Tool() passes the same one in the environment.
class TestPlanE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvtool-plan-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so the template is a mutable
    // string and dir is copied from it afterwards.
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    dir = tmpl;
    env = {{"ZV_PORT_DIR", dir + "/ports"}, {"XDG_DATA_HOME", dir + "/data"}, {"XDG_CONFIG_HOME", dir + "/config"}};
  }
  void TearDown() override {
    // The simulators go first, because their ports live in the directory removed next.
    sims.clear();
    std::filesystem::remove_all(dir);
  }
  // The returned reference stays valid when more simulators are started: the vector may move its
  // pointers, but not the objects they own.
  SimProcess& Sim(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--port-dir", dir + "/ports"});
    sims.push_back(std::make_unique<SimProcess>(args));
    return *sims.back();
  }
  std::string Plan(const std::string& yaml, const std::string& name = "plan.yaml") {
    std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the plan is complete on disk
    // before its path is handed out. A second call with the same name replaces the earlier plan.
    std::ofstream(path) << yaml;
    return path;
  }
  std::unique_ptr<VerbProcess> Tool(const std::vector<std::string>& args) {
    return std::make_unique<VerbProcess>(args, env);
  }
  // What python3's own JUnit-style reading of the file finds: a line per
  // suite ("suite NAME tests failures errors skipped") and per case with a
  // failure ("failure CASE: MESSAGE").
  std::string ReadJUnit(const std::string& path) {
    const std::string script = dir + "/junit.py";
    // A failed assert in the script makes python3 exit with a nonzero status, which is how a wrong
    // root tag or a wrong test count reaches the caller.
    std::ofstream(script) << "import sys, xml.etree.ElementTree as ET\n"
                             "root = ET.parse(sys.argv[1]).getroot()\n"
                             "assert root.tag == 'testsuites'\n"
                             "for s in root.findall('testsuite'):\n"
                             "  cases = s.findall('testcase')\n"
                             "  assert len(cases) == int(s.get('tests'))\n"
                             "  print('suite', s.get('name'), s.get('tests'), s.get('failures'), s.get('errors'),\n"
                             "        s.get('skipped'))\n"
                             "  for c in cases:\n"
                             "    for f in c.findall('failure'):\n"
                             "      print('failure', c.get('name') + ':', f.get('message'))\n";
    const std::string command = "python3 " + script + " " + path;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // A failed run returns its output behind a prefix, so it cannot equal the expected report and
    // the mismatch shows what was read.
    return pclose(p) == 0 ? out : "python3 failed: " + out;
  }

  std::string dir;
  std::map<std::string, std::string> env;
  std::vector<std::unique_ptr<SimProcess>> sims;
};

TEST_F(TestPlanE2E, TheExamplePassesOnAGoodUnitAndFailsOnAUnitShortOfItsVoltage) {
  SimProcess& good = Sim();
  SimProcess& bad = Sim({"--fault-channel", "CH1:gain=0.97"});
  const std::string junit = dir + "/units.xml";
  auto t = Tool({"test", Plan(kExample), "--port", good.portPath(), "--port", bad.portPath(), "--junit", junit});
  // The tool must have ended before its messages and the JUnit file are read. One failing unit is
  // enough for exit 9, even though the other passed.
  ASSERT_EQ(t->Finish(), 9) << t->err;
  const Lines err = VerbProcess::Lines(t->err);
  EXPECT_TRUE(Contains(err, good.portPath() + ": ok: 功能测试通过")) << t->err;
  EXPECT_TRUE(Contains(err, bad.portPath() + ": 步骤5/6 CH1 at 12 V：未通过")) << t->err;
  EXPECT_TRUE(
      Contains(err, bad.portPath() + ": test failed (exit 9): 功能测试未通过：CH1 电压 11.640 V，限 11.90–12.10"))
      << t->err;

  // The good unit ran every step, its outputs off by the plan's own last
  // step; the bad one stopped at its measurement and its end switched the
  // output off before the release.
  const std::vector<std::string> goodSent = CommandsUntilReleased(good);
  ASSERT_FALSE(goodSent.empty());
  // Exactly one OFF means that the plan's sixth step sent it and the tool's ending added no second
  // one.
  EXPECT_EQ(std::count(goodSent.begin(), goodSent.end(), ":OUTPut:STATe CH1,OFF"), 1);
  const std::vector<std::string> badSent = CommandsUntilReleased(bad);
  // Guards the indexing below: with fewer than three commands the unsigned subtraction would wrap
  // around.
  ASSERT_GE(badSent.size(), 3u);
  EXPECT_EQ(badSent[badSent.size() - 3], ":MEASure:ALL? CH1");
  EXPECT_EQ(badSent[badSent.size() - 2], ":OUTPut:STATe CH1,OFF");
  EXPECT_EQ(badSent.back().rfind(":SYSTEM:LOCAL", 0), 0u);
  EXPECT_EQ(bad.State().at("/channels/CH1/output"_json_pointer).get<std::string>(), "OFF");

  // Suites come in the order of the --port arguments. The bad unit counts 6 tests, 1 failure, 0
  // errors and 1 skipped, the skipped one being the output step after the measurement.
  EXPECT_EQ(ReadJUnit(junit), "suite " + good.portPath() + " 6 0 0 0\n" + "suite " + bad.portPath() + " 6 1 0 1\n" +
                                  "failure CH1 at 12 V: CH1 电压 11.640 V，限 11.90–12.10\n");
}

TEST_F(TestPlanE2E, JsonGivesAnObjectPerMeasurement) {
  SimProcess& sim = Sim({"--fault-channel", "CH1:gain=0.97"});
  auto t = Tool({"test", Plan(kExample), "--port", sim.portPath(), "--json"});
  ASSERT_EQ(t->Finish(), 9) << t->err;
  std::vector<Json> measurements;
  for (const std::string& line : VerbProcess::Lines(t->out)) {
    Json j = Json::parse(line);
    // Other kinds of object share the output, so measurements are picked out by type.
    if (j.at("type") == "measurement") measurements.push_back(j);
  }
  ASSERT_EQ(measurements.size(), 2u) << t->out;
  EXPECT_EQ(measurements[0].at("step"), "CH1 at 12 V");
  EXPECT_EQ(measurements[0].at("quantity"), "V");
  EXPECT_DOUBLE_EQ(measurements[0].at("value").get<double>(), 11.64);
  EXPECT_DOUBLE_EQ(measurements[0].at("low").get<double>(), 11.9);
  EXPECT_EQ(measurements[0].at("verdict"), "fail");
  EXPECT_EQ(measurements[1].at("unit"), "A");
  // The current passes by itself; the failed voltage alone makes the run exit with 9.
  EXPECT_EQ(measurements[1].at("verdict"), "pass");
}

TEST_F(TestPlanE2E, AStopMidPlanSwitchesTheOutputsOffAndReleasesTheUnit) {
  SimProcess& sim = Sim();
  // The 60 s wait is far longer than the 10 s allowed for the exit below, so ending in time proves
  // that the wait was cut short. The output step names no channel and therefore switches both.
  const std::string plan = Plan(R"(name: soak
steps:
  - mode: TRACK
  - set: {channel: CH1, voltage: 5, current: 1}
  - output: {state: ON}
  - wait: 60 s
  - measure: {channel: CH1, limits: {V: [4.9, 5.1]}}
)");
  auto t = Tool({"test", plan, "--port", sim.portPath()});
  // Signalling before this line appears could stop the tool with the outputs still off, and the
  // test would then prove nothing about switching them off.
  ASSERT_TRUE(t->WaitForErr(sim.portPath() + ": 步骤3/5 output CH1 CH2 ON：通过")) << t->err;
  t->Signal(SIGTERM);
  ASSERT_EQ(t->Finish(std::chrono::seconds(10)), 8) << t->err;
  const std::vector<std::string> sent = CommandsUntilReleased(sim);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[sent.size() - 3], ":OUTPut:STATe CH1,OFF");
  EXPECT_EQ(sent[sent.size() - 2], ":OUTPut:STATe CH2,OFF");
  EXPECT_EQ(sent.back().rfind(":SYSTEM:LOCAL", 0), 0u);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), ":MEASure:ALL? CH1"), 0) << "nothing after the stop but the end";
  Json s = sim.State();
  EXPECT_EQ(s.at("/channels/CH1/output"_json_pointer).get<std::string>(), "OFF");
  EXPECT_EQ(s.at("/channels/CH2/output"_json_pointer).get<std::string>(), "OFF");
}

TEST_F(TestPlanE2E, APlanThatCannotBeRunIsRefusedNamingItsLineAndNoPortIsTouched) {
  SimProcess& sim = Sim();
  const std::string head = "name: t\nsteps:\n  - mode: INDEPEND\n";
  struct Case {
    std::string yaml;
    std::string says;
  } cases[] = {
      {head + "  - mesure: {channel: CH1}\n", "plan.yaml:4: unknown step 'mesure'"},
      {head + "  - measure:\n      channel: CH1\n      limits: {V: [12.1, 11.9]}\n", "plan.yaml:6: limit V: low"},
      {head + "  - set: {channel: CH1, voltage: 1\n", "plan.yaml:5: not YAML"},
  };
  for (const Case& c : cases) {
    auto t = Tool({"test", Plan(c.yaml), "--port", sim.portPath()});
    EXPECT_EQ(t->Finish(), 3) << t->err;
    EXPECT_NE(t->err.find("zvtool: " + dir + "/" + c.says), std::string::npos) << t->err;
  }
  // A prompt with nobody to answer it is found before the ports too.
  auto t = Tool({"test", Plan(head + "  - prompt: Is the display lit?\n"), "--port", sim.portPath()});
  EXPECT_EQ(t->Finish(), 2) << t->err;
  EXPECT_NE(t->err.find("plan.yaml:4: the plan asks the operator"), std::string::npos) << t->err;
  // Covers all four refused runs at once, since they share one simulator. It has to come before
  // the --yes run, which does use the port.
  EXPECT_TRUE(Commands(sim).empty());
  EXPECT_EQ(sim.State().at("connected").get<bool>(), false);

  // --yes passes it, and says it was not asked.
  auto yes =
      Tool({"test", Plan(head + "  - prompt: Is the display lit?\n"), "--port", sim.portPath(), "--yes", "--json"});
  EXPECT_EQ(yes->Finish(), 0) << yes->err;
  EXPECT_NE(
      yes->out.find(R"("kind":"prompt","name":"Is the display lit?","verdict":"pass","attempts":1,"asked":false)"),
      std::string::npos)
      << yes->out;
}

}  // namespace
}  // namespace zvtest
