// The line's series on a real PostgreSQL server: stations with records of
// their own (as two PCs have) draw their numbers from it in blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "records/PgStore.h"
#include "records/Record.h"
#include "records/RecordStore.h"
#include "support/PgDatabase.h"
#include "support/RecordsFixture.h"

namespace zvtest {
namespace {

using namespace zv::records;

// A database of its own for each test, dropped afterwards.
class SeriesPg : public PgDatabaseTest {
 protected:
  void SetUp() override { MakeDatabase("zvs"); }
  // A station: a record file of its own, the line's server, blocks of `block`.
  std::unique_ptr<RecordStore> Station(const ScratchDir& dir, const std::string& name, int block) {
    RecordStore::Options o;
    o.databasePath = dir / (name + ".sqlite");
    o.serverUrl = url_;
    o.serialBlock = block;
    o.connectTimeoutSeconds = 2;
    std::string error;
    auto rec = RecordStore::Open(o, &error);
    EXPECT_TRUE(rec) << error;
    return rec;
  }
  static std::string Number(int unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", unit);
    return std::string("09311234") + buf;
  }

  // The first column of every row of a query on the test's database.
  std::vector<std::string> Server(const std::string& sql) {
    PGconn* c = PQconnectdb(url_.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    std::vector<std::string> out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
      for (int i = 0; i < PQntuples(r); ++i) out.push_back(PQgetvalue(r, i, 0));
    } else if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      ADD_FAILURE() << sql << ": " << PQerrorMessage(c);
    }
    PQclear(r);
    PQfinish(c);
    return out;
  }
};

// Two stations drawing at the same time, several blocks each: every number
// once, and a number in the other's block is refused as taken.
TEST_F(SeriesPg, TwoStationsDrawingAtOnceNeverHoldTheSameNumber) {
  ScratchDir dir;
  auto a = Station(dir, "a", 3);
  auto b = Station(dir, "b", 3);
  ASSERT_TRUE(a && b);
  std::vector<int> got[2];
  std::string errors[2];
  {
    std::vector<std::thread> stations;
    RecordStore* recs[2] = {a.get(), b.get()};
    for (int s = 0; s < 2; ++s) {
      stations.emplace_back([&, s] {
        int next = 1;
        for (int i = 0; i < 8; ++i) {
          const SeriesDraw d = recs[s]->DrawUnit("09311234", next, s ? "pc-b" : "pc-a", "");
          if (d.status != SeriesDraw::Status::Ok) {
            errors[s] = "draw " + std::to_string(i) + ": " + d.error;
            return;
          }
          got[s].push_back(d.unit);
          next = d.unit + 1;
        }
      });
    }
    for (std::thread& t : stations) t.join();
  }
  ASSERT_EQ(errors[0], "");
  ASSERT_EQ(errors[1], "");
  std::set<int> all(got[0].begin(), got[0].end());
  all.insert(got[1].begin(), got[1].end());
  EXPECT_EQ(all.size(), 16u) << testing::PrintToString(got[0]) << " " << testing::PrintToString(got[1]);
  EXPECT_GE(*all.begin(), 1);
  EXPECT_LE(*all.rbegin(), 18);  // six blocks of three

  // Eight of b's nine are drawn; its ninth is b's, also for a station that
  // never saw it written.
  int spare = 0;
  for (int unit = 1; unit <= 18 && !spare; ++unit)
    if (!all.count(unit)) {
      const SerialLookUp look = a->LookUpSerial(Number(unit), "");
      if (look.holder && look.holder->station == "pc-b") spare = unit;
    }
  ASSERT_NE(spare, 0) << "no number of b's blocks was found held by b";
  const SerialLookUp theirs = a->LookUpSerial(Number(spare), "");
  ASSERT_TRUE(theirs.holder);
  EXPECT_TRUE(theirs.holder->block);
  EXPECT_TRUE(theirs.lineAsked);
  // Its own block is no one else's to it.
  EXPECT_FALSE(b->LookUpSerial(Number(spare), "").holder);
}

// Without its server a station goes on within the block it holds, and says
// so when the block is used up; the look-up says the line was not asked.
TEST_F(SeriesPg, WithoutItsServerAStationGoesOnInItsBlockAndStopsAtItsEnd) {
  const char* ctl = std::getenv("ZV_TEST_PG_CTL");
  if (!ctl || !*ctl) GTEST_SKIP() << "ZV_TEST_PG_CTL is not set";
  ScratchDir dir;
  auto station = Station(dir, "a", 5);
  ASSERT_TRUE(station);
  SeriesDraw first = station->DrawUnit("09311234", 1, "pc-a", "");
  ASSERT_EQ(first.status, SeriesDraw::Status::Ok) << first.error;
  EXPECT_EQ(first.unit, 1);
  EXPECT_TRUE(first.newBlock);

  ASSERT_EQ(std::system((std::string(ctl) + " stop").c_str()), 0);
  std::vector<int> offline;
  SeriesDraw d;
  for (int i = 0; i < 10; ++i) {
    d = station->DrawUnit("09311234", offline.empty() ? 2 : offline.back() + 1, "pc-a", "");
    if (d.status != SeriesDraw::Status::Ok) break;
    offline.push_back(d.unit);
  }
  const SerialLookUp look = station->LookUpSerial(Number(2), "");
  ASSERT_EQ(std::system((std::string(ctl) + " start").c_str()), 0);
  EXPECT_THAT(offline, testing::ElementsAre(2, 3, 4, 5));
  EXPECT_EQ(d.status, SeriesDraw::Status::BlockUsedUp);
  EXPECT_TRUE(look.lineUnreachable);
  EXPECT_FALSE(look.holder);

  // Back online, the next block follows.
  const SeriesDraw next = station->DrawUnit("09311234", 6, "pc-a", "");
  ASSERT_EQ(next.status, SeriesDraw::Status::Ok) << next.error;
  EXPECT_EQ(next.unit, 6);
}

// A line server set up by the tool before runs keeps its rows; a unit's run
// reaches it beside its rows, and another station's look-up finds the
// number there.
TEST_F(SeriesPg, AnOlderLineServerMigratesAndAnotherStationFindsANumberWrittenOnTheLine) {
  Server(R"sql(
CREATE TABLE zvtool_schema (version integer PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now());
CREATE TABLE zvtool_records (
  line_seq bigserial PRIMARY KEY, id uuid NOT NULL UNIQUE, started_at timestamptz NOT NULL,
  ended_at timestamptz NOT NULL, station text NOT NULL, port text NOT NULL, usb_vendor text NOT NULL,
  usb_product text NOT NULL, usb_serial text NOT NULL, operation text NOT NULL, file_name text NOT NULL,
  file_size bigint, file_sha256 text NOT NULL, frames_sent bigint NOT NULL, frames_acked bigint NOT NULL,
  model text NOT NULL, serial text NOT NULL, outcome text NOT NULL, log text NOT NULL,
  received_at timestamptz NOT NULL DEFAULT now());
INSERT INTO zvtool_schema (version) VALUES (1);
INSERT INTO zvtool_records (id, started_at, ended_at, station, port, usb_vendor, usb_product, usb_serial,
  operation, file_name, file_size, file_sha256, frames_sent, frames_acked, model, serial, outcome, log)
  VALUES ('01930000-0000-7000-8000-000000000009', now(), now(), 'old-pc', '/dev/ttyUSB0', '', '', '', 'serial',
          '', NULL, '', 0, 0, 'ZV4001', '09412412001', 'success', '');
)sql");
  ScratchDir dir;
  auto a = Station(dir, "a", 100);
  ASSERT_TRUE(a);
  Record ja(std::move(a), nullptr, "pc-a");
  const std::string run = ja.BeginRun("/dev/ttyUSB1");
  auto connect = ja.Begin(Operation::Connect, "/dev/ttyUSB1");
  std::string error;
  ASSERT_TRUE(ja.End(connect, Outcome::Success, &error)) << error;
  auto serial = ja.Begin(Operation::Serial, "/dev/ttyUSB1");
  ja.SetSerial(serial, "ZV2002", "09311234567", true);
  ja.NoteUnit("/dev/ttyUSB1", "ZV2002", "09311234567");
  ASSERT_TRUE(ja.End(serial, Outcome::Success, &error)) << error;
  ja.EndRun("/dev/ttyUSB1", Outcome::Success);
  ASSERT_TRUE(ja.store()->WaitDelivered(std::chrono::seconds(60)));

  EXPECT_THAT(Server("SELECT count(*) FROM zvtool_records"), testing::ElementsAre("3"));
  EXPECT_THAT(Server("SELECT serial FROM zvtool_runs"), testing::ElementsAre("09311234567"));
  auto pg = PgStore::Connect(url_, 5, &error);
  ASSERT_TRUE(pg) << error;
  Filter unit;
  unit.serial = "09311234567";
  const auto rows = pg->Query(unit, &error);
  ASSERT_EQ(rows.size(), 2u) << error;
  EXPECT_EQ(rows[0].operation, Operation::Connect);
  EXPECT_EQ(rows[0].serial, "09311234567");  // written before the number, answers to it through its run
  EXPECT_EQ(rows[0].run, run);

  auto b = Station(dir, "b", 100);
  ASSERT_TRUE(b);
  const SerialLookUp there = b->LookUpSerial("09311234567", "");
  EXPECT_TRUE(there.lineAsked);
  ASSERT_TRUE(there.holder);
  EXPECT_EQ(there.holder->station, "pc-a");
  EXPECT_EQ(there.holder->port, "/dev/ttyUSB1");
  const SerialLookUp older = b->LookUpSerial("09412412001", "");
  ASSERT_TRUE(older.holder) << "a number an older tool wrote is taken on the line";
  EXPECT_EQ(older.holder->station, "old-pc");
}

}  // namespace
}  // namespace zvtest
