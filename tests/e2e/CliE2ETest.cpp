// The command line's verbs end to end: the real zvtool against real zvsim
// instances, several ports at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "support/E2EFixture.h"
#include "support/Json.h"
#include "support/Pty.h"
#include "support/TestFiles.h"
#include "support/VerbProcess.h"

namespace zvtest {
namespace {

using Lines = std::vector<std::string>;

SimBytes ReadBytes(const std::string& path) {
  std::string s = SimProcess::ReadFile(path);
  return SimBytes(s.begin(), s.end());
}

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool StartsALine(const Lines& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

std::vector<std::string> Commands(const SimProcess& sim) {
  std::vector<std::string> out;
  Json s = sim.State();
  if (s.contains("commands")) s.at("commands").get_to(out);
  return out;
}

bool Received(const SimProcess& sim, const std::string& prefix) {
  for (const std::string& c : Commands(sim))
    if (c.rfind(prefix, 0) == 0) return true;
  return false;
}

// Polls the simulator's state until it has received a command.
bool WaitReceived(const SimProcess& sim, const std::string& prefix) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Received(sim, prefix)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class CliE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvtool-cli-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    dir = tmpl;
    // The record and the settings in the test's folder, where a test can read them.
    env = {{"ZV_PORT_DIR", dir + "/ports"}, {"XDG_DATA_HOME", dir + "/data"}, {"XDG_CONFIG_HOME", dir + "/config"}};
  }
  void TearDown() override {
    sims.clear();
    std::filesystem::remove_all(dir);
  }
  // Simulators registered in the test's own registry folder, for --all.
  SimProcess& Sim(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--port-dir", dir + "/ports"});
    sims.push_back(std::make_unique<SimProcess>(args));
    return *sims.back();
  }
  std::string Hex(const SimBytes& image) {
    std::string path = dir + "/ZV40test.hex";
    WriteHexFile(path, image);
    return path;
  }
  std::unique_ptr<VerbProcess> Tool(const std::vector<std::string>& args) {
    return std::make_unique<VerbProcess>(args, env);
  }
  std::vector<std::string> PortArgs() const {
    std::vector<std::string> a;
    for (const auto& s : sims) a.insert(a.end(), {"--port", s->portPath()});
    return a;
  }
  static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  std::string dir;
  std::map<std::string, std::string> env;
  std::vector<std::unique_ptr<SimProcess>> sims;
};

// The git repository the tool was built from, as one line of a git
// command's output; empty without one.
static std::string GitLine(const std::string& args) {
  const std::string cmd = "git -C '" + std::string(ZV_SOURCE_DIR) + "' " + args + " 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST_F(CliE2E, VersionNamesTheBuildNumberAndTheCommit) {
  auto v = Tool({"--version"});
  EXPECT_EQ(v->Finish(), 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(v->out, m, std::regex(R"(zvtool 1\.1\.(\d+) \((.*)\)\n)"))) << v->out;
  // Built from a whole history: the number is its commit count.
  if (GitLine("rev-parse --is-shallow-repository") == "false") {
    EXPECT_EQ(m[1].str(), GitLine("rev-list --count HEAD"));
    EXPECT_EQ(m[2].str(), "commit " + GitLine("rev-parse --short=12 HEAD"));
  }
  auto help = Tool({"--help"});
  EXPECT_EQ(help->Finish(), 0);
  EXPECT_NE(help->out.find("--version"), std::string::npos);
}

TEST_F(CliE2E, HelpListsEveryVerbAndOptionAndBadCommandLinesExitTwo) {
  auto help = Tool({"--help"});
  EXPECT_EQ(help->Finish(), 0);
  for (const char* word : {"ports", "upgrade", "picture", "serial", "send", "records", "--port", "--all", "--json",
                           "--model", "--serial", "--trace", "--service", "--script", "--stats", "--records"})
    EXPECT_NE(help->out.find(word), std::string::npos) << word;

  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"frobnicate"},
      {"upgrade", "x.hex"},                                    // no port
      {"upgrade", "--port", "/dev/null"},                      // no file
      {"serial", "--port", "/dev/null", "--model", "ZV4001"},  // no serial number
      {"serial", "--port", "/dev/null", "--model", "ZV9999", "--serial", "1234567"},
      {"serial", "--port", "/dev/null", "--model", "ZV4001", "--serial", "12345"},
      {"ports", "--port", "/dev/null"},
      {"ports", "--trace", "t.txt"},  // no frames to trace
      {"send", "--port", "/dev/null", "a line much longer than thirty characters"},
  };
  for (const auto& args : bad) {
    auto t = Tool(args);
    EXPECT_EQ(t->Finish(), 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
  }

  // A trace that cannot be written is a wrong command line too, in every
  // mode, told with the file and the system's reason before the file is
  // read or a port opens (so a missing file does not hide it).
  const std::string trace = dir + "/no-such-folder/trace.txt";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"upgrade", dir + "/missing.hex", "--port", "/dev/null", "--trace", trace},
        std::vector<std::string>{"--script", "-", "--trace", trace}}) {
    auto t = Tool(args);
    EXPECT_EQ(t->Finish(), 2) << args[0] << ": " << t->err;
    EXPECT_NE(t->err.find("cannot write the trace file " + trace + ": "), std::string::npos) << t->err;
    EXPECT_NE(t->err.find("No such file or directory"), std::string::npos) << t->err;
  }
}

TEST_F(CliE2E, UpgradesThreePortsAtOnceWithPlainProgressLines) {
  for (int i = 0; i < 3; ++i) Sim();
  SimBytes image = RandomImage(62 * 40, 7);  // 40 frames: every 10 % step is crossed on its own
  auto t = Tool({"upgrade", Hex(image), "--all"});
  ASSERT_EQ(t->Finish(), 0) << t->err;

  Lines err = VerbProcess::Lines(t->err);
  for (const auto& sim : sims) {
    const std::string& port = sim->portPath();
    SCOPED_TRACE(port);
    EXPECT_EQ(ReadBytes(sim->payloadPath()), Padded(image));
    EXPECT_TRUE(Received(*sim, ":END"));
    EXPECT_TRUE(Contains(err, port + ": 程序下载成功"));
    EXPECT_TRUE(Contains(err, port + ": ok: 程序下载成功"));
    // Not a terminal: one plain line per 10 %, in order.
    std::vector<int> steps;
    for (const std::string& l : err) {
      if (l.rfind(port + ": ", 0) != 0) continue;
      std::string rest = l.substr(port.size() + 2);
      if (rest.find("% (") != std::string::npos) steps.push_back(std::atoi(rest.c_str()));
    }
    EXPECT_EQ(steps, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  }
  for (char c : t->err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

TEST_F(CliE2E, UpgradeOnTwoPortsAddsAFirmwareRowForEach) {
  for (int i = 0; i < 2; ++i) Sim();
  SimBytes image = RandomImage(62 * 40, 12);
  const std::string hex = Hex(image);
  auto t = Tool(Join({"upgrade", hex}, PortArgs()));
  ASSERT_EQ(t->Finish(), 0) << t->err;

  auto rec = Tool({"records", "--json"});
  ASSERT_EQ(rec->Finish(), 0) << rec->err;
  std::map<std::string, std::vector<Json>> byOperation;
  for (const std::string& line : VerbProcess::Lines(rec->out)) {
    Json row = Json::parse(line);
    byOperation[row.at("operation").get<std::string>()].push_back(row);
  }
  ASSERT_EQ(byOperation["firmware"].size(), 2u) << rec->out;
  EXPECT_EQ(byOperation["connect"].size(), 2u);
  std::set<std::string> ports;
  std::string digest;
  for (const Json& row : byOperation["firmware"]) {
    ports.insert(row.at("port").get<std::string>());
    EXPECT_EQ(row.at("outcome").get<std::string>(), "success");
    EXPECT_EQ(row.at("file_name").get<std::string>(), "ZV40test.hex");
    EXPECT_EQ(row.at("file_size").get<double>(), static_cast<double>(std::filesystem::file_size(hex)));
    EXPECT_EQ(row.at("frames_sent").get<double>(), 40);
    EXPECT_EQ(row.at("frames_acked").get<double>(), 40);
    EXPECT_EQ(row.at("file_sha256").get<std::string>().size(), 64u);
    if (digest.empty()) digest = row.at("file_sha256").get<std::string>();
    EXPECT_EQ(row.at("file_sha256").get<std::string>(), digest);  // the same bytes went to both
    // The port's own lines, not its neighbour's.
    std::string log;
    for (const Json& l : row.at("log")) log += l.get<std::string>() + "\n";
    EXPECT_NE(log.find("程序下载成功"), std::string::npos) << log;
  }
  EXPECT_EQ(ports, (std::set<std::string>{sims[0]->portPath(), sims[1]->portPath()}));
}

// The record's server cannot be reached (no server listens in that folder):
// the operator reads it once, on standard error as the window logs it, and
// the upgrade goes on with its rows kept on the station. The replies come
// slowly, so the port's connect row has reached the record's delivery
// thread well before the transfer ends.
TEST_F(CliE2E, AnUnreachableRecordServerIsSaidOnceAndTheUpgradeGoesOn) {
  SimProcess& sim = Sim({"--delay", "20"});
  auto t = Tool({"upgrade", Hex(RandomImage(62 * 30, 5)), "--port", sim.portPath(), "--records",
                 "postgresql:///zvtool?host=" + dir + "/no-server"});
  ASSERT_EQ(t->Finish(), 0) << t->err;
  Lines err = VerbProcess::Lines(t->err);
  EXPECT_EQ(std::count(err.begin(), err.end(), "生产记录服务器无法连接，记录暂存本机"), 1) << t->err;
  EXPECT_TRUE(Contains(err, sim.portPath() + ": ok: 程序下载成功")) << t->err;
  // What the run leaves owed to the server is said, not left silent.
  EXPECT_TRUE(Contains(err, "生产记录：2 条记录尚未上传到服务器，暂存本机，下次连接时上传")) << t->err;

  auto rec = Tool({"records", "--json", "--local"});
  ASSERT_EQ(rec->Finish(), 0) << rec->err;
  std::vector<std::string> kept;
  for (const std::string& line : VerbProcess::Lines(rec->out))
    kept.push_back(Json::parse(line).at("operation").get<std::string>());
  EXPECT_EQ(kept, (std::vector<std::string>{"connect", "firmware"})) << rec->out;
}

// A server that takes the connection and never answers holds a run up by
// at most its wait for the rows (3 s), after which the rows still owed are
// said; a signal during that wait ends it, and the run's status stands.
TEST_F(CliE2E, AServerThatNeverAnswersCostsTheRunItsWaitAndNoMore) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 8), 0);  // the kernel completes the handshakes; nobody answers
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len), 0);
  const std::string url = "postgresql://line@127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "/zvtool";

  SimProcess& sim = Sim();
  for (bool signalled : {false, true}) {
    SCOPED_TRACE(signalled ? "Ctrl-C during the wait" : "the wait runs out");
    const auto start = std::chrono::steady_clock::now();
    auto t = Tool({"send", "--port", sim.portPath(), "--records", url, "--json", ":MEASure:ALL?", "CH1"});
    ASSERT_TRUE(t->WaitForOut("\"type\":\"result\"")) << t->err;
    if (signalled) {
      // Well into the wait: the port ended a moment after its result line.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      t->Signal(SIGINT);
    }
    EXPECT_EQ(t->Finish(std::chrono::seconds(20)), 0) << t->err;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(signalled ? 2500 : 5000));
    const Lines out = VerbProcess::Lines(t->out);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& l) {
      const Json v = Json::parse(l);
      return v.at("type") == "record" && v.at("pending").get<int>() >= 1;
    })) << t->out;
  }
  ::close(listener);
}

TEST_F(CliE2E, OnePortFailingMidTransferLeavesTheOthersToFinish) {
  // The sound ones at the line's rate, so the faulty one ends well before them.
  Sim({"--baud", "115200"});
  SimProcess& faulty = Sim({"--fault", "notr:20"});
  Sim({"--baud", "115200"});
  SimBytes image = RandomImage(62 * 40, 8);
  auto t = Tool(Join({"upgrade", Hex(image)}, PortArgs()));
  ASSERT_EQ(t->Finish(), 7) << t->err;

  Lines err = VerbProcess::Lines(t->err);
  for (const auto& sim : sims) {
    const std::string& port = sim->portPath();
    if (sim.get() == &faulty) {
      EXPECT_TRUE(Contains(err, port + ": transfer failed (exit 7): 程序下载失败")) << t->err;
      EXPECT_FALSE(Received(*sim, ":END"));
    } else {
      EXPECT_TRUE(Contains(err, port + ": ok: 程序下载成功")) << t->err;
      EXPECT_EQ(ReadBytes(sim->payloadPath()), Padded(image));
    }
  }
  // Each port's result comes as it ends, the failed one's first, each with
  // what the unit took right after it.
  auto resultAt = [&](const std::string& port) {
    for (std::size_t i = 0; i < err.size(); ++i)
      if (err[i].rfind(port + ": ok", 0) == 0 || err[i].rfind(port + ": transfer failed", 0) == 0) return i;
    return err.size();
  };
  for (const auto& sim : sims) {
    const std::size_t at = resultAt(sim->portPath());
    ASSERT_LT(at + 1, err.size()) << t->err;
    if (sim.get() != &faulty) {
      EXPECT_LT(resultAt(faulty.portPath()), at) << t->err;
    }
    EXPECT_EQ(err[at + 1].rfind(sim->portPath() + ": 写入 ", 0), 0u) << err[at + 1];
    EXPECT_NE(err[at + 1].find(" 字节，用时 "), std::string::npos) << err[at + 1];
  }
}

TEST_F(CliE2E, RefusedFileTouchesNoPort) {
  SimProcess& sim = Sim();
  std::string broken = dir + "/broken.hex", empty = dir + "/empty.hex", notBmp = dir + "/picture.bmp";
  std::ofstream(broken) << ":0400000012345678E9\n:00000001FF\n";  // checksum off by one
  std::ofstream(empty) << ":00000001FF\n";
  std::ofstream(notBmp) << "not a bitmap";
  struct Case {
    const char* verb;
    std::string file;
    const char* line;
  } cases[] = {{"upgrade", broken, "升级文件错误，请重新选择"},
               {"upgrade", empty, "升级文件错误，请重新选择"},
               {"upgrade", dir + "/missing.hex", "无法打开文件，请重新选择"},
               {"picture", notBmp, "该图片格式错误，请重新文件为400X240的bmp图片文件"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto t = Tool({c.verb, c.file, "--port", sim.portPath()});
    EXPECT_EQ(t->Finish(), 3) << t->err;
    EXPECT_TRUE(Contains(VerbProcess::Lines(t->err), c.file + ": " + c.line)) << t->err;
  }
  EXPECT_TRUE(Commands(sim).empty());

  // Each refusal is still the port's row: a file error, no frames, the reason among its lines.
  auto rec = Tool({"records", "--json"});
  ASSERT_EQ(rec->Finish(), 0) << rec->err;
  std::size_t rows = 0;
  for (const std::string& line : VerbProcess::Lines(rec->out)) {
    ++rows;
    Json row = Json::parse(line);
    EXPECT_EQ(row.at("outcome").get<std::string>(), "file_error") << line;
    EXPECT_EQ(row.at("port").get<std::string>(), sim.portPath());
    EXPECT_EQ(row.at("frames_sent").get<double>(), 0);
    EXPECT_EQ(row.at("file_sha256").get<std::string>(), "");
    const Json& log = row.at("log");
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const Json& l) {
      return std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) { return l == c.line; });
    })) << line;
  }
  EXPECT_EQ(rows, 4u) << rec->out;

  // The picture's cause comes before its refusal, and standard error names the file.
  auto t = Tool({"picture", notBmp, "--port", sim.portPath()});
  EXPECT_EQ(t->Finish(), 3) << t->err;
  EXPECT_TRUE(Contains(VerbProcess::Lines(t->err), notBmp + ": 文件不是BMP图片")) << t->err;
  EXPECT_TRUE(Contains(VerbProcess::Lines(t->err), "zvtool: " + notBmp + ": not a BMP file")) << t->err;
}

TEST_F(CliE2E, MissingPortFailsAloneWhileTheOtherPortWorks) {
  SimProcess& sim = Sim();
  std::string missing = dir + "/no-such-port";
  auto t = Tool({"upgrade", Hex(RandomImage(100, 9)), "--port", missing, "--port", sim.portPath()});
  ASSERT_EQ(t->Finish(), 4) << t->err;
  Lines err = VerbProcess::Lines(t->err);
  EXPECT_TRUE(Contains(err, missing + ": 串口打开失败"));
  EXPECT_TRUE(Contains(err, missing + ": port not opened (exit 4): 串口不存在")) << t->err;
  EXPECT_TRUE(Contains(err, sim.portPath() + ": ok: 程序下载成功"));
}

TEST_F(CliE2E, InterruptStopsEveryTransferAndExitsEight) {
  // A line-rate instrument, so the transfer is still running when the signal comes.
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    sims.clear();
    for (int i = 0; i < (sig == SIGINT ? 3 : 1); ++i) Sim({"--baud", "115200"});
    auto t = Tool(Join({"upgrade", Hex(RandomImage(62 * 600, 10))}, PortArgs()));
    for (const auto& sim : sims) ASSERT_TRUE(t->WaitForErr(sim->portPath() + ": 10%")) << t->err;
    t->Signal(sig);
    ASSERT_EQ(t->Finish(), 8) << t->err;
    Lines err = VerbProcess::Lines(t->err);
    for (const auto& sim : sims) {
      // The simulator notes what it received on its own time: the tool may
      // be gone before its last frames are in the simulator's state.
      EXPECT_TRUE(WaitReceived(*sim, ":STOP")) << sim->portPath();
      EXPECT_FALSE(Received(*sim, ":END"));
      EXPECT_TRUE(Contains(err, sim->portPath() + ": 程序下载终止"));
      EXPECT_TRUE(Contains(err, sim->portPath() + ": interrupted (exit 8): 程序下载终止")) << t->err;
    }
  }
}

// A signal that comes while no transfer runs (the instrument has stopped
// answering a command) still ends the run with 8, not with the port's own
// code.
TEST_F(CliE2E, AnInterruptOutsideATransferStillExitsEight) {
  SimProcess& sim = Sim({"--fault", "silent:2"});  // the handshake is answered, nothing after it
  auto t = Tool({"send", "--port", sim.portPath(), ":MEASure:ALL?", "CH1"});
  ASSERT_TRUE(t->WaitForErr(sim.portPath() + ": 串口打开成功")) << t->err;
  t->Signal(SIGINT);
  EXPECT_EQ(t->Finish(), 8) << t->err;
}

// Ports failing in different ways: the run's code is the highest of theirs,
// whichever port came last, and an instrument that never answers the
// handshake is "no reply" (5), not a port that could not be opened (4).
TEST_F(CliE2E, MixedFailuresExitWithTheHighestCode) {
  struct Port {
    const char* fault;   // nullptr: no such port; "": a sound instrument
    const char* result;  // how its result line begins after the port
  };
  struct Case {
    std::vector<Port> ports;
    int code;
  } cases[] = {
      {{{"notr:1", "refused (exit 6)"}, {nullptr, "port not opened (exit 4)"}}, 6},
      {{{"silent", "no reply (exit 5)"}, {nullptr, "port not opened (exit 4)"}}, 5},
      {{{"", "ok"}, {"silent", "no reply (exit 5)"}}, 5},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    sims.clear();
    std::vector<std::string> args = {"send", ":MEASure:ALL?", "CH1"}, paths;
    for (const Port& p : c.ports) {
      if (!p.fault) {
        paths.push_back(dir + "/no-such-port-" + std::to_string(n));
      } else {
        std::vector<std::string> fault;
        if (*p.fault) fault = {"--fault", p.fault};
        paths.push_back(Sim(fault).portPath());
      }
      args.insert(args.end(), {"--port", paths.back()});
    }
    auto t = Tool(args);
    EXPECT_EQ(t->Finish(), c.code) << t->err;
    Lines err = VerbProcess::Lines(t->err);
    for (std::size_t i = 0; i < c.ports.size(); ++i)
      EXPECT_TRUE(StartsALine(err, paths[i] + ": " + c.ports[i].result)) << t->err;
    ++n;
  }
}

// Every verb that talks to the instrument gives it back to its own panel:
// ":SYSTEM:LOCAL" is the last frame it gets, not a port closed on it.
TEST_F(CliE2E, EveryVerbReleasesTheInstrument) {
  const std::string hex = Hex(RandomImage(62 * 4, 3));
  const std::vector<std::vector<std::string>> verbs = {
      {"upgrade", hex}, {"serial", "--model", "ZV4001", "--serial", "1234001"}, {"send", ":MEASure:ALL?", "CH1"}};
  for (const auto& verb : verbs) {
    SCOPED_TRACE(verb[0]);
    sims.clear();
    SimProcess& sim = Sim();
    auto t = Tool(Join(verb, {"--port", sim.portPath()}));
    ASSERT_EQ(t->Finish(), 0) << t->err;
    // The tool may exit before the simulator has taken its last frame.
    auto released = [](const Json& s) {
      const auto c = s.value("commands", std::vector<std::string>{});
      return !c.empty() && c.back().rfind(":SYSTEM:LOCAL", 0) == 0;
    };
    EXPECT_TRUE(released(sim.WaitState(released))) << SimProcess::ReadFile(sim.statePath());
  }
}

TEST_F(CliE2E, SerialNumbersCountOnAcrossPorts) {
  Sim();
  Sim();
  std::string trace = dir + "/trace.txt";
  auto t = Tool(Join({"serial", "--model", "ZV2002", "--serial", "1234998", "--trace", trace}, PortArgs()));
  ASSERT_EQ(t->Finish(), 0) << t->err;
  const char* expected[] = {"09311234998", "09311234999"};
  Lines traced = VerbProcess::Lines(SimProcess::ReadFile(trace));
  for (int i = 0; i < 2; ++i) {
    Json state = sims[i]->State();
    EXPECT_EQ(state.at("model"), "ZV2002");
    EXPECT_EQ(state.at("serial"), expected[i]);
    // The shared trace names the port of each frame.
    std::string written = sims[i]->portPath() + " W ";
    EXPECT_TRUE(std::any_of(traced.begin(), traced.end(), [&](const std::string& l) {
      return l.find(written) != std::string::npos &&
             l.find(std::string("|WRITEINFO ZV2002 ") + expected[i]) != std::string::npos;
    })) << SimProcess::ReadFile(trace);
  }
  // A third port would have to wrap to 001, a number given before.
  Sim();
  auto wrap = Tool(Join({"serial", "--model", "ZV2002", "--serial", "09311234998"}, PortArgs()));
  EXPECT_EQ(wrap->Finish(), 2);
}

bool Until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(1000);
  }
  return true;
}

// A port that appears while a verb runs over --all is left out: the verb's
// ports are one listing, not one for its numbers and another for its run.
TEST_F(CliE2E, APortAppearingWhileTheVerbRunsIsLeftOut) {
  SimProcess& first = Sim();
  // The settings file is read when the verb opens its record, after it
  // listed its ports. Made a FIFO, it holds the tool in that read while
  // another simulator registers.
  const std::filesystem::path settings = dir + "/config/zvtool/zvtool.conf";
  std::filesystem::create_directories(settings.parent_path());
  ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
  auto t = Tool({"serial", "--all", "--model", "ZV2002", "--serial", "1234001"});
  // Each read ends when the writer that met it closes; a writer can open
  // only while a reader is there.
  auto meetReader = [&] {
    int fd = -1;
    EXPECT_TRUE(Until([&] { return (fd = open(settings.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }));
    return fd;
  };
  int fd = meetReader();  // the verb's own read: its ports are listed
  SimProcess& late = Sim();
  close(fd);

  ASSERT_EQ(t->Finish(), 0) << t->err;
  EXPECT_EQ(first.State().at("serial"), "09311234001");
  for (const std::string& c : Commands(late)) EXPECT_EQ(c.find("WRITEINFO"), std::string::npos) << c;
}

TEST_F(CliE2E, SendPrintsTheReplyOnStandardOutput) {
  SimProcess& sim = Sim();
  auto t = Tool({"send", "--port", sim.portPath(), ":MEASure:ALL?", "CH1"});
  ASSERT_EQ(t->Finish(), 0) << t->err;
  EXPECT_EQ(t->out, "RCH1:V=0.000,I=0.000,P=0.000\n");
}

TEST_F(CliE2E, PictureWithJsonEventsOnStandardOutput) {
  SimProcess& sim = Sim();
  std::string bmp = dir + "/screen.bmp";
  WriteBmp24(bmp, 400, 240);
  auto t = Tool({"picture", bmp, "--port", sim.portPath(), "--json"});
  ASSERT_EQ(t->Finish(), 0) << t->err;
  std::string payload = SimProcess::ReadFile(sim.payloadPath());
  EXPECT_EQ(payload.substr(0, 192000), ExpectedScreen());
  EXPECT_TRUE(Received(sim, ":SETFUNC 1"));

  std::map<std::string, int> types;
  Json last;
  for (const std::string& line : VerbProcess::Lines(t->out)) {
    Json v = Json::parse(line);
    ++types[v.at("type").get<std::string>()];
    last = v;
  }
  EXPECT_EQ(types["progress"], 101);  // 0 % to 100 %, each percent once
  EXPECT_GE(types["log"], 3);
  EXPECT_EQ(types["result"], 1);
  EXPECT_EQ(last.at("status"), "ok");
  EXPECT_EQ(last.at("code"), 0);
  EXPECT_TRUE(t->err.empty()) << t->err;
}

// No false success: a firmware file cut short or two files joined is
// refused before any port; "Rexecu error" is a refusal wherever it comes.
TEST_F(CliE2E, CutOrJoinedHexFilesAreRefused) {
  SimProcess& sim = Sim();
  const std::string whole = HexText(RandomImage(64, 3));
  const std::string records = whole.substr(0, whole.rfind(":00000001FF"));
  struct Case {
    const char* name;
    std::string text;
    std::string detail;
  } cases[] = {
      {"cut at a line end", records, "文件不完整：缺少结束记录"},
      {"two files joined", whole + whole, "结束记录之后还有记录"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string hex = dir + "/cut.hex";
    std::ofstream(hex, std::ios::binary | std::ios::trunc) << c.text;
    auto t = Tool({"upgrade", hex, "--port", sim.portPath()});
    EXPECT_EQ(t->Finish(), 3) << t->err;
    EXPECT_NE(t->err.find(c.detail), std::string::npos) << t->err;
    EXPECT_NE(t->err.find("升级文件错误，请重新选择"), std::string::npos);
  }
  EXPECT_FALSE(Received(sim, ":CONNECT"));
}

TEST_F(CliE2E, RexecuErrorIsARefusalForEveryVerb) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string result;  // the result line after the port's name
  } cases[] = {
      {"serial number",
       {"serial", "--model", "ZV2002", "--serial", "1234001"},
       "refused (exit 6): 09311234001 设置失败，请重试"},
      {"upgrade", {"upgrade", Hex(RandomImage(62 * 4, 1))}, "refused (exit 6): 程序下载失败"},
      {"send", {"send", "*IDN?"}, "refused (exit 6): Rexecu error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sims.clear();
    SimProcess& sim = Sim({"--fault", "error:2"});  // frame 1 is the handshake
    auto t = Tool(Join(c.args, {"--port", sim.portPath()}));
    EXPECT_EQ(t->Finish(), 6) << t->err;
    EXPECT_TRUE(Contains(VerbProcess::Lines(t->err), sim.portPath() + ": " + c.result)) << t->err;
    EXPECT_EQ(sim.State()["download"].value("bytes", 0), 0) << "no data frame after a refused opening";
    EXPECT_TRUE(Received(sim, ":SYSTEM:LOCAL")) << "the instrument is released all the same";
  }
}

// A stop stops every step: Ctrl-C during the handshake of `serial` and `send`
// writes no serial number and switches no output, and ends the wait for the
// handshake's reply at once (the instrument answers only after 3 s here).
TEST_F(CliE2E, InterruptDuringTheHandshakeWritesNothing) {
  const std::vector<std::vector<std::string>> verbs = {
      {"serial", "--model", "ZV2002", "--serial", "1234001"},
      {"send", "--", ":OUTPUT:STATE", "CH1,ON"},
  };
  for (const auto& verb : verbs) {
    SCOPED_TRACE(verb[0]);
    sims.clear();
    SimProcess& sim = Sim({"--delay", "3000"});
    std::vector<std::string> args = {verb[0], "--port", sim.portPath()};
    args.insert(args.end(), verb.begin() + 1, verb.end());
    auto t = Tool(args);
    ASSERT_TRUE(WaitReceived(sim, ":CONNECT")) << t->err;
    t->Signal(SIGINT);
    EXPECT_EQ(t->Finish(std::chrono::milliseconds(2500)), 8) << t->err;
    for (const std::string& c : Commands(sim)) {
      EXPECT_EQ(c.find("WRITEINFO"), std::string::npos) << c;
      EXPECT_EQ(c.find(":OUTPUT"), std::string::npos) << c;
    }
    EXPECT_EQ(t->err.find(": ok"), std::string::npos) << t->err;
  }
}

// The opening command's reply may take 30 s (the instrument erases its
// flash first): Ctrl-C does not wait for it, and ":STOP" follows.
TEST_F(CliE2E, InterruptDuringASilentOpeningStopsAtOnce) {
  SimProcess& sim = Sim({"--fault", "silent:2"});
  auto t = Tool({"upgrade", Hex(RandomImage(62 * 4, 1)), "--port", sim.portPath()});
  ASSERT_TRUE(WaitReceived(sim, ":UPDATE")) << t->err;
  t->Signal(SIGINT);
  ASSERT_EQ(t->Finish(std::chrono::milliseconds(1500)), 8) << t->err;
  EXPECT_TRUE(WaitReceived(sim, ":STOP"));
  EXPECT_TRUE(Contains(VerbProcess::Lines(t->err), sim.portPath() + ": interrupted (exit 8): 程序下载终止")) << t->err;
}

// `zvtool upgrade … --json | head -3`: the closed pipe stops the run as
// Ctrl-C does. The instrument is told to stop, the row is ended, exit 8.
TEST_F(CliE2E, AClosedOutputPipeStopsTheTransfer) {
  SimProcess& sim = Sim({"--baud", "115200"});
  auto t = Tool({"upgrade", Hex(RandomImage(62 * 600, 4)), "--port", sim.portPath(), "--json"});
  ASSERT_TRUE(t->WaitForOut("\"progress\"", 3)) << t->err;
  t->CloseOut();
  ASSERT_EQ(t->Finish(), 8) << t->err;
  EXPECT_TRUE(WaitReceived(sim, ":STOP"));
  EXPECT_FALSE(Received(sim, ":END"));
  auto rows = Tool({"records", "--local", "--json"});
  ASSERT_EQ(rows->Finish(), 0) << rows->err;
  const Lines rowLines = VerbProcess::Lines(rows->out);
  EXPECT_TRUE(std::any_of(rowLines.begin(), rowLines.end(), [](const std::string& l) {
    const Json row = Json::parse(l);
    return row.at("operation") == "firmware" && row.at("outcome") == "cancelled";
  })) << rows->out;
}

// A port whose write fails is told as an object like every other: with
// --json each line of standard output is one JSON object. Here the third
// data frame is refused, and the line hangs up as ":STOP" arrives, so the
// release that follows cannot be written; nor is it then logged as sent.
TEST_F(CliE2E, AFailedPortWriteKeepsEveryJsonLineAnObject) {
  SimProcess& sim = Sim({"--fault", "error:5", "--fault", "hangup:6"});
  auto t = Tool({"upgrade", Hex(RandomImage(62 * 40, 2)), "--port", sim.portPath(), "--json"});
  EXPECT_EQ(t->Finish(), 7) << t->err;
  bool warned = false;
  for (const std::string& line : VerbProcess::Lines(t->out)) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.front(), '{') << line;
    EXPECT_EQ(line.back(), '}') << line;
    ASSERT_TRUE(Json::accept(line)) << line;
    const Json v = Json::parse(line);
    ASSERT_TRUE(v.contains("type")) << line;
    warned = warned || v["type"] == "warning";
  }
  EXPECT_TRUE(warned) << t->out;
  EXPECT_EQ(t->out.find("仪器已断开连接"), std::string::npos) << "the release never went out";
  EXPECT_EQ(t->out.find("WARNING"), t->out.find("\"text\":\"WARNING") + 8) << "only inside an object";
}

// A run killed mid-flash (kill -9, a power cut) leaves its unit in the
// record as interrupted, not missing: the row is written when the
// operation starts.
TEST_F(CliE2E, AKilledRunLeavesItsRowInterrupted) {
  SimProcess& sim = Sim({"--baud", "115200"});
  auto t = Tool({"upgrade", Hex(RandomImage(62 * 600, 6)), "--port", sim.portPath()});
  ASSERT_TRUE(t->WaitForErr(sim.portPath() + ": 10%")) << t->err;
  t->Signal(SIGKILL);
  t->Finish();
  auto rows = Tool({"records", "--local", "--json"});
  ASSERT_EQ(rows->Finish(), 0) << rows->err;
  bool interrupted = false;
  for (const std::string& line : VerbProcess::Lines(rows->out)) {
    const Json v = Json::parse(line);
    if (v.value("operation", "") == "firmware") interrupted = v.value("outcome", "") == "interrupted";
  }
  EXPECT_TRUE(interrupted) << rows->out;
}

// A port lost during a single exchange (a serial number, a console line) or
// a transfer that ends wrong at its ":END" is a started write that did not
// complete (7), not a port that was never opened (4) nor a refusal before
// anything changed (6).
TEST_F(CliE2E, AWriteThatStartedAndDidNotCompleteExitsSeven) {
  const std::string hex = Hex(RandomImage(62, 9));  // one data frame: ":END" is frame 4
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* fault;
  } cases[] = {
      {"port lost at the serial number", {"serial", "--model", "ZV2002", "--serial", "1234001"}, "hangup:2"},
      {"port lost at the console line", {"send", "*IDN?"}, "hangup:2"},
      {"refused at :END", {"upgrade", hex}, "error:4"},
      {"port lost at :END", {"upgrade", hex}, "hangup:4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sims.clear();
    SimProcess& sim = Sim({"--fault", c.fault});
    auto t = Tool(Join(c.args, {"--port", sim.portPath()}));
    EXPECT_EQ(t->Finish(), 7) << t->err;
    EXPECT_TRUE(StartsALine(VerbProcess::Lines(t->err), sim.portPath() + ": transfer failed (exit 7)")) << t->err;
  }
}

// A port named twice (by --port and again by --all, or by --port twice) is
// one unit: it is run once, and the run is a success.
TEST_F(CliE2E, APortNamedTwiceIsRunOnce) {
  const std::string hex = Hex(RandomImage(62 * 2, 4));
  Sim();
  const std::string port = sims[0]->portPath();
  for (const std::vector<std::string>& twice :
       {std::vector<std::string>{"--port", port, "--all"}, std::vector<std::string>{"--port", port, "--port", port}}) {
    SCOPED_TRACE(twice.back());
    auto t = Tool(Join({"upgrade", hex}, twice));
    EXPECT_EQ(t->Finish(), 0) << t->err;
    const Lines err = VerbProcess::Lines(t->err);
    EXPECT_EQ(std::count(err.begin(), err.end(), port + ": ok: 程序下载成功"), 1) << t->err;
  }
  const std::vector<std::string> commands = Commands(*sims[0]);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), ":CONNECT "), 2) << "one handshake a run";
}

// --all that finds no port is a port not opened (4), for every verb over
// ports, and nothing is done.
TEST_F(CliE2E, AllWithNoPortFoundExitsFour) {
  for (const char* pattern : {"/dev/ttyUSB", "/dev/ttyACM"})
    for (const auto& e : std::filesystem::directory_iterator("/dev"))
      if (e.path().string().rfind(pattern, 0) == 0) GTEST_SKIP() << "this machine has " << e.path();
  const std::string hex = Hex(RandomImage(62, 2));
  const std::vector<std::vector<std::string>> verbs = {
      {"upgrade", hex}, {"serial", "--model", "ZV2002", "--serial", "1234001"}, {"send", "*IDN?"}};
  for (const auto& verb : verbs) {
    SCOPED_TRACE(verb[0]);
    auto t = Tool(Join(verb, {"--all"}));
    EXPECT_EQ(t->Finish(), 4) << t->err;
    EXPECT_NE(t->err.find("no port found"), std::string::npos) << t->err;
  }
}

// The console takes a line of up to 30 bytes whole; a longer one is refused
// before any port opens.
TEST_F(CliE2E, SendTakesThirtyBytesAndRefusesThirtyOne) {
  struct Case {
    const char* line;
    int code;
  } cases[] = {
      {":SOURCE:CH1:VOLTAGE 1.00000000", 0},
      {":SOURCE:CH1:VOLTAGE 1.000000000", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    sims.clear();
    SimProcess& sim = Sim();
    auto t = Tool({"send", "--port", sim.portPath(), "--", c.line});
    EXPECT_EQ(t->Finish(), c.code) << t->err;
    EXPECT_EQ(Received(sim, c.line), c.code == 0) << t->err;
    if (c.code != 0) {
      EXPECT_FALSE(Received(sim, ":CONNECT"));
    }
  }
}

// A run stopped by a signal gives the prompt back at once: it does not wait
// for a line server that takes the connection and never answers (its rows
// stay pending for a later run).
TEST_F(CliE2E, AnInterruptedRunDoesNotWaitForTheServer) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 8), 0);  // the kernel completes the handshakes; nobody answers
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len), 0);
  const std::string url = "postgresql://line@127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "/zvtool";

  SimProcess& sim = Sim({"--fault", "silent:2"});  // the handshake is answered, nothing after it
  auto t = Tool({"send", "--port", sim.portPath(), "--records", url, "*IDN?"});
  ASSERT_TRUE(t->WaitForErr(sim.portPath() + ": 串口打开成功")) << t->err;
  t->Signal(SIGTERM);  // not SIGINT, which a test run started in the background ignores
  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_EQ(t->Finish(std::chrono::seconds(20)), 8) << t->err;
  // The wait for the rows would be 3 s, counted from the end of the run,
  // which comes after the signal: anything shorter did not wait.
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(2900)) << t->err;
  ::close(listener);
}

// The exit code and standard error of zvtool run with its standard output
// on /dev/full, which takes nothing (ENOSPC) as a full disk does, or on a
// pipe whose reader is gone (EPIPE).
struct FullRun {
  std::optional<int> rc;
  std::string err;
};
enum class BrokenOutput { FullDisk, ClosedPipe };
FullRun RunWithBrokenOutput(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                            BrokenOutput kind) {
  int out = -1;
  if (kind == BrokenOutput::FullDisk) {
    out = open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else {
    int p[2];
    if (pipe2(p, O_CLOEXEC) == 0) {
      close(p[0]);
      out = p[1];
    }
  }
  int err[2];
  if (out < 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  std::vector<std::string> argv = {ZV_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    dup2(err[1], 2);
    dup2(open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  close(out);
  close(err[1]);
  FullRun r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pollfd p{err[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) {
      if (std::chrono::steady_clock::now() > deadline) break;
      continue;
    }
    char buf[512];
    const ssize_t n = read(err[0], buf, sizeof buf);
    if (n <= 0) break;
    r.err.append(buf, std::size_t(n));
  }
  close(err[0]);
  if (const std::optional<int> st = Reap(pid, deadline)) r.rc = ExitCode(*st);
  if (pid > 0) KillAndReap(pid);
  return r;
}

// Output that cannot be written (a full disk, a closed pipe) is a failure
// in every verb, as a closed pipe already is for the transfers: exit 8, and
// the reason on standard error. A short export that exits 0 would be taken
// for the whole record.
TEST_F(CliE2E, OutputThatCannotBeWrittenExitsEightWithItsReason) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  SimProcess& sim = Sim();
  auto rows = Tool({"send", "--port", sim.portPath(), ":MEASure:ALL?", "CH1"});  // rows to export
  ASSERT_EQ(rows->Finish(), 0) << rows->err;
  const std::vector<std::vector<std::string>> runs = {
      {"--help"},
      {"--version"},
      {"ports"},
      {"ports", "--json"},
      {"records", "--local"},
      {"records", "--local", "--json"},
      {"records", "--local", "--csv"},
      {"send", "--port", sim.portPath(), ":MEASure:ALL?", "CH1"},
      {"send", "--port", sim.portPath(), "--json", ":MEASure:ALL?", "CH1"},
  };
  for (BrokenOutput kind : {BrokenOutput::FullDisk, BrokenOutput::ClosedPipe}) {
    const char* reason = kind == BrokenOutput::FullDisk ? "No space left on device" : "Broken pipe";
    for (const auto& args : runs) {
      SCOPED_TRACE(std::string(reason) + ": " + args[0] + (args.size() > 1 ? " " + args.back() : ""));
      const FullRun r = RunWithBrokenOutput(args, env, kind);
      EXPECT_EQ(r.rc, 8) << r.err;
      EXPECT_NE(r.err.find("cannot be written"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    }
  }
}

// A trace that can no longer be written mid-run is said once and is the
// run's exit 1, unless a port did worse; the ports' work goes on.
TEST_F(CliE2E, ATraceThatCannotBeWrittenIsSaidOnceAndExitsOne) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  SimProcess& sim = Sim();
  struct Case {
    std::vector<std::string> ports;
    int code;
  };
  const Case cases[] = {
      {{"--port", sim.portPath()}, 1},
      {{"--port", sim.portPath(), "--port", dir + "/no-such-port"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto t = Tool(Join(Join({"send", "--trace", "/dev/full"}, c.ports), {":MEASure:ALL?", "CH1"}));
    EXPECT_EQ(t->Finish(), c.code) << t->err;
    EXPECT_TRUE(StartsALine(VerbProcess::Lines(t->err), sim.portPath() + ": ok: RCH1:")) << t->err;
    const std::string said = "zvtool: the trace file /dev/full cannot be written (No space left on device)";
    const auto first = t->err.find(said);
    EXPECT_NE(first, std::string::npos) << t->err;
    EXPECT_EQ(t->err.find(said, first + 1), std::string::npos) << "once: " << t->err;
  }
}

// An instrument's reply that holds a title change and a screen clear is
// shown, on standard output and standard error alike and not on a terminal
// either, with its control characters made visible (as --json escapes
// them): the instrument cannot drive the operator's terminal.
TEST_F(CliE2E, AnInstrumentsReplyCannotDriveTheTerminal) {
  zv::test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  std::atomic<bool> done{false};
  // A peer of its own: the handshake and the release answered as the
  // instrument does, the console line with escape sequences.
  std::thread peer([&] {
    std::string got;
    while (!done) {
      pollfd p{pty.master(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(pty.master(), buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, std::size_t(n));
      for (const char* seen : {":CONNECT", "*IDN?", ":SYSTEM:LOCAL"}) {
        const auto at = got.find(seen);
        if (at == std::string::npos) continue;
        got.erase(0, at + std::strlen(seen));
        const std::string reply =
            std::string(seen) == "*IDN?" ? "R\x1b]0;pwned\x07\x1b[2Jcleared\n" : "Rexecu success\n";
        if (::write(pty.master(), reply.data(), reply.size()) < 0) break;
      }
    }
  });
  auto t = Tool({"send", "--port", pty.slavePath(), "*IDN?"});
  const auto rc = t->Finish();
  done = true;
  peer.join();
  ASSERT_EQ(rc, 0) << t->err;
  EXPECT_EQ(t->out, "R\\x1b]0;pwned\\x07\\x1b[2Jcleared\n");
  EXPECT_EQ(t->err.find('\x1b'), std::string::npos) << t->err;
  EXPECT_NE(t->err.find(pty.slavePath() + ": ok: R\\x1b]0;pwned\\x07\\x1b[2Jcleared\n"), std::string::npos) << t->err;
}

// A name from the command line is shown with its control characters made
// visible: a port named so cannot forge a result line a script reads.
TEST_F(CliE2E, APortsNameCannotForgeAResultLine) {
  auto t = Tool({"send", "--port", "bad\nname: ok: 程序下载成功", ":MEASure:ALL?", "CH1"});
  EXPECT_EQ(t->Finish(), 4) << t->err;
  const Lines err = VerbProcess::Lines(t->err);
  EXPECT_FALSE(StartsALine(err, "name: ok")) << t->err;
  EXPECT_TRUE(StartsALine(err, "/dev/bad\\nname: ok: 程序下载成功: port not opened (exit 4)")) << t->err;
}

// The line's server is a PostgreSQL server or a wrong command line, in
// every front end, before any port is touched; the reason never shows the
// password.
TEST_F(CliE2E, AServerSettingThatIsNoneIsAWrongCommandLine) {
  SimProcess& sim = Sim();
  const std::vector<std::vector<std::string>> runs = {
      {"send", "--port", sim.portPath(), "--records", "mysql://zv:Secret-1@db/line", ":MEASure:ALL?", "CH1"},
      {"upgrade", dir + "/none.hex", "--port", sim.portPath(), "--records", "file:///etc/passwd"},
      {"records", "--records", "file:///etc/passwd"},
      {"--script", "-", "--records", "file:///etc/passwd"},
      {"--records", "mysql://zv:Secret-1@db/line"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    auto t = Tool(args);
    EXPECT_EQ(t->Finish(), 2) << t->err;
    EXPECT_NE(t->err.find("is not a postgresql:// or postgres:// URL"), std::string::npos) << t->err;
    EXPECT_EQ(t->err.find("Secret-1"), std::string::npos) << t->err;
  }
  EXPECT_TRUE(Commands(sim).empty());

  // The settings file is read the same way.
  std::filesystem::create_directories(dir + "/config/zvtool");
  std::ofstream(dir + "/config/zvtool/zvtool.conf") << "records=mysql://zv:Secret-1@db/line\n";
  auto t = Tool({"send", "--port", sim.portPath(), ":MEASure:ALL?", "CH1"});
  EXPECT_EQ(t->Finish(), 2) << t->err;
  EXPECT_NE(t->err.find("zvtool.conf: 'mysql://zv:***@db/line' is not a postgresql://"), std::string::npos) << t->err;
  EXPECT_TRUE(Commands(sim).empty());
}

// A server out of reach costs a run no wait at its end: its rows are said
// to wait on the station at once. A password typed in --records is taken,
// and warned about once (other users see it in the process list).
TEST_F(CliE2E, AServerOutOfReachCostsNoWaitAndATypedPasswordIsWarnedAbout) {
  SimProcess& sim = Sim();
  const auto start = std::chrono::steady_clock::now();
  auto t = Tool({"send", "--port", sim.portPath(), "--records",
                 "postgresql://zv:Secret-1@%2F" + dir.substr(1) + "%2Fno-server/zvtool", ":MEASure:ALL?", "CH1"});
  ASSERT_EQ(t->Finish(), 0) << t->err;
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(2500)) << "the 3 s wait was waited";
  const Lines err = VerbProcess::Lines(t->err);
  EXPECT_TRUE(StartsALine(err, "生产记录：")) << t->err;
  const std::string warning = "zvtool: warning: the password in --records is visible to other users";
  const auto first = t->err.find(warning);
  EXPECT_NE(first, std::string::npos) << t->err;
  EXPECT_EQ(t->err.find(warning, first + 1), std::string::npos) << t->err;
  EXPECT_EQ(t->err.find("Secret-1"), std::string::npos) << t->err;
}

}  // namespace
}  // namespace zvtest
