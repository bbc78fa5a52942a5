// Termination signals during a transfer: handled like closing the window,
// so the instrument hears ":STOP" before the tool ends.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/E2EFixture.h"
#include "support/TestFiles.h"

namespace zvtest {
namespace {

using namespace std::chrono_literals;

class SignalE2E : public E2E {
 protected:
  // A picture download under way at a pace that leaves time to stop it.
  // The input stays open: the tool is busy when the stop comes, not at the
  // end of its script.
  std::unique_ptr<ToolProcess> StartPictureDownload() {
    StartSim({"--delay", "5"});
    std::string picture = sim->dir() + "/screen.bmp";
    WriteBmp24(picture, 400, 240);
    auto t = Tool();
    t->Script(ConnectSteps() + "file " + picture + "\nclick 1018\nclick 1019\n");
    EXPECT_TRUE(t->WaitFor("正在下载...")) << t->err;
    sim->WaitState([](const Json& st) { return Num(st, "download.frames") >= 5; });
    return t;
  }
};

TEST_F(SignalE2E, ASignalMidTransferStopsTheInstrumentThenEnds) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    auto t = StartPictureDownload();
    t->Signal(sig);
    auto rc = t->Finish(10s);
    ASSERT_TRUE(rc.has_value()) << "the tool did not end";
    EXPECT_FALSE(t->killed) << "ended by the signal itself";
    EXPECT_EQ(*rc, 128 + sig);
    Json s = sim->WaitState([](const Json& st) { return Flag(st, "download.stopped"); });
    EXPECT_TRUE(Flag(s, "download.stopped"));
    EXPECT_FALSE(Flag(s, "download.ended"));
    EXPECT_EQ(SimCommands().back(), ":STOP ");
  }
}

// A signal while a step waits on a silent instrument ends the wait at once
// instead of after the handshake's 5 s.
TEST_F(SignalE2E, ASignalDuringASilentHandshakeEndsTheWaitAtOnce) {
  StartSim({"--fault", "silent"});
  auto t = Tool();
  t->Script(ConnectSteps());
  sim->WaitState([](const Json& st) { return st.contains("commands") && !st.at("commands").empty(); });
  t->Signal(SIGTERM);
  auto rc = t->Finish(2500ms);
  ASSERT_TRUE(rc.has_value()) << "the signal waited for the handshake's time-out";
  EXPECT_FALSE(t->killed);
  EXPECT_EQ(*rc, 128 + SIGTERM);
  EXPECT_EQ(t->LogLines(), std::vector<std::string>{}) << "a wait cut short is no silent instrument";
}

// `zvtool --script … | head`: output nobody reads any more ends the run as
// a signal does, at the first line that cannot be written, with the
// instrument told to stop; the exit code is a broken pipe's.
TEST_F(SignalE2E, AClosedOutputStopsTheTransferLikeASignal) {
  auto t = StartPictureDownload();
  t->CloseOut();
  t->Line("dump");
  auto rc = t->Finish(10s);
  ASSERT_TRUE(rc.has_value()) << "the tool did not end";
  EXPECT_FALSE(t->killed) << "ended by SIGPIPE itself";
  EXPECT_EQ(*rc, 141);
  Json s = sim->WaitState([](const Json& st) { return Flag(st, "download.stopped"); });
  EXPECT_TRUE(Flag(s, "download.stopped"));
  EXPECT_FALSE(Flag(s, "download.ended"));
}

// Whether `pid` catches `sig` yet: its SigCgt mask in /proc (bit sig - 1).
bool Catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  }
  return false;
}

TEST_F(SignalE2E, TheWindowEndsOnASignalLikeOnItsCloseBox) {
  ToolProcess t({}, {{"QT_QPA_PLATFORM", "offscreen"}, {"ZV_PORT_DIR", "/nonexistent/zv-signal"}}, false);
  // Sent before the tool catches it, the signal would end it on the spot;
  // once caught, it waits for the window's loop, whenever that starts.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!Catches(t.Pid(), SIGTERM) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(Catches(t.Pid(), SIGTERM)) << "the tool never caught SIGTERM";
  t.Signal(SIGTERM);
  auto rc = t.Finish(20s);
  ASSERT_TRUE(rc.has_value()) << "the tool did not end";
  EXPECT_FALSE(t.killed) << "ended by the signal itself";
  EXPECT_EQ(*rc, 128 + SIGTERM);
}

// The station window mid-run: a signal closes it without the question its
// close box asks (nobody is there to answer), every slot stopped (":STOP"
// reaches each unit), and the tool ends with 128 + the signal.
TEST_F(SignalE2E, TheStationEndsOnASignalMidRunStoppingEverySlot) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zv-station-signal-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl, registry = dir + "/ports";
  std::filesystem::create_directories(registry);
  std::filesystem::create_directories(dir + "/config/zvtool");
  WriteHexFile(dir + "/fw.hex", std::vector<std::uint8_t>(62 * 400, 0x5A));
  // Remembered slots and job; a unit plugged into a slot starts by itself.
  std::ofstream(dir + "/config/zvtool/station.conf") << "firmware=" << dir << "/fw.hex\nautostart=1\n"
                                                     << "slot=path\t" << registry << "/unit0\n"
                                                     << "slot=path\t" << registry << "/unit1\n";
  ToolProcess t({"--station"},
                {{"QT_QPA_PLATFORM", "offscreen"},
                 {"ZV_PORT_DIR", registry},
                 {"XDG_CONFIG_HOME", dir + "/config"},
                 {"XDG_DATA_HOME", dir + "/data"}},
                false);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!Catches(t.Pid(), SIGTERM) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(Catches(t.Pid(), SIGTERM)) << "the tool never caught SIGTERM";

  // Units plugged in before the station first looked would count as there
  // at its opening and wait: then they are plugged in again.
  std::vector<std::unique_ptr<SimProcess>> units;
  auto flashing = [&] {
    for (const auto& u : units)
      if (!u->State()["download"].value("active", false)) return false;
    return true;
  };
  for (int attempt = 0; attempt < 3 && (units.empty() || !flashing()); ++attempt) {
    units.clear();
    for (const char* name : {"unit0", "unit1"})
      units.push_back(std::make_unique<SimProcess>(
          std::vector<std::string>{"--port-dir", registry, "--name", name, "--delay", "20"}));
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!flashing() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(flashing()) << "the units did not start: " << t.err;

  t.Signal(SIGTERM);
  auto rc = t.Finish(20s);
  ASSERT_TRUE(rc.has_value()) << "the station did not end";
  EXPECT_FALSE(t.killed);
  EXPECT_EQ(*rc, 128 + SIGTERM);
  for (const auto& u : units) {
    // The simulator notes what it received on its own time: the station may
    // be gone before its last frames are in the simulator's state.
    auto commands = [](const Json& st) { return st.at("commands").get<std::vector<std::string>>(); };
    const Json st = u->WaitState([&](const Json& s) {
      const auto c = commands(s);
      return std::find(c.begin(), c.end(), ":STOP ") != c.end();
    });
    const std::vector<std::string> c = commands(st);
    EXPECT_NE(std::find(c.begin(), c.end(), ":STOP "), c.end()) << "a unit not told to stop";
    EXPECT_EQ(std::find(c.begin(), c.end(), ":END"), c.end()) << "a unit ended as if flashed";
  }
  units.clear();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace zvtest
