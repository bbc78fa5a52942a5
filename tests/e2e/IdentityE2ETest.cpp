// A unit's identity end to end: the real zvtool against real zvsim
// instances, with the record in the test's own folder. One number, one
// unit; no unit without its record; every row of a run answers to the
// unit's number.
#include <gmock/gmock.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "records/SqliteStore.h"
#include "support/E2EFixture.h"
#include "support/Json.h"
#include "support/TestFiles.h"
#include "support/VerbProcess.h"

namespace zvtest {
namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> Commands(const SimProcess& sim) {
  std::vector<std::string> out;
  if (!std::filesystem::exists(sim.statePath())) return out;
  Json s = sim.State();
  if (s.contains("commands")) s.at("commands").get_to(out);
  return out;
}

bool Received(const SimProcess& sim, const std::string& prefix) {
  const auto c = Commands(sim);
  return std::any_of(c.begin(), c.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// A command line through the shell (another user, a size limit, a mount
// namespace); its exit code, with standard output and error in *out.
int Shell(const std::string& command, std::string* out) {
  out->clear();
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) *out += buf;
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class IdentityE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvtool-identity-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    dir = tmpl;
    env = {{"ZV_PORT_DIR", dir + "/ports"}, {"XDG_DATA_HOME", dir + "/data"}, {"XDG_CONFIG_HOME", dir + "/config"}};
    std::filesystem::create_directories(dir + "/config/zvtool");
  }
  void TearDown() override {
    sims.clear();
    std::string ignored;
    Shell("chattr -R -i " + Quoted(dir), &ignored);
    std::filesystem::remove_all(dir);
  }
  SimProcess& Sim() {
    sims.push_back(std::make_unique<SimProcess>(std::vector<std::string>{"--port-dir", dir + "/ports"}));
    return *sims.back();
  }
  std::unique_ptr<VerbProcess> Tool(const std::vector<std::string>& args) {
    return std::make_unique<VerbProcess>(args, env);
  }
  static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  void Settings(const std::string& lines) { std::ofstream(dir + "/config/zvtool/zvtool.conf") << lines; }
  std::string Database() const { return dir + "/data/zvtool/records.sqlite"; }
  // The environment and the tool, as a shell command line.
  std::string ShellTool(const std::vector<std::string>& args) const {
    std::string c = "env";
    for (const auto& [k, v] : env) c += " " + k + "=" + Quoted(v);
    c += " " + Quoted(ZV_TOOL_PATH);
    for (const std::string& a : args) c += " " + Quoted(a);
    return c;
  }

  std::string dir;
  std::map<std::string, std::string> env;
  std::vector<std::unique_ptr<SimProcess>> sims;
};

// A number written with success to one unit is refused for the next, with
// a line that says where and when it was written, and nothing reaches that
// unit; --rework writes it all the same.
TEST_F(IdentityE2E, ANumberWrittenToOneUnitIsRefusedForAnotherUnlessReworked) {
  SimProcess& a = Sim();
  SimProcess& b = Sim();
  auto first = Tool({"serial", "--model", "ZV2002", "--serial", "1234567", "--port", a.portPath()});
  ASSERT_EQ(first->Finish(), 0) << first->err;

  auto again = Tool({"serial", "--model", "ZV2002", "--serial", "09311234567", "--port", b.portPath()});
  EXPECT_EQ(again->Finish(), 2) << again->err;
  EXPECT_FALSE(Received(b, "WRITEINFO")) << again->err;
  EXPECT_THAT(again->err, testing::HasSubstr("序列号09311234567已于"));
  EXPECT_THAT(again->err, testing::HasSubstr("（" + a.portPath() + "）写入，不能再写入另一台"));

  auto rework = Tool({"serial", "--model", "ZV2002", "--serial", "1234567", "--rework", "--port", b.portPath()});
  EXPECT_EQ(rework->Finish(), 0) << rework->err;
  EXPECT_EQ(b.State().at("serial"), "09311234567");
  EXPECT_THAT(rework->err, testing::HasSubstr("返修：重新写入该序列号"));
}

// Without the line's server the station's own record is asked, and the
// log says the line was not: a number written here before is still refused.
TEST_F(IdentityE2E, WithoutTheLineTheStationsOwnRecordIsAskedAndTheLogSaysSo) {
  SimProcess& a = Sim();
  SimProcess& b = Sim();
  const std::vector<std::string> server = {"--records", "postgresql:///zvtool?host=" + dir + "/no-server"};
  auto first = Tool(Join({"serial", "--model", "ZV2002", "--serial", "1234567", "--port", a.portPath()}, server));
  ASSERT_EQ(first->Finish(), 0) << first->err;
  EXPECT_THAT(first->err, testing::HasSubstr(a.portPath() + ": 生产记录服务器无法连接，序列号只查了本工位的记录"));
  auto again = Tool(Join({"serial", "--model", "ZV2002", "--serial", "1234567", "--port", b.portPath()}, server));
  EXPECT_EQ(again->Finish(), 2) << again->err;
  EXPECT_FALSE(Received(b, "WRITEINFO"));
}

// Characters that would break the frame never reach a port: exit 2 before
// the port is opened.
TEST_F(IdentityE2E, ASerialNumberWithAControlByteABlankOrBadUtf8ExitsTwoBeforeAnyPort) {
  SimProcess& sim = Sim();
  for (const std::string& serial : {std::string("12\n4567"),
                                    std::string("12\x05"
                                                "4567"),
                                    std::string("12 4567"),
                                    std::string("12\xff"
                                                "4567"),
                                    std::string("0931\x01"
                                                "234567")}) {
    SCOPED_TRACE(testing::PrintToString(serial));
    auto t = Tool({"serial", "--model", "ZV2002", "--serial", serial, "--port", sim.portPath()});
    EXPECT_EQ(t->Finish(), 2) << t->err;
    EXPECT_THAT(t->err, testing::HasSubstr("序列号格式错误，请重新检查序列号"));
  }
  EXPECT_THAT(Commands(sim), testing::IsEmpty());
}

// The record made unwritable in every way a station meets: the verbs that
// change units stop before their first port with exit 1 and SQLite's own
// reason; the console goes on, unrecorded.
TEST_F(IdentityE2E, AnUnwritableRecordStopsEveryTransferAndSerialWriteBeforeItsPort) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: chattr, another user, a mount namespace";
  SimProcess& sim = Sim();
  const std::string hex = dir + "/ZV40test.hex";
  WriteHexFile(hex, std::vector<std::uint8_t>(62 * 4, 0x5A));
  const std::string data = dir + "/data/zvtool";

  struct Way {
    const char* name;
    std::function<void()> setUp;
    std::function<std::string(const std::string&)> wrap;  // the command line, changed
    const char* reason;                                   // SQLite's words for it
    std::function<void()> tearDown;
  };
  sqlite3* holder = nullptr;
  const std::vector<Way> ways = {
      {"immutable file", [&] { ASSERT_EQ(std::system(("chattr +i " + Quoted(Database())).c_str()), 0); },
       [](const std::string& c) { return c; }, "readonly database",
       [&] { ASSERT_EQ(std::system(("chattr -i " + Quoted(Database())).c_str()), 0); }},
      {"folder of another user", [] {}, [](const std::string& c) { return "runuser -u nobody -- " + c; },
       "readonly database", [] {}},
      {"file size limit", [] {}, [](const std::string& c) { return "prlimit --fsize=4096 -- " + c; }, "disk", [] {}},
      {"read-only mount", [] {},
       [&](const std::string& c) {
         return "unshare -m sh -c " + Quoted("mount --bind -o ro " + Quoted(data) + " " + Quoted(data) + " && " + c);
       },
       "unable to open database file", [] {}},
      {"lock held by another program",
       [&] {
         ASSERT_EQ(sqlite3_open(Database().c_str(), &holder), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
         Settings("records_lock_wait_ms=200\n");
       },
       [](const std::string& c) { return c; }, "database is locked",
       [&] {
         sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
         sqlite3_close(holder);
         Settings("");
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // A record with a row in it, as a station has.
    std::filesystem::remove_all(dir + "/data");
    auto first = Tool({"send", "--port", sim.portPath(), ":CONFIG:MODE TRACK"});
    ASSERT_EQ(first->Finish(), 0) << first->err;
    const std::size_t before = Commands(sim).size();
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                          std::filesystem::perms::others_exec);
    way.setUp();
    for (const std::vector<std::string>& verb :
         {std::vector<std::string>{"upgrade", hex, "--port", sim.portPath()},
          std::vector<std::string>{"serial", "--model", "ZV2002", "--serial", "1234567", "--port", sim.portPath()}}) {
      SCOPED_TRACE(verb[0]);
      std::string out;
      EXPECT_EQ(Shell(way.wrap(ShellTool(verb)), &out), 1) << out;
      EXPECT_THAT(out, testing::HasSubstr("生产记录无法写入，不能升级、下载图片或写序列号："));
      EXPECT_THAT(out, testing::HasSubstr(way.reason));
    }
    way.tearDown();
    EXPECT_EQ(Commands(sim).size(), before) << "a frame reached the instrument";
  }
}

// Two accounts of the machine's group share its record and its series: the
// first one's files stay writable by the group, so the second writes rows
// and draws the next number, never the first one's.
TEST_F(IdentityE2E, TwoAccountsOfTheMachinesGroupShareOneRecordAndOneSeries) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: another user";
  const gid_t nogroup = 65534;  // nobody's group on Debian
  const std::string root = dir + "/root", shared = root + "/var/lib/zvtool";
  std::filesystem::create_directories(shared);
  ASSERT_EQ(::chown(shared.c_str(), 0, nogroup), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                        std::filesystem::perms::others_exec);
  env["ZV_MACHINE_ROOT"] = root;
  SimProcess& a = Sim();
  SimProcess& b = Sim();
  for (SimProcess* sim : {&a, &b}) ASSERT_EQ(::chmod(std::filesystem::canonical(sim->portPath()).c_str(), 0666), 0);
  const std::vector<std::string> draw = {"serial", "--model", "ZV2002", "--serial", "0941", "--port"};
  // root (umask 022, as a login's) starts the record, nobody goes on with it.
  std::string out;
  ASSERT_EQ(Shell("umask 022 && " + ShellTool(Join(draw, {a.portPath()})), &out), 0) << out;
  ASSERT_EQ(Shell("umask 022 && runuser -u nobody -- " + ShellTool(Join(draw, {b.portPath()})), &out), 0) << out;
  EXPECT_EQ(a.State().at("serial"), "09310941001");
  EXPECT_EQ(b.State().at("serial"), "09310941002");
  // The record, the daily log's folder and its file.
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(shared)) {
    struct stat st {};
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWGRP) << entry.path() << " " << std::oct << st.st_mode;
    EXPECT_EQ(st.st_gid, nogroup) << entry.path();
    ++seen;
  }
  EXPECT_GE(seen, 3u);
  EXPECT_FALSE(std::filesystem::exists(Database())) << "a record of the user's own";
}

// A row that waits on another program's lock says what it waits for.
TEST_F(IdentityE2E, AHeldLockIsWaitedForWithALineThatSaysSo) {
  SimProcess& sim = Sim();
  auto first = Tool({"send", "--port", sim.portPath(), ":CONFIG:MODE TRACK"});
  ASSERT_EQ(first->Finish(), 0) << first->err;
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(Database().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  Settings("records_lock_wait_ms=3000\n");
  auto t = Tool({"serial", "--model", "ZV2002", "--serial", "1234567", "--port", sim.portPath()});
  ASSERT_TRUE(t->WaitForErr("生产记录文件被其他程序占用，等待其释放（最多3秒）…")) << t->err;
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(t->Finish(), 0) << t->err;
  EXPECT_EQ(sim.State().at("serial"), "09311234567");
}

}  // namespace
}  // namespace zvtest

namespace zvtest {
namespace {

// The main window in scripted mode: one connection is one unit's run.
class RunE2E : public E2E {
 protected:
  void SetUp() override {
    StartSim({"--delay", "1"});
    hex = sim->dir() + "/ZV40_run.hex";
    bmp = sim->dir() + "/boot.bmp";
    WriteHexFile(hex, std::vector<std::uint8_t>(62 * 20, 0x3C));
    WriteBmp24(bmp, 400, 240);
  }
  std::vector<zv::records::RowData> Rows() {
    std::string error;
    auto store = zv::records::SqliteStore::Open(env.at("XDG_DATA_HOME") + "/zvtool/records.sqlite", &error);
    EXPECT_TRUE(store) << error;
    return store ? store->Query({}, &error) : std::vector<zv::records::RowData>{};
  }
  static std::string Serial(const std::string& middle, const std::string& unit) {
    return "click 1008\ntype 1012 " + middle + "\ntype 1014 " + unit + "\nclick 1015\n";
  }
  std::string Firmware() const { return "file " + hex + "\nclick 1106\nclick 1107\nwait idle\n"; }
  std::string Picture() const { return "file " + bmp + "\nclick 1018\nclick 1019\nwait idle\n"; }
  std::string hex, bmp;
};

// Unit A gets its number and is released; unit B on the same port is
// upgraded: none of B's rows is filed under A's number.
TEST_F(RunE2E, TheNextUnitOnAPortIsNotFiledUnderTheLastUnitsNumber) {
  auto t = Run(ConnectSteps() + Serial("5555", "100") + "click 1002\n" + ConnectSteps() + Firmware());
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u) << t->out << t->err;
  const std::string a = rows[0].run, b = rows[2].run;
  EXPECT_NE(a, "");
  EXPECT_NE(b, "");
  EXPECT_NE(a, b);
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(zv::records::Name(row.operation)));
    EXPECT_EQ(row.serial, row.run == a ? "09315555100" : "");
  }
  EXPECT_EQ(rows[3].operation, zv::records::Operation::Firmware);
  EXPECT_EQ(rows[3].run, b);
}

// The same number for the next unit on the port: the window's question goes
// unanswered (no) and nothing is written; a `rework yes` step writes it.
TEST_F(RunE2E, ARepeatedNumberIsWrittenOnlyWhenAReworkStepSaysSo) {
  const std::string write = Serial("1234", "567") + "click 1002\n";
  auto t = Run(ConnectSteps() + write + ConnectSteps() + write + ConnectSteps() + "rework yes\n" + write);
  const auto commands = SimCommands();
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                          [](const std::string& c) { return c.rfind("WRITEINFO", 0) == 0; }),
            2)
      << t->out << t->err;
  EXPECT_THAT(t->err, testing::HasSubstr("no `rework` step answered it"));
  EXPECT_THAT(t->out, testing::HasSubstr("返修：重新写入该序列号"));
}

// Connect, firmware, picture, serial number in one connection: the unit's
// history lists the four rows, each with the run and the unit's number,
// also those written before the number was.
TEST_F(RunE2E, AUnitsHistoryListsEveryRowOfItsRunUnderItsNumber) {
  auto t =
      Run(ConnectSteps() + Firmware() + Picture() + Serial("1234", "567") + "click 1002\n", {"--operator", "李四"});
  ToolProcess json({"records", "--serial", "09311234567", "--json"}, env, false);
  ASSERT_EQ(json.Finish(), 0) << json.err;
  std::vector<Json> rows;
  for (const std::string& line : VerbProcess::Lines(json.out)) rows.push_back(Json::parse(line));
  ASSERT_EQ(rows.size(), 4u) << json.out << t->err;
  const char* operations[] = {"connect", "firmware", "picture", "serial"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(operations[i]);
    EXPECT_EQ(rows[i].at("operation"), operations[i]);
    EXPECT_EQ(rows[i].at("run"), rows[0].at("run"));
    EXPECT_EQ(rows[i].at("serial"), "09311234567");
    EXPECT_EQ(rows[i].at("model"), "ZV2002");
    EXPECT_EQ(rows[i].at("operator"), "李四");
  }
  // The table says it run by run, with the run's outcome.
  ToolProcess table({"records", "--serial", "09311234567"}, env, false);
  ASSERT_EQ(table.Finish(), 0) << table.err;
  const Lines lines = VerbProcess::Lines(table.out);
  ASSERT_EQ(lines.size(), 5u) << table.out;
  EXPECT_THAT(lines[0], testing::StartsWith("run " + rows[0].at("run").get<std::string>()));
  EXPECT_THAT(lines[0], testing::EndsWith("李四  ZV2002  09311234567  success"));
}

}  // namespace
}  // namespace zvtest

namespace zvtest {
namespace {

class RecordStateE2E : public IdentityE2E {};

// The record becomes unwritable while a unit is flashed: the unit's row
// cannot be kept, so the port fails with exit 1 and the reason, never ok.
TEST_F(RecordStateE2E, ARowThatCannotBeKeptMidRunFailsThePort) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for chattr";
  SimProcess& sim = *sims.emplace_back(
      std::make_unique<SimProcess>(std::vector<std::string>{"--port-dir", dir + "/ports", "--delay", "5"}));
  const std::string hex = dir + "/ZV40test.hex";
  WriteHexFile(hex, std::vector<std::uint8_t>(62 * 200, 0x5A));
  auto t = Tool({"upgrade", hex, "--port", sim.portPath()});
  sim.WaitState([](const Json& s) { return s.contains("download") && s.at("download").value("frames", 0) >= 5; },
                std::chrono::seconds(30));
  std::string out;
  ASSERT_EQ(Shell("chattr +i " + Quoted(Database()) + " " + Quoted(Database() + "-wal"), &out), 0) << out;
  EXPECT_EQ(t->Finish(), 1) << t->err;
  EXPECT_THAT(t->err, testing::HasSubstr("生产记录无法保存："));
  EXPECT_THAT(t->err, testing::Not(testing::HasSubstr(": ok:")));
}

// records=off: a service bench keeps no record and looks no number up, and
// says both once.
TEST_F(RecordStateE2E, RecordsOffKeepsNothingAndLooksNoNumberUp) {
  SimProcess& sim = Sim();
  Settings("records=off\n");
  for (int round = 0; round < 2; ++round) {
    auto t = Tool({"serial", "--model", "ZV2002", "--serial", "1234567", "--port", sim.portPath()});
    EXPECT_EQ(t->Finish(), 0) << t->err;
    EXPECT_THAT(t->err, testing::HasSubstr("生产记录已关闭（records=off）：不作记录，序列号也不查是否已用"));
  }
  EXPECT_FALSE(std::filesystem::exists(Database()));
}

}  // namespace
}  // namespace zvtest
