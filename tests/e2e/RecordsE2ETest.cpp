// The production record end to end: the real tool in scripted mode against
// the real simulator, with its record in a scratch data folder.
#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "records/Record.h"
#include "records/SqliteStore.h"
#include "station/Station.h"
#include "support/E2EFixture.h"
#include "support/RecordsFixture.h"

namespace zvtest {
namespace {

using Lines = std::vector<std::string>;
using namespace zv::records;

// Intel HEX of `n` bytes (i * 7 + 3) at 0x08000000, 16 bytes a record.
std::string HexOf(std::size_t n) {
  std::string hex = ":020000040800F2\r\n";
  for (std::size_t at = 0; at < n; at += 16) {
    std::size_t len = std::min<std::size_t>(16, n - at);
    unsigned sum = unsigned(len) + unsigned(at >> 8) + unsigned(at & 0xff);
    char buf[16];
    std::snprintf(buf, sizeof buf, ":%02X%04X00", unsigned(len), unsigned(at));
    hex += buf;
    for (std::size_t i = 0; i < len; ++i) {
      unsigned b = unsigned((at + i) * 7 + 3) & 0xff;
      sum += b;
      std::snprintf(buf, sizeof buf, "%02X", b);
      hex += buf;
    }
    std::snprintf(buf, sizeof buf, "%02X\r\n", (0x100 - (sum & 0xff)) & 0xff);
    hex += buf;
  }
  return hex + ":00000001FF\r\n";
}

class RecordsE2E : public E2E {
 protected:
  void SetUp() override {
    StartSim({"--delay", "3"});
    // StartSim points the tool's data folder into the simulator's scratch folder.
    data = env.at("XDG_DATA_HOME");
    good = sim->dir() + "/ZV40_good.hex";
    bad = sim->dir() + "/ZV40_bad.hex";
    std::ofstream(good, std::ios::binary) << HexOf(62 * 200);
    std::ofstream(bad, std::ios::binary) << ":10000000ZZ\r\n";
  }
  std::vector<RowData> Rows() {
    std::string error;
    auto store = SqliteStore::Open(data + "/zvtool/records.sqlite", &error);
    EXPECT_TRUE(store) << error;
    return store ? store->Query({}, &error) : std::vector<RowData>{};
  }
  std::string data, good, bad;
};

TEST_F(RecordsE2E, EveryOperationLeavesOneRowWithItsOwnLines) {
  auto t = Run(ConnectSteps() + "file " + bad + "\nclick 1106\nclick 1107\n" +  //
               "file " + good + "\nclick 1106\nclick 1107\nwait idle\n" +       //
               "type 1103 :CONFIG:MODE TRACK\nclick 1082\n");
  std::vector<RowData> rows = Rows();
  ASSERT_EQ(rows.size(), 4u) << t->out << t->err;

  EXPECT_EQ(rows[0].operation, Operation::Connect);
  EXPECT_EQ(rows[0].outcome, Outcome::Success);
  EXPECT_EQ(rows[0].port, sim->portPath());
  EXPECT_THAT(rows[0].log, testing::ElementsAre("串口打开成功"));

  EXPECT_EQ(rows[1].operation, Operation::Firmware);
  EXPECT_EQ(rows[1].outcome, Outcome::FileError);
  EXPECT_EQ(rows[1].framesSent, 0);
  EXPECT_EQ(rows[1].fileName, "ZV40_bad.hex");
  EXPECT_EQ(rows[1].fileSha256, "");  // nothing was sent
  EXPECT_THAT(rows[1].log,
              testing::ElementsAre("开始解析文件...", "第1行：含有非十六进制字符", "升级文件错误，请重新选择"));

  const RowData& fw = rows[2];
  EXPECT_EQ(fw.outcome, Outcome::Success);
  EXPECT_EQ(fw.fileName, "ZV40_good.hex");
  EXPECT_EQ(fw.fileSize, std::int64_t(HexOf(62 * 200).size()));
  EXPECT_EQ(fw.framesSent, 200);
  EXPECT_EQ(fw.framesAcked, 200);
  // What left the tool is what the instrument took in (200 whole frames: no pad).
  EXPECT_EQ(fw.fileSha256, Str(sim->State(), "download.sha256"));
  EXPECT_THAT(fw.log, testing::ElementsAre("开始解析文件...", "解析完成，开始下载...", "程序下载成功"));
  EXPECT_LE(fw.startedMs, fw.endedMs);
  EXPECT_GE(fw.startedMs, rows[1].endedMs);

  EXPECT_EQ(rows[3].operation, Operation::Console);
  EXPECT_EQ(rows[3].outcome, Outcome::Success);
  EXPECT_THAT(rows[3].log, testing::ElementsAre("Rexecu success"));

  // The daily log file has every line, time-stamped.
  std::ifstream in(std::filesystem::directory_iterator(data + "/zvtool/logs")->path());
  std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_THAT(text, testing::HasSubstr(" 程序下载成功\n"));
  EXPECT_THAT(text, testing::HasSubstr(" 串口打开成功\n"));

  // `zvtool records` reads the same record without a display.
  ToolProcess csv({"records", "--failed", "--csv"}, env, false);
  ASSERT_EQ(csv.Finish(), 0) << csv.err;
  EXPECT_EQ(csv.out.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_THAT(csv.out, testing::HasSubstr(",firmware,\"ZV40_bad.hex\","));
  // The header and the one failed row: rows end in CRLF, the lines in its log cell in LF.
  std::size_t rowEnds = 0;
  for (std::size_t at = 0; (at = csv.out.find("\r\n", at)) != std::string::npos; at += 2) ++rowEnds;
  EXPECT_EQ(rowEnds, 2u) << csv.out;
  ToolProcess json({"records", "--json", "--serial", "0941Z999999"}, env, false);
  ASSERT_EQ(json.Finish(), 0) << json.err;
  EXPECT_EQ(json.out, "");
  ToolProcess usage({"records", "--since", "yesterday"}, env, false);
  EXPECT_EQ(usage.Finish(), 2);
}

// The operator types a port as the port list shows its name; the rows hold
// the device path the tool opened, and either form finds them.
TEST_F(RecordsE2E, APortTypedByItsNameFindsTheRowsOfItsDevicePath) {
  {
    std::string error;
    auto store = SqliteStore::Open(data + "/zvtool/records.sqlite", &error);
    ASSERT_TRUE(store) << error;
    // Ports /dev/ttyUSB0 and /dev/ttyUSB1.
    for (int n = 0; n < 2; ++n)
      ASSERT_TRUE(store->Add(FullRow(Operation::Firmware, Outcome::Success, n), false, &error)) << error;
  }
  for (const char* typed : {"ttyUSB1", "/dev/ttyUSB1"}) {
    SCOPED_TRACE(typed);
    ToolProcess json({"records", "--json", "--port", typed}, env, false);
    ASSERT_EQ(json.Finish(), 0) << json.err;
    std::istringstream out(json.out);
    Lines rows;
    for (std::string line; std::getline(out, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 1u) << json.out;
    EXPECT_EQ(Json::parse(rows[0]).at("port"), "/dev/ttyUSB1");
  }
}

// A refused firmware file is the same record in every front end: one row, a
// file error named after the file with its lines and nothing sent, of no
// unit and no run, whether the window (connected, its unit's run open), the
// command line or the station refused it.
TEST_F(RecordsE2E, ARefusedFileIsOneRowOfNoUnitAndNoRunInEveryFrontEnd) {
  auto window = Run(ConnectSteps() + "file " + bad + "\nclick 1106\nclick 1107\n");
  auto cli =
      std::make_unique<ToolProcess>(std::vector<std::string>{"upgrade", bad, "--port", sim->portPath()}, env, false);
  EXPECT_EQ(cli->Finish(), 3) << cli->err;
  {
    std::string error;
    auto record = Record::Open({data + "/zvtool/records.sqlite", "", "", "station-1"}, &error);
    ASSERT_TRUE(record) << error;
    zv::station::StationOptions options;
    options.record = record.get();
    zv::station::Station station(options);
    zv::station::Setup setup;
    setup.firmwarePath = bad;
    station.SetSetup(setup);
    EXPECT_FALSE(station.StartAll());
  }
  std::vector<RowData> refused;
  for (const RowData& r : Rows())
    if (r.operation == Operation::Firmware) refused.push_back(r);
  ASSERT_EQ(refused.size(), 3u) << window->err << cli->err;
  for (const RowData& r : refused) {
    SCOPED_TRACE(r.station + " " + r.port);
    EXPECT_EQ(r.outcome, Outcome::FileError);
    EXPECT_EQ(r.fileName, "ZV40_bad.hex");
    EXPECT_EQ(r.fileSha256, "");
    EXPECT_EQ(r.framesSent, 0);
    EXPECT_EQ(r.run, "");
    EXPECT_EQ(r.model, "");
    EXPECT_EQ(r.serial, "");
    EXPECT_THAT(r.log,
                testing::ElementsAre("开始解析文件...", "第1行：含有非十六进制字符", "升级文件错误，请重新选择"));
  }
  // The window and the command line read it for the simulator's port; the
  // station before any slot had started.
  EXPECT_EQ(refused[0].port, sim->portPath());
  EXPECT_EQ(refused[1].port, sim->portPath());
  EXPECT_EQ(refused[2].port, "");
}

// Killed mid-transfer, the tool leaves the operation in progress in the
// record as interrupted (its row is written when it starts), and the rows
// before it as they ended.
TEST_F(RecordsE2E, KilledMidTransferLeavesTheOperationInProgressInterrupted) {
  auto t = Tool();
  t->Script(ConnectSteps() + "file " + bad + "\nclick 1106\nclick 1107\n" +  //
            "file " + good + "\nclick 1106\nclick 1107\n");
  // Well inside the transfer of 200 frames, the tool dies without a word.
  Json s = sim->WaitState([](const Json& st) { return Num(st, "download.frames") >= 20; }, 60s);
  ASSERT_GE(Num(s, "download.frames"), 20) << t->out << t->err;
  t.reset();  // SIGKILL
  ASSERT_LT(Num(sim->State(), "download.frames"), 200);

  std::vector<RowData> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].operation, Operation::Connect);
  EXPECT_EQ(rows[1].operation, Operation::Firmware);
  EXPECT_EQ(rows[1].outcome, Outcome::FileError);
  EXPECT_EQ(rows[2].operation, Operation::Firmware);
  EXPECT_EQ(rows[2].outcome, Outcome::Interrupted);
  // The operator's view survived: the lines up to the kill are in the file.
  std::ifstream in(std::filesystem::directory_iterator(data + "/zvtool/logs")->path());
  std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_THAT(text, testing::HasSubstr(" 解析完成，开始下载...\n"));
}

}  // namespace
}  // namespace zvtest
