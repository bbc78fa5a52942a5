// Firmware upgrades end to end: the real tool against the real simulator,
// with HEX files written by an independent tool (srec_cat).
#include <cstdlib>
#include <fstream>

#include "support/E2EFixture.h"

namespace zvtest {
namespace {

using Lines = std::vector<std::string>;

class FirmwareE2E : public E2E {
 protected:
  // Writes `image` as Intel HEX with srec_cat; records of `block` bytes,
  // based at 0x08000000 (so extended linear address records appear).
  std::string SrecHex(const SimBytes& image, int block, bool crlf) {
    std::string bin = sim->dir() + "/image.bin";
    std::string hex = sim->dir() + "/ZV40-" + std::to_string(block) + (crlf ? "-crlf" : "") + ".hex";
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    std::string cmd = "srec_cat " + bin + " -binary -offset 0x08000000 -o " + hex + " -intel -Output_Block_Size " +
                      std::to_string(block) + (crlf ? " -CRLF" : "") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return hex;
  }
  std::string Upgrade(const std::string& hex) {
    return ConnectSteps() + "file " + hex + "\nclick 1106\nclick 1107\nwait idle\ndump\n";
  }
  void SetUp() override {
    if (std::system("command -v srec_cat >/dev/null") != 0) GTEST_SKIP() << "srec_cat (Debian srecord) missing";
  }
};

TEST_F(FirmwareE2E, UpgradesFilesWrittenBySrecCat) {
  // 70000 bytes cross a 64 KB boundary and so need a second extended linear address record; 62 *
  // 40 fills its last frame exactly, while 4000 leaves a partly filled one.
  struct Case {
    int block;
    bool crlf;
    std::size_t size;
  } cases[] = {{16, false, 4000}, {32, true, 70000}, {32, false, 62 * 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.block) + " size " + std::to_string(c.size));
    StartSim();
    SimBytes image = RandomImage(c.size, static_cast<unsigned>(c.size));
    auto t = Run(Upgrade(SrecHex(image, c.block, c.crlf)));
    Lines log = t->LogLines();
    ASSERT_GE(log.size(), 5u) << t->out << t->err;
    // The first two lines are left out: the connect line and the file name, which differs from
    // case to case.
    EXPECT_EQ(Lines(log.begin() + 2, log.end()), (Lines{"开始解析文件...", "解析完成，开始下载...", "程序下载成功"}));
    Json d = t->LastDump();
    EXPECT_EQ(Num(d, "state"), 0);
    // Progress counts whole frames, so padding can take it past the image size: 4000 bytes go out
    // as 65 frames or 4030 bytes, and 403000 / 4000 is cut to 100.
    EXPECT_EQ(Num(d, "controls.1023.pos"), c.size % 62 ? (((c.size + 61) / 62 * 62) * 100 / c.size) : 100);
    EXPECT_EQ(ToBytes(SimProcess::ReadFile(sim->payloadPath())), Padded(image));
    EXPECT_EQ(Num(sim->State(), "download.frames"), static_cast<double>((c.size + 61) / 62));
    EXPECT_TRUE(Flag(sim->State(), "download.ended"));
    EXPECT_EQ(SimCommands(), (Lines{":CONNECT ", ":UPDATE ", ":END"}));
  }
}

TEST_F(FirmwareE2E, CancelMidTransfer) {
  // The delay keeps the 400-frame transfer going long enough for the click on 1108 to land in the
  // middle of it.
  StartSim({"--delay", "5"});
  std::string hex = SrecHex(RandomImage(62 * 400, 7), 16, false);
  auto t = Run(ConnectSteps() + "file " + hex + "\nclick 1106\nclick 1107\nsleep 300\nclick 1108\nwait idle\ndump\n");
  Lines log = t->LogLines();
  EXPECT_EQ(log.back(), "程序下载终止");
  // The stop frame may still be on its way when the tool exits; the command list is read after
  // this wait so that it ends with :STOP.
  Json s = sim->WaitState([](const Json& st) { return Flag(st, "download.stopped"); });
  EXPECT_TRUE(Flag(s, "download.stopped"));
  EXPECT_FALSE(Flag(s, "download.ended"));
  EXPECT_LT(Num(s, "download.frames"), 400);
  EXPECT_EQ(SimCommands().back(), ":STOP ");
  Json d = t->LastDump();
  EXPECT_EQ(Num(d, "state"), 0);
  EXPECT_TRUE(Flag(d, "controls.1107.enabled"));
  EXPECT_FALSE(Flag(d, "controls.1108.enabled"));
}

// Frames: 1 connect, 2 :UPDATE, 3.. data. The fault hits the third data frame.
TEST_F(FirmwareE2E, EarlyEndsAreFailures) {
  // tail holds the last log lines and state the tool's final state. stopSent is compared only
  // where state is 0; after the hangup the simulator is not asked.
  struct Case {
    const char* fault;
    Lines tail;
    bool stopSent;
    double state;
  } cases[] = {
      {"notr:5", {"程序下载失败"}, true, 0},
      {"silent:5", {"仪器无应答，请检查连接", "程序下载失败"}, true, 0},
      {"hangup:5", {"串口连接已断开", "程序下载失败"}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    StartSim({"--fault", c.fault});
    std::string hex = SrecHex(RandomImage(62 * 20, 3), 16, false);
    auto t = Run(Upgrade(hex));
    Lines log = t->LogLines();
    ASSERT_GE(log.size(), c.tail.size());
    EXPECT_EQ(Lines(log.end() - static_cast<long>(c.tail.size()), log.end()), c.tail);
    for (const std::string& l : log) EXPECT_NE(l, "程序下载成功");
    EXPECT_EQ(Num(t->LastDump(), "state"), c.state);
    if (c.state == 0) {
      // The tool may exit before the simulator has taken its last frame.
      sim->WaitState([](const Json& st) {
        return st.contains("commands") && !st.at("commands").empty() && st.at("commands").back() == ":STOP ";
      });
      Lines cmds = SimCommands();
      EXPECT_EQ(cmds.back() == ":STOP ", c.stopSent);
      EXPECT_EQ(std::count(cmds.begin(), cmds.end(), ":END"), 0);
      // The third data frame counts as received although its reply was the faulty one; the
      // remaining 17 of the 20 must not follow.
      EXPECT_EQ(Num(sim->State(), "download.frames"), 3);
    }
  }
}

// A write the port takes short is told on standard output, among the log
// lines, as the tool has always told it: here the instrument hangs up as
// ":STOP" arrives, and the release that 断开 sends cannot be written.
TEST_F(FirmwareE2E, AWriteThePortRefusesIsToldOnStandardOutput) {
  StartSim({"--fault", "error:5", "--fault", "hangup:6"});
  std::string hex = SrecHex(RandomImage(62 * 20, 3), 16, false);
  auto t = Run(ConnectSteps() + "file " + hex + "\nclick 1106\nclick 1107\nwait idle\nclick 1002\n");
  const Lines log = t->LogLines();
  const auto warning =
      std::find(log.begin(), log.end(), "WARNING: WriteFile() error.. Bytes Sent: 0; Message Length: 15");
  ASSERT_NE(warning, log.end()) << t->out;
  EXPECT_EQ(std::find(warning, log.end(), "串口连接已断开") - warning, 1) << t->out;
  EXPECT_EQ(std::find(log.begin(), log.end(), "仪器已断开连接"), log.end()) << "the release never went out";
}

// A refused ":UPDATE" sends no data. After a garbled answer the instrument
// may have opened its download all the same (the simulator has): ":STOP"
// closes it. "Rexecu error" says it did not, and nothing follows it.
TEST_F(FirmwareE2E, AFailedUpdateSendsNoDataAndStopsAnUnknownState) {
  struct Case {
    const char* fault;
    Lines commands;
  } cases[] = {
      {"garbage:2", {":CONNECT ", ":UPDATE ", ":STOP ", ":SYSTEM:LOCAL "}},
      {"notr:2", {":CONNECT ", ":UPDATE ", ":STOP ", ":SYSTEM:LOCAL "}},
      {"error:2", {":CONNECT ", ":UPDATE ", ":SYSTEM:LOCAL "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    StartSim({"--fault", c.fault});
    std::string hex = SrecHex(RandomImage(500, 1), 16, false);
    auto t = Run(Upgrade(hex) + "click 1002\n");
    Lines log = t->LogLines();
    EXPECT_EQ(Lines(log.begin() + 2, log.end()),
              (Lines{"开始解析文件...", "解析完成，开始下载...", "程序下载失败", "仪器已断开连接"}));
    EXPECT_EQ(Num(t->LastDump(), "state"), 0);
    // The release is answered by nobody: the tool may exit before the
    // simulator has taken it.
    Json s = sim->WaitState([](const Json& st) { return !st.at("connected").get<bool>(); });
    EXPECT_EQ(SimCommands(), c.commands);
    EXPECT_EQ(Num(s, "dataFrames"), 0);
    EXPECT_EQ(Flag(s, "download.stopped"), c.commands[2] == ":STOP ");
  }
}

}  // namespace
}  // namespace zvtest
