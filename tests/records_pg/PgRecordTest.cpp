// The line's record on a real PostgreSQL server. scripts/test starts a
// throw-away server and names it in ZV_TEST_PG_URL (its maintenance
// database) and ZV_TEST_PG_CTL (a command taking "stop" or "start").
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "cli/CommandLine.h"
#include "cli/Records.h"
#include "records/PgStore.h"
#include "records/Record.h"
#include "records/RecordStore.h"
#include "records/SqliteStore.h"
#include "support/RecordsFixture.h"
#include "support/SimProcess.h"
#include "support/ToolProcess.h"
#include "support/VerbProcess.h"

namespace zvtest {
namespace {

using namespace zv::records;
using namespace std::chrono_literals;

// A bound for waits on the server; never a timing claim.
constexpr auto kBound = 60s;

// A database of its own for each test, dropped afterwards.
class PgRecord : public testing::Test {
 protected:
  void SetUp() override {
    const char* url = std::getenv("ZV_TEST_PG_URL");
    if (!url || !*url) GTEST_SKIP() << "ZV_TEST_PG_URL is not set (scripts/test starts a server and sets it)";
    admin_ = url;
    auto slash = admin_.rfind("/postgres");
    ASSERT_NE(slash, std::string::npos) << "ZV_TEST_PG_URL names the postgres database";
    static std::atomic<int> n{0};
    name_ = "zvt_" + std::to_string(getpid()) + "_" + std::to_string(n++);
    url_ = admin_;
    url_.replace(slash, 9, "/" + name_);
    ASSERT_TRUE(Admin("CREATE DATABASE " + name_));
  }
  void TearDown() override {
    if (!name_.empty()) Admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }

  bool Admin(const std::string& sql) { return Run(admin_, sql).has_value(); }
  // The first column of every row, or nothing on failure.
  std::optional<std::vector<std::string>> Run(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    std::optional<std::vector<std::string>> out;
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult* r = PQexec(c, sql.c_str());
      if (PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK) {
        out.emplace();
        for (int i = 0; i < PQntuples(r); ++i) out->push_back(PQgetvalue(r, i, 0));
      } else {
        ADD_FAILURE() << sql << ": " << PQerrorMessage(c);
      }
      PQclear(r);
    } else {
      ADD_FAILURE() << PQerrorMessage(c);
    }
    PQfinish(c);
    return out;
  }
  std::vector<std::string> Server(const std::string& sql) {
    return Run(url_, sql).value_or(std::vector<std::string>{});
  }

  std::string admin_, name_, url_;
};

TEST_F(PgRecord, SchemaIsCreatedOnAnEmptyDatabaseOnce) {
  EXPECT_THAT(Server("SELECT tablename FROM pg_tables WHERE schemaname = 'public'"), testing::IsEmpty());
  for (int round = 0; round < 2; ++round) {  // the second finds it there
    std::string error;
    auto pg = PgStore::Connect(url_, 5, &error);
    ASSERT_TRUE(pg) << error;
    ASSERT_TRUE(pg->EnsureSchema(&error)) << error;
  }
  EXPECT_THAT(Server("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1"),
              testing::ElementsAre("zvtool_measurements", "zvtool_records", "zvtool_runs", "zvtool_schema",
                                   "zvtool_serial_blocks", "zvtool_series", "zvtool_tests"));
  EXPECT_THAT(Server("SELECT version FROM zvtool_schema ORDER BY 1"), testing::ElementsAre("1", "2", "3"));

  // A newer tool's schema is left alone, and said so.
  Server("INSERT INTO zvtool_schema (version) VALUES (4)");
  std::string error;
  auto pg = PgStore::Connect(url_, 5, &error);
  ASSERT_TRUE(pg) << error;
  EXPECT_FALSE(pg->EnsureSchema(&error));
  EXPECT_THAT(error, testing::HasSubstr("schema 4"));
}

TEST_F(PgRecord, RowsArriveWholeAndRedeliveryNeverDuplicates) {
  ScratchDir dir;
  RecordStore::Options o;
  o.databasePath = dir / "records.sqlite";
  o.serverUrl = url_;
  o.retryInterval = 20ms;
  std::string error;
  auto rec = RecordStore::Open(o, &error);
  ASSERT_TRUE(rec) << error;
  std::vector<RowData> sent;
  for (int n = 0; n < 3; ++n) {
    sent.push_back(
        FullRow(n == 1 ? Operation::Picture : Operation::Firmware, n == 2 ? Outcome::Cancelled : Outcome::Success, n));
    ASSERT_TRUE(rec->Add(sent.back(), &error)) << error;
  }
  sent.push_back(FullRow(Operation::Picture, Outcome::Success, 3));
  sent.back().fileSize.reset();  // a NULL column travels too
  ASSERT_TRUE(rec->Add(sent.back(), &error));
  ASSERT_TRUE(rec->WaitDelivered(kBound));
  EXPECT_EQ(rec->PendingCount(), 0);

  auto pg = PgStore::Connect(url_, 5, &error);
  ASSERT_TRUE(pg) << error;
  auto rows = pg->Query({}, &error);
  ASSERT_EQ(rows.size(), 4u) << error;
  EXPECT_EQ(rows[3].id, sent[3].id);
  EXPECT_EQ(rows[3].fileSize, std::nullopt);
  const RowData& a = rows[2];
  const RowData& b = sent[2];
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.startedMs, b.startedMs);
  EXPECT_EQ(a.endedMs, b.endedMs);
  EXPECT_EQ(a.station, b.station);
  EXPECT_EQ(a.port, b.port);
  EXPECT_EQ(a.usbVendor + a.usbProduct + a.usbSerial, "1a867523A5069RR4");
  EXPECT_EQ(a.operation, Operation::Firmware);
  EXPECT_EQ(a.fileName, b.fileName);
  EXPECT_EQ(a.fileSize, 524288);
  EXPECT_EQ(a.fileSha256, b.fileSha256);
  EXPECT_EQ(a.framesSent, 2048);
  EXPECT_EQ(a.framesAcked, 1000);
  EXPECT_EQ(a.model, "ZV4001");
  EXPECT_EQ(a.serial, b.serial);
  EXPECT_EQ(a.outcome, Outcome::Cancelled);
  EXPECT_EQ(a.log, b.log);
  Filter f;
  f.serial = sent[0].serial;
  EXPECT_EQ(pg->Query(f, &error).size(), 1u);

  // The same rows again, as after a crash between the server's commit and
  // the local mark: the server keeps one of each.
  std::vector<RowData> again(sent.begin(), sent.end());
  ASSERT_TRUE(pg->Insert(again, &error)) << error;
  EXPECT_THAT(Server("SELECT count(*) FROM zvtool_records"), testing::ElementsAre("4"));
}

// A test row carries its plan, verdict and measurements: on the station, on
// the server, and on the server once however often it is sent.
TEST_F(PgRecord, ATestRowArrivesWithItsMeasurementsOnce) {
  ScratchDir dir;
  RecordStore::Options o;
  o.databasePath = dir / "records.sqlite";
  o.serverUrl = url_;
  o.retryInterval = 20ms;
  std::string error;
  auto rec = RecordStore::Open(o, &error);
  ASSERT_TRUE(rec) << error;
  RowData t = FullRow(Operation::Test, Outcome::Failed, 7);
  t.test = TestFacts{"ZV4001 end of line",
                     "fail",
                     "CH1 at 12 V",
                     {{"CH1 at 12 V", "CH1", "V", 11.64, "V", 11.9, 12.1, false, 1767225600123},
                      {"CH1 at 12 V", "CH1", "I", 0.097, "A", 0.0, 1.05, true, 1767225600123}}};
  ASSERT_TRUE(rec->Add(t, &error)) << error;
  ASSERT_TRUE(rec->WaitDelivered(kBound));

  auto check = [](const std::vector<RowData>& rows) {
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].test);
    const TestFacts& f = *rows[0].test;
    EXPECT_EQ(f.plan, "ZV4001 end of line");
    EXPECT_EQ(f.verdict, "fail");
    EXPECT_EQ(f.failingStep, "CH1 at 12 V");
    ASSERT_EQ(f.measurements.size(), 2u);
    EXPECT_EQ(f.measurements[0].quantity, "V");
    EXPECT_DOUBLE_EQ(f.measurements[0].value, 11.64);
    EXPECT_DOUBLE_EQ(f.measurements[0].low, 11.9);
    EXPECT_DOUBLE_EQ(f.measurements[0].high, 12.1);
    EXPECT_FALSE(f.measurements[0].pass);
    EXPECT_EQ(f.measurements[0].timeMs, 1767225600123);
    EXPECT_EQ(f.measurements[1].unit, "A");
    EXPECT_TRUE(f.measurements[1].pass);
    EXPECT_EQ(rows[0].outcome, Outcome::Failed);
  };
  check(rec->Query({}, &error));
  auto pg = PgStore::Connect(url_, 5, &error);
  ASSERT_TRUE(pg) << error;
  check(pg->Query({}, &error));
  ASSERT_TRUE(pg->Insert({t}, &error)) << error;
  EXPECT_THAT(Server("SELECT count(*) FROM zvtool_measurements"), testing::ElementsAre("2"));
  EXPECT_THAT(Server("SELECT count(*) FROM zvtool_tests"), testing::ElementsAre("1"));
}

TEST_F(PgRecord, ServerStoppedMidRunRowsWaitThenArriveInOrder) {
  const char* ctl = std::getenv("ZV_TEST_PG_CTL");
  if (!ctl || !*ctl) GTEST_SKIP() << "ZV_TEST_PG_CTL is not set";
  ScratchDir dir;
  std::mutex m;
  std::vector<ServerEvent> events;
  RecordStore::Options o;
  o.databasePath = dir / "records.sqlite";
  o.serverUrl = url_;
  o.retryInterval = 20ms;
  o.connectTimeoutSeconds = 2;
  o.onServerEvent = [&](ServerEvent e, const std::string&) {
    std::lock_guard lock(m);
    events.push_back(e);
  };
  std::string error;
  auto rec = RecordStore::Open(o, &error);
  ASSERT_TRUE(rec) << error;
  std::vector<std::string> ids;
  auto add = [&](int n) {
    RowData r = FullRow(Operation::Firmware, Outcome::Success, n);
    ids.push_back(r.id);
    ASSERT_TRUE(rec->Add(r, &error)) << error;
  };
  add(0);
  add(1);
  ASSERT_TRUE(rec->WaitDelivered(kBound));

  ASSERT_EQ(std::system((std::string(ctl) + " stop").c_str()), 0);
  for (int n = 2; n < 7; ++n) add(n);  // each durable at once, though the server is gone
  EXPECT_FALSE(rec->WaitDelivered(300ms));
  EXPECT_EQ(rec->PendingCount(), 5);
  ASSERT_EQ(std::system((std::string(ctl) + " start").c_str()), 0);
  ASSERT_TRUE(rec->WaitDelivered(kBound));
  EXPECT_EQ(rec->PendingCount(), 0);

  {
    std::lock_guard lock(m);
    EXPECT_THAT(events, testing::ElementsAre(ServerEvent::Unreachable, ServerEvent::BacklogDelivered));
    ASSERT_FALSE(events.empty());
    EXPECT_STREQ(ServerEventText(events[0]), "生产记录服务器无法连接，记录暂存本机");
  }
  // Arrival order on the server is the order of the operations.
  EXPECT_EQ(Server("SELECT id::text FROM zvtool_records ORDER BY line_seq"), ids);
}

// A line database in another encoding than the program's, and a rule of the
// line's own that some row breaks: the text arrives as the characters it is,
// and a refused row stays on the station without holding up the others.
TEST_F(PgRecord, TextArrivesAsItsCharactersAndARefusedRowHoldsUpNoOther) {
  ASSERT_TRUE(Admin("DROP DATABASE " + name_));
  ASSERT_TRUE(Admin("CREATE DATABASE " + name_ + " ENCODING 'EUC_CN' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"));
  std::string error;
  {
    auto pg = PgStore::Connect(url_, 5, &error);
    ASSERT_TRUE(pg) << error;
    ASSERT_TRUE(pg->EnsureSchema(&error)) << error;
  }
  Server("ALTER TABLE zvtool_records ADD CONSTRAINT serial_given CHECK (serial <> '')");

  ScratchDir dir;
  std::mutex m;
  std::vector<std::pair<ServerEvent, std::string>> events;
  RecordStore::Options o;
  o.databasePath = dir / "records.sqlite";
  o.serverUrl = url_;
  o.retryInterval = 20ms;
  o.onServerEvent = [&](ServerEvent e, const std::string& detail) {
    std::lock_guard lock(m);
    events.emplace_back(e, detail);
  };
  auto rec = RecordStore::Open(o, &error);
  ASSERT_TRUE(rec) << error;
  std::vector<RowData> sent;
  for (int n = 0; n < 5; ++n) sent.push_back(FullRow(Operation::Firmware, Outcome::Success, n));
  sent[1].serial = "";  // the line's rule refuses it (integrity)
  // A name in GBK: kept as U+FFFD, which EUC_CN cannot hold (data).
  sent[3].fileName = "\xD6\xD0.hex";
  for (const RowData& r : sent) ASSERT_TRUE(rec->Add(r, &error)) << error;
  ASSERT_TRUE(rec->WaitDelivered(kBound));
  EXPECT_EQ(rec->PendingCount(), 0);
  auto local = rec->Query({}, &error);
  ASSERT_EQ(local.size(), 5u) << "the refused rows are kept on the station";
  EXPECT_EQ(local[3].id, sent[3].id);
  EXPECT_EQ(local[3].fileName, "\xEF\xBF\xBD\xEF\xBF\xBD.hex");
  {
    std::lock_guard lock(m);
    ASSERT_EQ(events.size(), 2u);  // once each, and the server never called unreachable
    EXPECT_EQ(events[0].first, ServerEvent::RowRefused);
    EXPECT_THAT(events[0].second, testing::HasSubstr(sent[1].id));
    EXPECT_THAT(events[0].second, testing::HasSubstr("serial_given"));
    EXPECT_EQ(events[1].first, ServerEvent::RowRefused);
    EXPECT_THAT(events[1].second, testing::HasSubstr(sent[3].id));
  }

  EXPECT_EQ(Server("SELECT id::text FROM zvtool_records ORDER BY line_seq"),
            (std::vector<std::string>{sent[0].id, sent[2].id, sent[4].id}));
  auto pg = PgStore::Connect(url_, 5, &error);
  ASSERT_TRUE(pg) << error;
  auto rows = pg->Query({}, &error);
  ASSERT_EQ(rows.size(), 3u) << error;
  for (const RowData& r : rows) EXPECT_THAT(r.log, testing::ElementsAre("串口连接成功", "固件下载完成"));
}

// A reply of the instrument in GBK, logged as it came, is no valid UTF-8,
// which the server refuses: the row arrives with those bytes as U+FFFD, as
// the station's own file keeps it.
TEST_F(PgRecord, AGbkReplyInALogLineArrivesAsValidText) {
  ScratchDir dir;
  std::mutex m;
  std::vector<std::string> refusals;
  RecordStore::Options o;
  o.databasePath = dir / "records.sqlite";
  o.serverUrl = url_;
  o.retryInterval = 20ms;
  o.onServerEvent = [&](ServerEvent e, const std::string& detail) {
    std::lock_guard lock(m);
    if (e == ServerEvent::RowRefused) refusals.push_back(detail);
  };
  std::string error;
  auto rec = RecordStore::Open(o, &error);
  ASSERT_TRUE(rec) << error;
  RowData sent = FullRow(Operation::Console, Outcome::Success, 0);
  sent.log = {"R\xD6\xD0\xCE\xC4"};  // "R中文" in GBK
  ASSERT_TRUE(rec->Add(sent, &error)) << error;
  ASSERT_TRUE(rec->WaitDelivered(kBound));
  const std::string repaired = "R\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";

  auto pg = PgStore::Connect(url_, 5, &error);
  ASSERT_TRUE(pg) << error;
  auto rows = pg->Query({}, &error);
  ASSERT_EQ(rows.size(), 1u) << error;
  EXPECT_EQ(rows[0].id, sent.id);
  EXPECT_THAT(rows[0].log, testing::ElementsAre(repaired));
  auto local = rec->Query({}, &error);
  ASSERT_EQ(local.size(), 1u) << error;
  EXPECT_THAT(local[0].log, testing::ElementsAre(repaired));
  std::lock_guard lock(m);
  EXPECT_THAT(refusals, testing::IsEmpty());
}

// The role whose password the throw-away server checks (scripts/with-postgres);
// every other role is let in without one.
class PgLogin : public PgRecord {
 protected:
  void SetUp() override {
    PgRecord::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Admin("DROP ROLE IF EXISTS zvlogin"));
    ASSERT_TRUE(Admin("CREATE ROLE zvlogin LOGIN PASSWORD 'Right-Pass-1'"));
    ASSERT_TRUE(Admin("ALTER DATABASE " + name_ + " OWNER TO zvlogin"));  // so it may create the tables
  }
  void TearDown() override {
    PgRecord::TearDown();
    if (!name_.empty()) Admin("DROP ROLE IF EXISTS zvlogin");
  }
  // The test's server as `userinfo` ("user:password"), database `db`.
  std::string Url(const std::string& userinfo, const std::string& db) const {
    const auto scheme = admin_.find("://") + 3;
    const auto at = admin_.find('@', scheme);
    return admin_.substr(0, scheme) + userinfo + admin_.substr(at, admin_.rfind('/') + 1 - at) + db;
  }
};

// The operator's line says what to look at: the settings (user, password,
// database) when the server answered and refused, the way to the server
// when nothing answered. Neither shows the password.
TEST_F(PgLogin, RefusedLoginIsToldApartFromNoServer) {
  constexpr const char* kRefused = "生产记录服务器拒绝登录（用户名、密码或数据库错误），记录暂存本机";
  constexpr const char* kNoServer = "生产记录服务器无法连接，记录暂存本机";
  struct Case {
    const char* what;
    std::string url;
    const char* line;  // nullptr: the row arrives, nothing is said
  };
  const Case cases[] = {
      {"wrong password", Url("zvlogin:Wrong-Pass-2", name_), kRefused},
      {"unknown database", Url("zvlogin:Right-Pass-1", name_ + "_none"), kRefused},
      {"unknown user", Url("zvnobody:Wrong-Pass-2", name_), kRefused},
      {"no password", Url("zvlogin", name_), kRefused},
      {"no server there", "postgresql://zvlogin:Wrong-Pass-2@%2Fnonexistent%2Fsocket/" + name_, kNoServer},
      {"all right", Url("zvlogin:Right-Pass-1", name_), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::mutex m;
    std::condition_variable told;
    std::vector<std::pair<ServerEvent, std::string>> events;
    RecordStore::Options o;
    o.databasePath = dir / "records.sqlite";
    o.serverUrl = c.url;
    o.retryInterval = 20ms;
    o.connectTimeoutSeconds = 2;
    o.onServerEvent = [&](ServerEvent e, const std::string& detail) {
      std::lock_guard lock(m);
      events.emplace_back(e, detail);
      told.notify_all();
    };
    std::string error;
    auto rec = RecordStore::Open(o, &error);
    ASSERT_TRUE(rec) << error;
    ASSERT_TRUE(rec->Add(FullRow(Operation::Firmware, Outcome::Success, 0), &error)) << error;
    if (!c.line) {
      EXPECT_TRUE(rec->WaitDelivered(kBound));
      std::lock_guard lock(m);
      EXPECT_THAT(events, testing::IsEmpty());
      continue;
    }
    std::unique_lock lock(m);
    ASSERT_TRUE(told.wait_for(lock, kBound, [&] { return !events.empty(); }));
    EXPECT_STREQ(ServerEventText(events[0].first), c.line) << events[0].second;
    EXPECT_THAT(events[0].second, testing::Not(testing::HasSubstr("Pass-")));
    EXPECT_EQ(rec->PendingCount(), 1);  // kept on the station for later
  }
}

// The password need not be in the setting (nor in the process list): libpq
// takes it from PGPASSWORD or from a password file (PGPASSFILE), and the
// tool leaves it the place to look.
TEST_F(PgLogin, ThePasswordComesFromTheEnvironmentOrAPasswordFile) {
  ScratchDir dir;
  const std::string passfile = dir / "pgpass";
  {
    std::FILE* f = std::fopen(passfile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("*:*:*:zvlogin:Right-Pass-1\n", f);
    std::fclose(f);
    ASSERT_EQ(::chmod(passfile.c_str(), 0600), 0);
  }
  struct Case {
    const char* variable;
    std::string value;
  };
  const Case cases[] = {{"PGPASSWORD", "Right-Pass-1"}, {"PGPASSFILE", passfile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    ::setenv(c.variable, c.value.c_str(), 1);
    std::string error;
    auto pg = PgStore::Connect(Url("zvlogin", name_), 5, &error);
    ::unsetenv(c.variable);
    ASSERT_TRUE(pg) << error;
    EXPECT_TRUE(pg->EnsureSchema(&error)) << error;
  }
  std::string error;
  PgStore::ConnectFailure why{};
  EXPECT_FALSE(PgStore::Connect(Url("zvlogin", name_), 5, &error, &why)) << "and without either, no login";
  EXPECT_EQ(why, PgStore::ConnectFailure::LoginRefused);
}

// The machine's settings name the server without its password, which is
// kept apart (/etc/zvtool/password, under a stand-in root here); the tool
// logs in with it, whatever characters it holds, and never says it. A
// user's own records= is ignored, and said so.
TEST_F(PgLogin, TheMachinesServerIsReachedWithThePasswordKeptForTheMachine) {
  constexpr const char* kPassword = "p@ss w/o'rd&x:%?";
  ASSERT_TRUE(Admin("ALTER ROLE zvlogin PASSWORD 'p@ss w/o''rd&x:%?'"));
  ScratchDir dir;
  SimProcess sim({"--port-dir", dir / "ports"});
  const std::string root = dir / "root";
  std::filesystem::create_directories(root + "/etc/zvtool");
  std::filesystem::create_directories(root + "/var/lib/zvtool");
  std::filesystem::create_directories(dir / "config/zvtool");
  std::ofstream(root + "/etc/zvtool/zvtool.conf") << "records=" << Url("zvlogin", name_) << "\nstation=L2-07\n";
  std::ofstream(root + "/etc/zvtool/password") << kPassword << "\n";
  ASSERT_EQ(::chmod((root + "/etc/zvtool/password").c_str(), 0640), 0);
  std::ofstream(dir / "config/zvtool/zvtool.conf") << "records=postgresql://me@%2Fnonexistent%2Fsocket/mine\n";
  std::map<std::string, std::string> env = {{"ZV_MACHINE_ROOT", root},
                                            {"XDG_DATA_HOME", dir / "data"},
                                            {"XDG_CONFIG_HOME", dir / "config"},
                                            {"ZV_PORT_DIR", dir / "ports"}};
  VerbProcess t({"send", "--port", sim.portPath(), ":MEASure:ALL?", "CH1"}, env);
  ASSERT_EQ(t.Finish(), 0) << t.err;
  EXPECT_THAT(t.err, testing::HasSubstr("records= in " + (dir / "config/zvtool/zvtool.conf") + " is ignored: " + root +
                                        "/etc/zvtool/zvtool.conf sets it for every user of this PC"));
  EXPECT_THAT(t.err + t.out, testing::Not(testing::HasSubstr("o'rd")));
  EXPECT_THAT(t.err + t.out, testing::Not(testing::HasSubstr("o%27rd")));
  // The row on the line's server under the machine's station name, kept in
  // the machine's record and not the user's.
  EXPECT_EQ(Server("SELECT DISTINCT station FROM zvtool_records"), std::vector<std::string>{"L2-07"});
  EXPECT_TRUE(std::filesystem::exists(root + "/var/lib/zvtool/records.sqlite"));
  EXPECT_FALSE(std::filesystem::exists(dir / "data/zvtool/records.sqlite"));
}

TEST_F(PgRecord, RowsLeftPendingByAnEarlierRunAreSentOnAtStart) {
  ScratchDir dir;
  RecordStore::Options o;
  o.databasePath = dir / "records.sqlite";
  o.serverUrl = "postgresql://nobody@%2Fnonexistent%2Fsocket/zv";  // no server there
  o.retryInterval = 20ms;
  std::string error;
  std::vector<std::string> ids;
  {
    auto rec = RecordStore::Open(o, &error);
    ASSERT_TRUE(rec) << error;
    for (int n = 0; n < 3; ++n) {
      RowData r = FullRow(Operation::Picture, Outcome::Success, n);
      ids.push_back(r.id);
      ASSERT_TRUE(rec->Add(r, &error));
    }
    EXPECT_EQ(rec->PendingCount(), 3);
  }
  // The next run finds the server: the rows go first, and every front end
  // hears it once, also one that begins to listen after they arrived.
  std::string openError;
  auto record = Record::Open({o.databasePath, "", url_, "station"}, &openError);
  ASSERT_TRUE(record && record->store()) << openError;
  ASSERT_TRUE(record->store()->WaitDelivered(kBound));
  EXPECT_EQ(Server("SELECT id::text FROM zvtool_records ORDER BY line_seq"), ids);
  std::vector<ServerEvent> heard;
  const int late = record->AddServerListener([&](ServerEvent e, const std::string&) { heard.push_back(e); });
  EXPECT_THAT(heard, testing::ElementsAre(ServerEvent::BacklogDelivered));
  EXPECT_STREQ(ServerEventText(heard.at(0)), "暂存的生产记录已全部上传");
  record->RemoveServerListener(late);

  // A run of its own rows only has no backlog to speak of.
  std::vector<ServerEvent> own;
  record->AddServerListener([&](ServerEvent e, const std::string&) { own.push_back(e); });
  Record::Handle h = record->Begin(Operation::Connect, "/dev/ttyUSB0");
  ASSERT_TRUE(record->End(h, Outcome::Success, &error)) << error;
  ASSERT_TRUE(record->store()->WaitDelivered(kBound));
  EXPECT_THAT(own, testing::IsEmpty());
}

// The real tool: a run whose server is out of reach leaves its rows on the
// station; the next run that reaches the server delivers them and says so
// once ("暂存的生产记录已全部上传"), as a verb on standard error and in
// scripted mode in the log.
TEST_F(PgRecord, EveryFrontEndSaysOnceThatTheRowsOfEarlierRunsArrived) {
  ScratchDir dir;
  SimProcess sim({"--port-dir", dir / "ports"});
  std::map<std::string, std::string> env = {
      {"XDG_DATA_HOME", dir / "data"}, {"XDG_CONFIG_HOME", dir / "config"}, {"ZV_PORT_DIR", dir / "ports"}};
  const std::string away = "postgresql://nobody@%2Fnonexistent%2Fsocket/zv";
  constexpr const char* kArrived = "暂存的生产记录已全部上传";
  auto count = [](const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (const std::string& l : VerbProcess::Lines(text)) n += l == line;
    return n;
  };
  auto leaveRows = [&] {
    VerbProcess t({"send", "--port", sim.portPath(), "--records", away, ":MEASure:ALL?", "CH1"}, env);
    ASSERT_EQ(t.Finish(), 0) << t.err;
    EXPECT_EQ(count(t.err, kArrived), 0u) << t.err;
  };

  leaveRows();
  {
    VerbProcess t({"send", "--port", sim.portPath(), "--records", url_, ":MEASure:ALL?", "CH1"}, env);
    ASSERT_EQ(t.Finish(), 0) << t.err;
    EXPECT_EQ(count(t.err, kArrived), 1u) << t.err;
  }
  leaveRows();
  {
    ToolProcess t({"--records", url_}, env);  // scripted mode, from standard input
    EXPECT_TRUE(t.WaitFor(kArrived)) << t.out << t.err;
    ASSERT_EQ(t.Finish(), 0) << t.err;
    EXPECT_EQ(count(t.out, kArrived), 1u) << t.out;
  }
  // Every row of the four runs is on the line's server.
  EXPECT_EQ(Server("SELECT count(DISTINCT id) >= 6 FROM zvtool_records"), std::vector<std::string>{"t"});
  auto store = SqliteStore::Open(dir / "data/zvtool/records.sqlite", nullptr);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->PendingCount(), 0);
}

// A server that takes the connection and then holds a statement up (here
// another client's lock on the table): the statement is given up within
// its time-out, or at once when the run ends, and cancelled at the server;
// the rows wait on the station, and the server sees no half-done work.
TEST_F(PgRecord, AStatementTheServerHoldsUpIsGivenUpAndCancelled) {
  std::string error;
  {
    auto pg = PgStore::Connect(url_, 5, &error);
    ASSERT_TRUE(pg) << error;
    ASSERT_TRUE(pg->EnsureSchema(&error)) << error;
  }
  PGconn* locker = PQconnectdb(url_.c_str());
  ASSERT_EQ(PQstatus(locker), CONNECTION_OK) << PQerrorMessage(locker);
  PQclear(PQexec(locker, "BEGIN"));
  PGresult* locked = PQexec(locker, "LOCK TABLE zvtool_records IN ACCESS EXCLUSIVE MODE");
  ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQerrorMessage(locker);
  PQclear(locked);
  // Our backends other than the locker's: a cancelled statement's ends.
  auto waiting = [&] {
    return Server(
               "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'zvtool' AND wait_event_type = "
               "'Lock'")
        .at(0);
  };
  struct Case {
    const char* what;
    std::chrono::milliseconds statementTimeout;
    bool closeAtOnce;  // the run ends while the statement waits
  };
  const Case cases[] = {
      {"the statement's time-out", 300ms, false},
      {"the end of the run", std::chrono::milliseconds(kBound) * 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::mutex m;
    std::condition_variable told;
    std::vector<std::pair<ServerEvent, std::string>> events;
    RecordStore::Options o;
    o.databasePath = dir / "records.sqlite";
    o.serverUrl = url_;
    o.retryInterval = std::chrono::milliseconds(kBound);
    o.statementTimeout = c.statementTimeout;
    o.closeGrace = 0ms;
    o.onServerEvent = [&](ServerEvent e, const std::string& detail) {
      std::lock_guard lock(m);
      events.emplace_back(e, detail);
      told.notify_all();
    };
    auto rec = RecordStore::Open(o, &error);
    ASSERT_TRUE(rec) << error;
    ASSERT_TRUE(rec->Add(FullRow(Operation::Firmware, Outcome::Success, 0), &error)) << error;
    if (c.closeAtOnce) {
      // Until the insert waits for the lock.
      const auto deadline = std::chrono::steady_clock::now() + kBound;
      while (waiting() != "1" && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
      ASSERT_EQ(waiting(), "1");
      const auto start = std::chrono::steady_clock::now();
      rec.reset();
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kBound) / 4);
      std::lock_guard lock(m);
      EXPECT_THAT(events, testing::IsEmpty()) << "a closing says nothing of the server";
    } else {
      std::unique_lock lock(m);
      ASSERT_TRUE(told.wait_for(lock, kBound, [&] { return !events.empty(); }));
      EXPECT_EQ(events[0].first, ServerEvent::Unreachable);
      // The server itself gave the statement up.
      EXPECT_THAT(events[0].second, testing::HasSubstr("statement timeout"));
      lock.unlock();
      EXPECT_TRUE(rec->WaitSettled(kBound)) << "nothing to wait for until the next try";
      EXPECT_FALSE(rec->WaitDelivered(0ms));
      EXPECT_EQ(rec->PendingCount(), 1);
      rec.reset();
    }
    // The statement is gone from the server, though the lock still holds.
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (waiting() != "0" && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(waiting(), "0");
    auto store = SqliteStore::Open(o.databasePath, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->PendingCount(), 1);
  }
  PQclear(PQexec(locker, "ROLLBACK"));
  PQfinish(locker);
  EXPECT_THAT(Server("SELECT count(*) FROM zvtool_records"), testing::ElementsAre("0"));
}

// A verb ends right after its row: the row reaches a server that takes it
// before the tool is gone, not with the next run.
TEST_F(PgRecord, ClosingDeliversTheRowsStillOwed) {
  ScratchDir dir;
  RecordStore::Options o;
  o.databasePath = dir / "records.sqlite";
  o.serverUrl = url_;
  o.closeGrace = kBound;
  std::string error;
  std::vector<RowData> sent;
  {
    auto rec = RecordStore::Open(o, &error);
    ASSERT_TRUE(rec) << error;
    for (int n = 0; n < 3; ++n) {
      sent.push_back(FullRow(Operation::Firmware, Outcome::Success, n));
      ASSERT_TRUE(rec->Add(sent.back(), &error)) << error;
    }
  }
  std::vector<std::string> ids;
  for (const RowData& r : sent) ids.push_back(r.id);
  EXPECT_EQ(Server("SELECT id::text FROM zvtool_records ORDER BY line_seq"), ids);
}

// `zvtool records` reads the line's server; rows of this station that have
// not reached it yet are missing there, and the reader is told how many.
TEST_F(PgRecord, ReadingTheServerTellsOfThisStationsUndeliveredRows) {
  ScratchDir dir;
  zv::cli::Parsed p = zv::cli::ParseCommandLine({"records"});
  ASSERT_EQ(p.kind, zv::cli::Parsed::Kind::Run) << p.error;
  auto read = [&](const std::string& db) {
    std::ostringstream out, err;
    EXPECT_EQ(zv::cli::PrintRecords(p.invocation, {db, url_}, out, err), 0) << err.str();
    return err.str();
  };
  RecordStore::Options o;
  o.databasePath = dir / "records.sqlite";
  o.serverUrl = url_;
  o.closeGrace = kBound;
  std::string error;
  {
    auto rec = RecordStore::Open(o, &error);
    ASSERT_TRUE(rec) << error;
    ASSERT_TRUE(rec->Add(FullRow(Operation::Firmware, Outcome::Success, 1), &error)) << error;
  }
  EXPECT_EQ(read(o.databasePath), "");  // delivered rows are on the server's list
  const std::string none = dir / "none.sqlite";
  EXPECT_EQ(read(none), "");  // no record file here: nothing said, and none made
  EXPECT_FALSE(std::filesystem::exists(none));

  auto store = SqliteStore::Open(o.databasePath, &error);
  ASSERT_TRUE(store) << error;
  for (int n = 2; n <= 3; ++n)
    ASSERT_TRUE(store->Add(FullRow(Operation::Firmware, Outcome::Refused, n), true, &error)) << error;
  EXPECT_THAT(read(o.databasePath), testing::HasSubstr("2 rows of this station not yet delivered"));
}

// A batch the server refuses at its COMMIT (here a deferred check of the
// line's database) is not kept there: its rows stay pending on the station
// and arrive once the server takes them.
TEST_F(PgRecord, RowsWhoseCommitFailedStayPendingUntilTheServerTakesThem) {
  {
    std::string error;
    auto pg = PgStore::Connect(url_, 5, &error);
    ASSERT_TRUE(pg) << error;
    ASSERT_TRUE(pg->EnsureSchema(&error)) << error;
  }
  Server(
      "CREATE FUNCTION zvt_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'held'; END $$;"
      "CREATE CONSTRAINT TRIGGER zvt_at_commit AFTER INSERT ON zvtool_records DEFERRABLE INITIALLY DEFERRED "
      "FOR EACH ROW EXECUTE FUNCTION zvt_refuse()");
  ScratchDir dir;
  std::mutex mu;
  std::condition_variable cv;
  int failures = 0;
  RecordStore::Options o;
  o.databasePath = dir / "records.sqlite";
  o.serverUrl = url_;
  o.retryInterval = 20ms;
  o.onServerEvent = [&](ServerEvent e, const std::string&) {
    std::lock_guard lock(mu);
    if (e != ServerEvent::BacklogDelivered) ++failures;
    cv.notify_all();
  };
  std::string error;
  auto rec = RecordStore::Open(o, &error);
  ASSERT_TRUE(rec) << error;
  const RowData row = FullRow(Operation::Firmware, Outcome::Success, 1);
  ASSERT_TRUE(rec->Add(row, &error)) << error;
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, kBound, [&] { return failures > 0; }));
  }
  EXPECT_EQ(rec->PendingCount(), 1);
  EXPECT_THAT(Server("SELECT id::text FROM zvtool_records"), testing::IsEmpty());

  Server("DROP TRIGGER zvt_at_commit ON zvtool_records");
  ASSERT_TRUE(rec->WaitDelivered(kBound));
  EXPECT_EQ(rec->PendingCount(), 0);
  EXPECT_THAT(Server("SELECT id::text FROM zvtool_records"), testing::ElementsAre(row.id));
}

}  // namespace
}  // namespace zvtest
