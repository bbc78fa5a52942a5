// A unit's identity in the station's own record: files of older tools
// migrate in place, the series is the record's, and a number sent without
// an answer is held.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "records/Record.h"
#include "records/RecordStore.h"
#include "records/SqliteStore.h"
#include "support/RecordsFixture.h"

namespace zvtest {
namespace {

using namespace zv::records;

// A record as the tool before runs left it (schema 2), with two rows.
void WriteSchemaTwoFile(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const char* sql = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE records (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, started_ms INTEGER NOT NULL,
  ended_ms INTEGER NOT NULL, station TEXT NOT NULL, port TEXT NOT NULL, usb_vendor TEXT NOT NULL,
  usb_product TEXT NOT NULL, usb_serial TEXT NOT NULL, operation TEXT NOT NULL, file_name TEXT NOT NULL,
  file_size INTEGER, file_sha256 TEXT NOT NULL, frames_sent INTEGER NOT NULL, frames_acked INTEGER NOT NULL,
  model TEXT NOT NULL, serial TEXT NOT NULL, outcome TEXT NOT NULL, log TEXT NOT NULL,
  pending INTEGER NOT NULL DEFAULT 0, owner INTEGER NOT NULL DEFAULT 0);
CREATE INDEX records_serial ON records(serial);
CREATE INDEX records_ended ON records(ended_ms);
CREATE INDEX records_pending ON records(seq) WHERE pending = 1;
INSERT INTO records (id, started_ms, ended_ms, station, port, usb_vendor, usb_product, usb_serial, operation,
  file_name, file_size, file_sha256, frames_sent, frames_acked, model, serial, outcome, log) VALUES
  ('01930000-0000-7000-8000-000000000001', 1000, 2000, 'old-pc', '/dev/ttyUSB0', '', '', '', 'firmware',
   'ZV40.hex', 512, 'ab', 8, 8, 'ZV4001', '09412412001', 'success', 'line'),
  ('01930000-0000-7000-8000-000000000002', 3000, 4000, 'old-pc', '/dev/ttyUSB0', '', '', '', 'serial',
   '', NULL, '', 0, 0, 'ZV4001', '09412412001', 'success', '序列号焼写成功');
PRAGMA user_version=2;
)sql";
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(IdentityRecord, AnOlderFileMigratesInPlaceKeepingEveryRowAndItsWrittenNumbers) {
  ScratchDir dir;
  const std::string path = dir / "records.sqlite";
  WriteSchemaTwoFile(path);
  RecordStore::Options o;
  o.databasePath = path;
  std::string error;
  auto rec = RecordStore::Open(o, &error);
  ASSERT_TRUE(rec) << error;
  const auto rows = rec->Query({}, &error);
  ASSERT_EQ(rows.size(), 2u) << error;
  EXPECT_EQ(rows[0].fileName, "ZV40.hex");
  EXPECT_EQ(rows[1].serial, "09412412001");
  EXPECT_EQ(rows[0].run, "");
  EXPECT_FALSE(rows[0].serialHeld);
  EXPECT_TRUE(rows[1].serialHeld);
  EXPECT_NE(rec->RecordId(), "");
  // The number the older tool wrote is taken for every new unit.
  const SerialLookUp look = rec->LookUpSerial("09412412001", "some-run");
  ASSERT_TRUE(look.holder);
  EXPECT_EQ(look.holder->station, "old-pc");
  EXPECT_EQ(look.holder->whenMs, 4000);
  EXPECT_FALSE(look.holder->maybe);
  // And a second open finds the file at its version.
  rec.reset();
  EXPECT_TRUE(RecordStore::Open(o, &error)) << error;
}

// Every account that writes the same record shares its series: a start set
// back (another account's settings, a restored file) goes on after the last
// number handed out, never before it.
TEST(IdentityRecord, TheSeriesIsTheRecordsNotASettingsFiles) {
  ScratchDir dir;
  RecordStore::Options o;
  o.databasePath = dir / "records.sqlite";
  std::string error;
  auto first = RecordStore::Open(o, &error);
  auto second = RecordStore::Open(o, &error);
  ASSERT_TRUE(first && second) << error;
  std::vector<int> units;
  for (RecordStore* r : {first.get(), second.get(), first.get(), second.get()}) {
    const SeriesDraw d = r->DrawUnit("09412412", 1, "pc", "");
    ASSERT_EQ(d.status, SeriesDraw::Status::Ok) << d.error;
    units.push_back(d.unit);
  }
  EXPECT_THAT(units, testing::ElementsAre(1, 2, 3, 4));
  EXPECT_EQ(first->DrawUnit("09412412", 900, "pc", "").unit, 900);  // a start set forward is taken
  EXPECT_EQ(second->DrawUnit("09412412", 1, "pc", "").unit, 901);
  EXPECT_EQ(first->DrawUnit("09412999", 999, "pc", "").unit, 999);
  EXPECT_EQ(first->DrawUnit("09412999", 1, "pc", "").status, SeriesDraw::Status::UsedUp);
}

// A WRITEINFO that went unanswered keeps its number in its row, held: the
// unit may have it, so another run is refused it. Its own run may retry.
TEST(IdentityRecord, ANumberSentWithoutAnAnswerIsHeldForEveryOtherRun) {
  ScratchDir dir;
  RecordStore::Options o;
  o.databasePath = dir / "records.sqlite";
  std::string error;
  auto store = RecordStore::Open(o, &error);
  ASSERT_TRUE(store) << error;
  Record j(std::move(store), nullptr, "pc-7");
  const std::string run = j.BeginRun("/dev/ttyUSB3");
  auto h = j.Begin(Operation::Serial, "/dev/ttyUSB3");
  j.SetSerial(h, "ZV2002", "09311234567", true);
  ASSERT_TRUE(j.End(h, Outcome::NoReply, &error)) << error;
  j.EndRun("/dev/ttyUSB3", Outcome::PortLost);

  const SerialLookUp other = j.store()->LookUpSerial("09311234567", "another-run");
  ASSERT_TRUE(other.holder);
  EXPECT_TRUE(other.holder->maybe);
  EXPECT_EQ(other.holder->port, "/dev/ttyUSB3");
  EXPECT_FALSE(j.store()->LookUpSerial("09311234567", run).holder);
  EXPECT_FALSE(j.store()->LookUpSerial("09311234568", "another-run").holder);

  // The run keeps how it ended.
  const auto runs = j.store()->Runs({run}, &error);
  ASSERT_EQ(runs.size(), 1u) << error;
  EXPECT_EQ(runs[0].outcome, Outcome::PortLost);
  EXPECT_TRUE(runs[0].endedMs);
  EXPECT_EQ(runs[0].serial, "");  // never confirmed: not the unit's identity
}

}  // namespace
}  // namespace zvtest
