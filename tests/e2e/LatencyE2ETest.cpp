// An FTDI adapter's latency timer end to end: the real zvtool reading a fake
// sysfs tree ($ZV_SYSFS_ROOT) for the ports it opens, lists and writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/FakeSysfs.h"
#include "support/Json.h"
#include "support/SimProcess.h"
#include "support/Spawn.h"
#include "support/TestFiles.h"
#include "support/ToolProcess.h"
#include "support/VerbProcess.h"

namespace zvtest {
namespace {

namespace fs = std::filesystem;

std::size_t Count(const std::string& s, const std::string& text) {
  std::size_t n = 0;
  for (auto at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) ++n;
  return n;
}

class LatencyE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zvtool-latency-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    dir = tmpl;
    fs::create_directories(dir / "ports");
    env = {{"ZV_PORT_DIR", (dir / "ports").string()},
           {"XDG_DATA_HOME", (dir / "data").string()},
           {"XDG_CONFIG_HOME", (dir / "config").string()},
           {"ZV_SYSFS_ROOT", (dir / "sys").string()}};
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  std::map<std::string, std::string> env;
};

// The simulator's pseudo-terminal stands in for the adapter's tty: the tool
// finds it in the fake tree under the terminal's own name.
TEST_F(LatencyE2E, AnUpgradeThroughASlowFtdiAdapterSaysItsCostOnce) {
  struct Case {
    const char* vendor;
    const char* timer;
    std::size_t lines;
  };
  const std::string line =
      "USB串口适配器 0403:6001 的延迟定时器为16毫秒，512K程序下载约多用135秒，可用 zvtool ports --set-latency 1 "
      "改为1毫秒";
  for (const Case& c : {Case{"0403", "16", 1}, Case{"0403", "1", 0}, Case{"067b", "16", 0}}) {
    fs::remove_all(dir / "sys");
    FakeSysfs sys(dir / "sys");
    SimProcess sim({"--port-dir", (dir / "ports").string()});
    sys.AddUsbSerial(fs::canonical(sim.portPath()).filename().string(), c.vendor, "6001", c.timer);
    const std::string hex = (dir / "ZV40test.hex").string();
    WriteHexFile(hex, std::vector<std::uint8_t>(62 * 40, 0x5A));

    VerbProcess t({"upgrade", hex, "--port", sim.portPath()}, env);
    ASSERT_EQ(t.Finish(), 0) << t.err;
    EXPECT_EQ(Count(t.err, "延迟定时器"), c.lines) << c.vendor << " " << c.timer << "\n" << t.err;
    if (c.lines) {
      EXPECT_EQ(Count(t.err, sim.portPath() + ": " + line + "\n"), 1u) << t.err;
    }
  }
}

TEST_F(LatencyE2E, PortsShowTheTimerOfFtdiAdaptersAndJsonCarriesIt) {
  FakeSysfs sys(dir / "sys");
  sys.AddUsbSerial("ttyUSB0", "0403", "6001", "16");
  sys.AddUsbSerial("ttyUSB1", "067b", "2303", "");

  VerbProcess text({"ports"}, env);
  ASSERT_EQ(text.Finish(), 0) << text.err;
  EXPECT_NE(text.out.find("/dev/ttyUSB0  USB 0403:6001，延迟定时器16毫秒\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("/dev/ttyUSB1  USB 067b:2303\n"), std::string::npos) << text.out;

  VerbProcess json({"ports", "--json"}, env);
  ASSERT_EQ(json.Finish(), 0) << json.err;
  std::map<std::string, std::string> latency;
  for (const std::string& l : VerbProcess::Lines(json.out)) {
    Json v = Json::parse(l);
    latency[v.at("port").get<std::string>()] = v.contains("latency_ms") ? v.at("latency_ms").dump() : "-";
  }
  EXPECT_EQ(latency["/dev/ttyUSB0"], "16");
  EXPECT_EQ(latency["/dev/ttyUSB1"], "-");
}

// Runs zvtool without the rights of root: as nobody when the test runs as root.
struct Finished {
  int code = -1;
  std::string out, err;
};
Finished Unprivileged(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv;
  if (::geteuid() == 0) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.push_back(ZV_TOOL_PATH);
  argv.insert(argv.end(), args.begin(), args.end());
  Spawned s = Spawn(argv, ChildInput::Empty, true, env);
  Finished r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (DrainPipes(s.out, s.err, r.out, r.err, deadline)) {
  }
  if (auto st = Reap(s.pid, deadline)) r.code = ExitCode(*st);
  return r;
}

TEST_F(LatencyE2E, SetLatencyWritesWhereAllowedAndSaysWhenItMayNot) {
  FakeSysfs sys(dir / "sys");
  const fs::path usb0 = sys.AddUsbSerial("ttyUSB0", "0403", "6001", "16");
  const fs::path usb1 = sys.AddUsbSerial("ttyUSB1", "0403", "6001", "16");
  sys.AddUsbSerial("ttyUSB2", "067b", "2303", "");

  // Without --port: every FTDI adapter, here both writable.
  VerbProcess all({"ports", "--set-latency", "1"}, env);
  ASSERT_EQ(all.Finish(), 0) << all.err;
  EXPECT_EQ(all.err, "/dev/ttyUSB0: ok: 延迟定时器已设为1毫秒\n/dev/ttyUSB1: ok: 延迟定时器已设为1毫秒\n");
  EXPECT_EQ(FakeSysfs::Read(usb0), "1");
  EXPECT_EQ(FakeSysfs::Read(usb1), "1");

  // A file this user may not write (for root: run as nobody), and a port
  // that is no FTDI adapter: each says why, the exit code is 4.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  fs::permissions(usb0, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Finished denied = Unprivileged({"ports", "--set-latency", "4", "--port", "ttyUSB0", "--port", "/dev/ttyUSB2"}, env);
  EXPECT_EQ(denied.code, 4) << denied.err;
  EXPECT_EQ(denied.err,
            "/dev/ttyUSB0: not set (exit 4): 无权写入延迟定时器，请以 root 身份运行或用 udev 规则设置（" +
                usb0.string() +
                "：Permission denied）\n/dev/ttyUSB2: not set (exit 4): 不是FTDI USB串口适配器，没有延迟定时器\n");
  EXPECT_EQ(FakeSysfs::Read(usb0), "1");

  // A value the chip does not take: a wrong command line, nothing written.
  for (const char* bad : {"0", "256", "16ms", ""}) {
    VerbProcess t({"ports", "--set-latency", bad}, env);
    EXPECT_EQ(t.Finish(), 2) << bad;
    EXPECT_NE(t.err.find("--set-latency takes 1 to 255"), std::string::npos) << t.err;
  }
  EXPECT_EQ(FakeSysfs::Read(usb1), "1");
}

}  // namespace
}  // namespace zvtest
