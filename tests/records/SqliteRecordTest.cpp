// The station's record in a real SQLite file: every outcome kept whole,
// the filters of `zvtool records`, two writers at once and a writer killed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "records/RecordStore.h"
#include "records/SqliteStore.h"
#include "support/RecordsFixture.h"

namespace zvtest {
namespace {

using zv::records::Filter;
using zv::records::Operation;
using zv::records::Outcome;
using zv::records::RecordStore;
using zv::records::RowData;
using zv::records::SqliteStore;

std::unique_ptr<RecordStore> OpenLocal(const std::string& path) {
  RecordStore::Options o;
  o.databasePath = path;
  std::string error;
  auto r = RecordStore::Open(o, &error);
  EXPECT_TRUE(r) << error;
  return r;
}

// The first column of every row `sql` reads from the file at `path`.
std::vector<std::string> Column(const std::string& path, const char* sql) {
  std::vector<std::string> values;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(
      db, sql,
      [](void* v, int, char** cols, char**) {
        static_cast<std::vector<std::string>*>(v)->push_back(cols[0] ? cols[0] : "");
        return 0;
      },
      &values, nullptr);
  sqlite3_close(db);
  return values;
}

void ExpectSame(const RowData& a, const RowData& b) {
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.startedMs, b.startedMs);
  EXPECT_EQ(a.endedMs, b.endedMs);
  EXPECT_EQ(a.station, b.station);
  EXPECT_EQ(a.port, b.port);
  EXPECT_EQ(a.usbVendor, b.usbVendor);
  EXPECT_EQ(a.usbProduct, b.usbProduct);
  EXPECT_EQ(a.usbSerial, b.usbSerial);
  EXPECT_EQ(a.operation, b.operation);
  EXPECT_EQ(a.fileName, b.fileName);
  EXPECT_EQ(a.fileSize, b.fileSize);
  EXPECT_EQ(a.fileSha256, b.fileSha256);
  EXPECT_EQ(a.framesSent, b.framesSent);
  EXPECT_EQ(a.framesAcked, b.framesAcked);
  EXPECT_EQ(a.model, b.model);
  EXPECT_EQ(a.serial, b.serial);
  EXPECT_EQ(a.outcome, b.outcome);
  EXPECT_EQ(a.log, b.log);
}

TEST(SqliteRecord, EveryOutcomeIsKeptWholeAndCreatesItsFolder) {
  ScratchDir dir;
  auto rec = OpenLocal(dir / "data/zvtool/records.sqlite");  // folders made on first use
  struct Case {
    Operation op;
    Outcome outcome;
  };
  const Case cases[] = {{Operation::Firmware, Outcome::Success},  {Operation::Picture, Outcome::Refused},
                        {Operation::Connect, Outcome::NoReply},   {Operation::Firmware, Outcome::PortLost},
                        {Operation::Picture, Outcome::Cancelled}, {Operation::Firmware, Outcome::FileError},
                        {Operation::Serial, Outcome::Success},    {Operation::Mode, Outcome::Refused},
                        {Operation::Console, Outcome::NoReply}};
  std::vector<RowData> written;
  int n = 0;
  for (const Case& c : cases) {
    written.push_back(FullRow(c.op, c.outcome, n++));
    std::string error;
    ASSERT_TRUE(rec->Add(written.back(), &error)) << error;
  }
  // A file error before anything reached the instrument: no file digest, no frames.
  RowData bad = FullRow(Operation::Firmware, Outcome::FileError, n++);
  bad.fileSize.reset();
  bad.fileSha256.clear();
  bad.framesSent = bad.framesAcked = 0;
  bad.log = {};
  written.push_back(bad);
  ASSERT_TRUE(rec->Add(bad, nullptr));

  std::string error;
  auto rows = rec->Query({}, &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(rows.size(), written.size());
  for (std::size_t i = 0; i < rows.size(); ++i) ExpectSame(rows[i], written[i]);
  EXPECT_EQ(rec->PendingCount(), 0);  // no server: nothing is owed

  // The outcome names are what the file stores and other tools read.
  EXPECT_THAT(
      Column(dir / "data/zvtool/records.sqlite", "SELECT operation || '/' || outcome FROM records ORDER BY seq"),
      testing::ElementsAre("firmware/success", "picture/refused", "connect/no_reply", "firmware/port_lost",
                           "picture/cancelled", "firmware/file_error", "serial/success", "mode/refused",
                           "console/no_reply", "firmware/file_error"));
}

TEST(SqliteRecord, FiltersOfTheRecordsCommand) {
  ScratchDir dir;
  auto rec = OpenLocal(dir / "records.sqlite");
  // n: port /dev/ttyUSB(n%4), serial 0931-12345n, ended 1765800052345 + n*1000
  const Outcome outcomes[] = {Outcome::Success, Outcome::PortLost, Outcome::Success,
                              Outcome::NoReply, Outcome::Success,  Outcome::Success};
  for (int n = 0; n < 6; ++n) ASSERT_TRUE(rec->Add(FullRow(Operation::Firmware, outcomes[n], n), nullptr));

  auto serials = [&](Filter f) {
    std::vector<std::string> s;
    for (auto& r : rec->Query(f, nullptr)) s.push_back(r.serial);
    return s;
  };
  Filter f;
  f.serial = "0931-123453";
  EXPECT_THAT(serials(f), testing::ElementsAre("0931-123453"));
  f = {};
  f.port = "/dev/ttyUSB1";
  EXPECT_THAT(serials(f), testing::ElementsAre("0931-123451", "0931-123455"));
  f = {};
  f.failedOnly = true;
  EXPECT_THAT(serials(f), testing::ElementsAre("0931-123451", "0931-123453"));
  f = {};
  f.sinceMs = 1765800054345;  // the end of n = 2
  EXPECT_THAT(serials(f), testing::ElementsAre("0931-123452", "0931-123453", "0931-123454", "0931-123455"));
  f = {};
  f.limit = 2;  // the newest two, oldest first
  EXPECT_THAT(serials(f), testing::ElementsAre("0931-123454", "0931-123455"));
  f = {};
  f.serial = "12345";  // exact: no row
  EXPECT_THAT(serials(f), testing::IsEmpty());
  f.serialContains = true;
  f.limit = 3;
  EXPECT_THAT(serials(f), testing::ElementsAre("0931-123453", "0931-123454", "0931-123455"));
  f = {};
  f.port = "/dev/ttyUSB1";
  f.failedOnly = true;
  EXPECT_THAT(serials(f), testing::ElementsAre("0931-123451"));

  // In the order they ended, as the server gives them: a short operation
  // begun after the others and ended before them comes first.
  RowData quick = FullRow(Operation::Connect, Outcome::Success, 6);
  quick.endedMs = quick.startedMs + 10;
  ASSERT_TRUE(rec->Add(quick, nullptr));
  EXPECT_THAT(serials({}), testing::ElementsAre("0931-123456", "0931-123450", "0931-123451", "0931-123452",
                                                "0931-123453", "0931-123454", "0931-123455"));
}

// A row is in the file from its operation's start, reading "interrupted"
// until its end replaces it. One whose process died stays so, and is owed
// to the line's server as it stands; one whose process runs is left alone.
TEST(SqliteRecord, ABegunRowOfAProcessThatDiedStaysInterrupted) {
  ScratchDir dir;
  std::string error;
  auto store = SqliteStore::Open(dir / "records.sqlite", &error);
  ASSERT_TRUE(store) << error;
  RowData dead = FullRow(Operation::Firmware, Outcome::Interrupted, 1);
  RowData live = FullRow(Operation::Firmware, Outcome::Interrupted, 2);
  ASSERT_TRUE(store->Begin(dead, 4001, &error)) << error;
  ASSERT_TRUE(store->Begin(live, 4002, &error)) << error;
  EXPECT_EQ(store->PendingCount(), 0) << "nothing is owed while it runs";

  ASSERT_TRUE(store->AdoptAbandoned([](long pid) { return pid == 4002; }, true, &error)) << error;
  EXPECT_EQ(store->PendingCount(), 1);
  live.outcome = Outcome::Success;
  ASSERT_TRUE(store->Add(live, true, &error)) << error;
  auto rows = store->Query({}, &error);
  ASSERT_EQ(rows.size(), 2u) << error;
  std::map<std::string, Outcome> outcomes;
  for (const RowData& r : rows) outcomes[r.id] = r.outcome;
  EXPECT_EQ(outcomes[dead.id], Outcome::Interrupted);
  EXPECT_EQ(outcomes[live.id], Outcome::Success) << "the end replaces the row its start wrote";
  EXPECT_EQ(store->PendingCount(), 2);
}

TEST(SqliteRecord, FileOfANewerToolIsRefusedNotRewritten) {
  ScratchDir dir;
  { ASSERT_TRUE(OpenLocal(dir / "records.sqlite")); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "records.sqlite").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=7", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  std::string error;
  EXPECT_FALSE(SqliteStore::Open(dir / "records.sqlite", &error));
  EXPECT_THAT(error, testing::HasSubstr("schema 7"));
}

// A file of the tool before tests (schema 3) takes its test tables in place
// and keeps its rows; a test row then keeps its measurements.
TEST(SqliteRecord, AFileWithoutTestTablesMigratesInPlace) {
  ScratchDir dir;
  std::string error;
  {
    auto store = OpenLocal(dir / "records.sqlite");
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->Add(FullRow(Operation::Firmware, Outcome::Success, 1), &error)) << error;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "records.sqlite").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "DROP TABLE tests; DROP TABLE measurements; PRAGMA user_version=3", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);

  auto store = SqliteStore::Open(dir / "records.sqlite", &error);
  ASSERT_TRUE(store) << error;
  RowData t = FullRow(Operation::Test, Outcome::Failed, 2);
  t.test = zv::records::TestFacts{
      "plan", "fail", "CH1 at 12 V", {{"CH1 at 12 V", "CH1", "V", 11.64, "V", 11.9, 12.1, false, 5}}};
  ASSERT_TRUE(store->Add(t, false, &error)) << error;
  auto rows = store->Query({}, &error);
  ASSERT_EQ(rows.size(), 2u) << error;
  EXPECT_FALSE(rows[0].test);
  ASSERT_TRUE(rows[1].test);
  ASSERT_EQ(rows[1].test->measurements.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[1].test->measurements[0].high, 12.1);
}

TEST(SqliteRecord, WriteAheadLoggingIsOn) {
  ScratchDir dir;
  auto rec = OpenLocal(dir / "records.sqlite");
  ASSERT_TRUE(rec->Add(FullRow(Operation::Connect, Outcome::Success, 0), nullptr));
  EXPECT_THAT(Column(dir / "records.sqlite", "PRAGMA journal_mode"), testing::ElementsAre("wal"));
}

TEST(SqliteRecord, TwoProcessesWritingAtOnceLoseNoRow) {
  ScratchDir dir;
  const std::string db = dir / "records.sqlite";
  constexpr int kEach = 150;
  std::set<std::string> reported;
  {
    Child a({ZV_RECORDS_WRITER_PATH, db, std::to_string(kEach), "a"});
    Child b({ZV_RECORDS_WRITER_PATH, db, std::to_string(kEach), "b"});
    for (Child* c : {&a, &b}) {
      auto& lines = c->ReadLines(kEach, std::chrono::seconds(120));
      reported.insert(lines.begin(), lines.end());
      EXPECT_EQ(c->Wait(), 0);
    }
  }
  ASSERT_EQ(reported.size(), std::size_t(2 * kEach));
  auto rec = OpenLocal(db);
  std::set<std::string> stored;
  for (auto& r : rec->Query({}, nullptr)) stored.insert(r.id);
  EXPECT_EQ(stored, reported);
}

// Another writer (a second tool, a person in the sqlite3 shell) holds the
// write lock past SQLite's own wait, shortened here to nothing: the row is
// tried again until the lock is free, and committed, not lost.
TEST(SqliteRecord, ARowWaitsOutAWriterHoldingTheLockPastTheBusyWait) {
  ScratchDir dir;
  const std::string db = dir / "records.sqlite";
  std::string error;
  auto store = SqliteStore::Open(db, &error, std::chrono::milliseconds(0));
  ASSERT_TRUE(store) << error;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  const RowData row = FullRow(Operation::Serial, Outcome::Success, 0);
  std::atomic<bool> started{false};
  bool added = false;
  std::string addError;
  std::thread writer([&] {
    started = true;
    added = store->Add(row, false, &addError);
  });
  while (!started) std::this_thread::yield();
  // Long enough for the writer to meet the lock, well inside its retries.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  writer.join();
  sqlite3_close(other);

  EXPECT_TRUE(added) << addError;
  auto rows = store->Query({}, &error);
  ASSERT_EQ(rows.size(), 1u) << error;
  ExpectSame(rows[0], row);
}

TEST(SqliteRecord, AWriterKilledMidWayLosesAtMostTheRowInProgress) {
  ScratchDir dir;
  const std::string db = dir / "records.sqlite";
  std::vector<std::string> committed;
  {
    Child w({ZV_RECORDS_WRITER_PATH, db, "1000000", "k"});
    w.ReadLines(40, std::chrono::seconds(60));
    w.Kill();
    EXPECT_EQ(w.Wait(), 128 + SIGKILL);
    committed = w.ReadLines(SIZE_MAX, std::chrono::seconds(5));  // what it said before it died
  }
  ASSERT_GE(committed.size(), 40u);

  EXPECT_THAT(Column(db, "PRAGMA integrity_check"), testing::ElementsAre("ok"));

  auto rec = OpenLocal(db);
  auto rows = rec->Query({}, nullptr);
  std::set<std::string> stored;
  for (auto& r : rows) stored.insert(r.id);
  for (auto& id : committed) EXPECT_TRUE(stored.count(id)) << "row " << id << " was reported committed";
  // The only row it may hold beyond those: one committed just before the
  // kill whose id had not been printed yet.
  EXPECT_LE(rows.size(), committed.size() + 1);
}

// The row of an operation a killed tool left begun is owed to the line's
// server like any other: the next tool to open the record offers it as
// interrupted.
TEST(SqliteRecord, ARowAKilledToolLeftBegunIsOwedToTheServer) {
  ScratchDir dir;
  const std::string db = dir / "records.sqlite";
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  std::string error;
  {
    auto store = SqliteStore::Open(db, &error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Begin(FullRow(Operation::Firmware, Outcome::Interrupted, 1), dead, &error)) << error;
  }
  RecordStore::Options o;
  o.databasePath = db;
  o.serverUrl = "postgresql:///zvtool?host=" + (dir / "no-server");
  o.closeGrace = std::chrono::milliseconds(0);
  auto rec = RecordStore::Open(o, &error);
  ASSERT_TRUE(rec) << error;
  EXPECT_EQ(rec->PendingCount(), 1);
  const auto rows = rec->Query({}, &error);
  ASSERT_EQ(rows.size(), 1u) << error;
  EXPECT_EQ(rows[0].outcome, Outcome::Interrupted);
}

}  // namespace
}  // namespace zvtest
