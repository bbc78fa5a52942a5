// Rows as front ends make them: each operation takes the log lines of its
// own port between its start and its end, and the unit last known there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <utility>

#include "records/Record.h"
#include "support/RecordsFixture.h"

namespace zvtest {
namespace {

using namespace zv::records;

TEST(Record, EachOperationKeepsItsPortsLinesAndUnit) {
  ScratchDir dir;
  RecordStore::Options o;
  o.databasePath = dir / "records.sqlite";
  std::string error;
  auto store = RecordStore::Open(o, &error);
  ASSERT_TRUE(store) << error;
  Record j(std::move(store), std::make_unique<LogFile>(dir / "logs"), "station-7");

  j.Log("before anything");  // in the daily file only
  const std::string run = j.BeginRun("/dev/ttyUSB0");
  auto serial = j.Begin(Operation::Serial, "/dev/ttyUSB0", {"0403", "6001", "FT1"});
  j.Log("序列号写入成功", "/dev/ttyUSB0");
  j.NoteUnit("/dev/ttyUSB0", "ZV4001", "0931-1234567");
  ASSERT_TRUE(j.End(serial, Outcome::Success, &error)) << error;

  auto fw0 = j.Begin(Operation::Firmware, "/dev/ttyUSB0");
  auto fw1 = j.Begin(Operation::Firmware, "/dev/ttyUSB1");
  j.SetFile(fw0, "ZV40_v2.hex", 524288, "ab12");
  j.Log("/dev/ttyUSB1: 仪器无应答，请检查连接", "/dev/ttyUSB1");
  j.Log("both", "");
  j.SetFrames(fw0, 8456, 8456);
  ASSERT_TRUE(j.End(fw1, Outcome::NoReply));
  j.Log("固件下载完成\r\n", "/dev/ttyUSB0");  // a reply line keeps its end; the row does not
  ASSERT_TRUE(j.End(fw0, Outcome::Success));
  auto nothing = j.Begin(Operation::Console, "/dev/ttyUSB0");
  j.Abandon(nothing);
  EXPECT_FALSE(j.InProgress(nothing));

  auto rows = j.store()->Query({}, &error);
  ASSERT_EQ(rows.size(), 3u) << error;
  // Rows come in order of their start; the two upgrades may start in the
  // same millisecond or not, so they are told apart by port.
  if (rows[1].port != "/dev/ttyUSB1") std::swap(rows[1], rows[2]);
  EXPECT_EQ(rows[0].operation, Operation::Serial);
  EXPECT_EQ(rows[0].station, "station-7");
  EXPECT_EQ(rows[0].usbVendor + ":" + rows[0].usbProduct + ":" + rows[0].usbSerial, "0403:6001:FT1");
  EXPECT_EQ(rows[0].serial, "0931-1234567");  // noted before its end: the row has it
  EXPECT_THAT(rows[0].log, testing::ElementsAre("序列号写入成功"));
  EXPECT_LE(rows[0].startedMs, rows[0].endedMs);

  EXPECT_EQ(rows[1].port, "/dev/ttyUSB1");
  EXPECT_EQ(rows[1].outcome, Outcome::NoReply);
  EXPECT_EQ(rows[1].serial, "");  // nothing known for that port
  EXPECT_EQ(rows[1].run, "");     // no run was begun there
  EXPECT_THAT(rows[1].log, testing::ElementsAre("/dev/ttyUSB1: 仪器无应答，请检查连接", "both"));

  EXPECT_EQ(rows[0].run, run);
  EXPECT_EQ(rows[2].run, run);
  EXPECT_EQ(rows[2].model, "ZV4001");
  EXPECT_EQ(rows[2].serial, "0931-1234567");
  EXPECT_EQ(rows[2].fileName, "ZV40_v2.hex");
  EXPECT_EQ(rows[2].fileSize, 524288);
  EXPECT_EQ(rows[2].framesSent, 8456);
  EXPECT_THAT(rows[2].log, testing::ElementsAre("both", "固件下载完成"));

  std::ifstream in(LogFile(dir / "logs").PathFor(NowUtcMs()));
  std::string text(std::istreambuf_iterator<char>(in), {});
  // With several units at once, the day's file says whose line each is:
  // the port, and the unit's serial number once it is known.
  EXPECT_THAT(text, testing::HasSubstr(" before anything\n"));
  EXPECT_THAT(text, testing::HasSubstr(" /dev/ttyUSB0: 序列号写入成功\n"));
  EXPECT_THAT(text, testing::HasSubstr(" /dev/ttyUSB0 (0931-1234567): 固件下载完成\n"));
}

}  // namespace
}  // namespace zvtest
