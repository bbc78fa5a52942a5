// Termination signals during a transfer: handled like closing the window,
// so the instrument hears ":STOP" before the tool ends.
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace zvtest
