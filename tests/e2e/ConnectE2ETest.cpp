// Connect and disconnect: the real tool in scripted mode against the real
// simulator over a pseudo-terminal.
#include <chrono>

#include "platform/Port.h"
#include "support/E2EFixture.h"

namespace zvtest {
namespace {

using Lines = std::vector<std::string>;

class ConnectE2E : public E2E {
 protected:
  // Checks a dump taken when the tool holds no connection: state is 1, where a connected idle tool
  // reports 0. EXPECT is used throughout, so one run shows every control that is wrong.
  void ExpectDisconnected(const Json& d) {
    EXPECT_EQ(Num(d, "state"), 1);
    EXPECT_EQ(Str(d, "controls.1002.text"), "连接");
    EXPECT_TRUE(Flag(d, "controls.1001.enabled"));
    EXPECT_TRUE(Flag(d, "controls.1003.enabled"));
    for (const char* id : {"1015", "1019", "1026", "1107"})
      EXPECT_FALSE(Flag(d, std::string("controls.") + id + ".enabled")) << id;
  }
};

TEST_F(ConnectE2E, ConnectAndDisconnect) {
  StartSim();
  // Once connected, a click on 1002 disconnects. LastDump then reads the dump after that click,
  // not the one before it.
  auto t = Run(ConnectSteps() + "dump\nclick 1002\ndump\n");
  EXPECT_EQ(t->LogLines(), (Lines{"串口打开成功", "仪器已断开连接"}));
  // The tool may exit before the simulator has taken the disconnect frame.
  Json state = sim->WaitState([](const Json& s) { return Num(s, "frames") >= 2; });
  EXPECT_FALSE(Flag(state, "connected"));
  // Whole frames are compared, so the zero byte and the CC filler after the release are part of
  // the expectation.
  EXPECT_EQ(sim->WireLines(),
            (Lines{"3A 43 4F 4E 4E 45 43 54 20 0A",
                   "3A 53 59 53 54 45 4D 3A 4C 4F 43 41 4C 20 0A 00 CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC "
                   "CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC CC"}));
  ExpectDisconnected(t->LastDump());
}

TEST_F(ConnectE2E, RefusedHandshakeLeavesTheToolDisconnected) {
  // The fault counts frames from 1, so it strikes the connect frame itself.
  StartSim({"--fault", "notr:1"});
  auto t = Run(ConnectSteps() + "dump\n");
  EXPECT_EQ(t->LogLines(), Lines{"命令错误"});
  ExpectDisconnected(t->LastDump());
}

TEST_F(ConnectE2E, PortHeldByAnotherProgram) {
  StartSim();
  // The holder lives to the end of the test, so the port stays taken for the tool's whole run.
  auto holder = zv::MakeTermiosPort();
  ASSERT_EQ(holder->Open(sim->portPath()), zv::OpenError::None);
  auto t = Run(ConnectSteps() + "dump\n");
  EXPECT_EQ(t->LogLines(), (Lines{"串口打开失败", "串口被其他程序占用"}));
  ExpectDisconnected(t->LastDump());
  EXPECT_TRUE(sim->WireLines().empty());
}

TEST_F(ConnectE2E, SilentInstrumentFailsWithinTheTimeout) {
  StartSim({"--fault", "silent"});
  // The measured time covers the tool's whole run, start and exit included, so the 20 seconds
  // below are a ceiling, not the exact timeout.
  auto start = std::chrono::steady_clock::now();
  auto t = Run(ConnectSteps() + "dump\n");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(t->LogLines(), Lines{"仪器无应答，请检查连接"});
  ExpectDisconnected(t->LastDump());
  EXPECT_LT(took, std::chrono::seconds(20)) << "the reply wait is bounded";
}

TEST_F(ConnectE2E, HangUpPutsTheWindowInTheDisconnectedLook) {
  // Frame 1 is the handshake, which succeeds; the link drops on frame 2, after the click on 1030.
  StartSim({"--fault", "hangup:2"});
  auto t = Run(ConnectSteps() + "click independ 1030\ndump\n");
  Lines log = t->LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "串口打开成功");
  EXPECT_EQ(log[1], "串口连接已断开");
  ExpectDisconnected(t->LastDump());
}

TEST_F(ConnectE2E, PlaceholderIsNoPort) {
  StartSim();
  auto t = Run("select 1001 0\nclick 1002\ndump\n");
  // Exactly one line: the note about another program holding the port must not appear here.
  EXPECT_EQ(t->LogLines(), Lines{"串口打开失败"});
  ExpectDisconnected(t->LastDump());
  EXPECT_TRUE(sim->WireLines().empty());
}

}  // namespace
}  // namespace zvtest
