#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "app/ScanReader.h"
#include "platform/Gbk.h"
#include "platform/PortList.h"
#include "production/UnitNumber.h"
#include "records/Record.h"
#include "support/DialogFixture.h"

using namespace zv::res;

namespace zvtest {
namespace {

class SerialNumberTest : public DialogFixture {
 protected:
  // Model 1008 with complete fields, connected.
  void Ready(const std::string& middle = "1234", const std::string& unit = "567") {
    Connect();
    W().UserClick(1008);
    W().UserType(IDC_SERIAL_MIDDLE, middle);
    W().UserType(IDC_SERIAL_UNIT, unit);
    // Drops anything the setup logged, so a test's expected log holds only lines from its own
    // actions.
    W().ResetContent(IDC_LOG);
  }
};

TEST_F(SerialNumberTest, WritesTheExactFrame) {
  Ready();
  ASSERT_TRUE(W().Enabled(IDC_WRITE_SERIAL));
  ASSERT_TRUE(W().UserClick(IDC_WRITE_SERIAL));
  // The text is 29 bytes: 9 for the command, 6 for the model, 11 for the serial and three spaces.
  // The three closing bytes make 32.
  Bytes expected = B("WRITEINFO ZV2002 09311234567 ");
  expected.insert(expected.end(), {0x0A, 0x00, 0xCC});
  ASSERT_EQ(expected.size(), 32u);
  EXPECT_EQ(peer->Frames(), std::vector<Bytes>{expected});
  EXPECT_EQ(Log(), std::vector<std::string>{"序列号焼写成功"});
  EXPECT_EQ(W().Text(IDC_SERIAL_UNIT), "567") << "fields kept after a write";
}

TEST_F(SerialNumberTest, ModelRadiosSetCodeAndName) {
  const std::pair<int, std::pair<const char*, const char*>> models[] = {
      {1004, {"ZV4001", "0941"}}, {1005, {"ZV4002", "0942"}}, {1006, {"ZV4003", "0943"}},
      {1007, {"ZV2001", "0930"}}, {1008, {"ZV2002", "0931"}}, {1009, {"ZV2003", "0932"}},
  };
  for (auto& [id, m] : models) {
    ASSERT_TRUE(W().UserClick(id));
    EXPECT_EQ(dlg->ModelName(), m.first);
    EXPECT_EQ(W().Text(IDC_SERIAL_CODE), m.second);
    EXPECT_EQ(W().State(id).def->text, m.first) << "the label is the model name";
    EXPECT_TRUE(W().Checked(id));
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(SerialNumberTest, ReplyDecidesTheOutcome) {
  struct {
    std::optional<std::string> reply;
    std::vector<std::string> log;
  } cases[] = {
      {"R\n", {"序列号焼写成功"}},
      {"Rexecu error\n", {"设置失败，请重试"}},  // the instrument said no: not written
      {"Xexecu success\n", {"设置失败，请重试"}},
      {std::nullopt, {"仪器无应答，请检查连接", "设置失败，请重试"}},
  };
  Ready();
  for (auto& c : cases) {
    W().ResetContent(IDC_LOG);
    peer->Queue(c.reply);
    dlg->OnWriteSerialNumber();
    EXPECT_EQ(Log(), c.log) << c.reply.value_or("(silence)");
  }
  EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
}

TEST_F(SerialNumberTest, RefusalsSendNothing) {
  W().UserType(IDC_SERIAL_MIDDLE, "1234");
  W().UserType(IDC_SERIAL_UNIT, "567");
  W().ResetContent(IDC_LOG);
  // Disconnected: the button is disabled, so call the handler itself.
  dlg->OnWriteSerialNumber();
  EXPECT_EQ(Log(), std::vector<std::string>{"设备未连接，请先连接设备"});

  // No model chosen yet: the code field is empty however complete the others are.
  Connect();
  W().UserClick(IDC_WRITE_SERIAL);
  W().UserClick(1008);
  // Four characters where three are required: this also disables the button, hence the direct call
  // next.
  W().UserType(IDC_SERIAL_UNIT, "5678");
  dlg->OnWriteSerialNumber();
  // One line from each of the two refused attempts made since connecting.
  EXPECT_EQ(Log(), std::vector<std::string>(2, "序列号格式错误，请重新检查序列号"));
  EXPECT_TRUE(peer->Frames().empty());
}

TEST_F(SerialNumberTest, WriteAllowedDuringATransfer) {
  Ready();
  for (int state : {STATE_IMAGE_DOWNLOAD, STATE_FIRMWARE_DOWNLOAD}) {
    dlg->ForceState(state);
    dlg->OnWriteSerialNumber();
  }
  EXPECT_EQ(peer->Frames().size(), 2u);
}

TEST(UnitNumberTest, NextUnit) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "001"},     {"001", "002"},    {"5", "006"},           {"099", "100"},  {"999", "001"},
      {"1998", "999"}, {"abc", "001"},    {"-1", "001"},          {"-5", "-004"},  {" 12x", "013"},
      {"+7", "008"},   {"-1000", "-999"}, {"99999999999", "648"}, {"12 3", "013"},
  };
  for (auto [before, after] : cases) EXPECT_EQ(zv::NextUnitNumber(before), after) << '"' << before << '"';
}

TEST_F(SerialNumberTest, NextUnitGoesThroughTheChangeHandler) {
  Ready("1234", "999");
  // Focus starts elsewhere, so finding it on the write button afterwards shows that the change
  // handler ran.
  W().SetFocus(IDC_SERIAL_MIDDLE);
  ASSERT_TRUE(W().UserClick(IDC_NEXT_UNIT));
  EXPECT_EQ(W().Text(IDC_SERIAL_UNIT), "001");
  EXPECT_TRUE(W().Enabled(IDC_WRITE_SERIAL));
  EXPECT_EQ(W().Focus(), IDC_WRITE_SERIAL);

  W().SetText(IDC_SERIAL_UNIT, "-5");
  W().UserClick(IDC_NEXT_UNIT);
  EXPECT_EQ(W().Text(IDC_SERIAL_UNIT), "-004");
  EXPECT_FALSE(W().Enabled(IDC_WRITE_SERIAL)) << "four characters";
  EXPECT_TRUE(peer->Frames().empty());
  EXPECT_TRUE(Log().empty());
}

// A complete unit with an incomplete middle logs a format error, once. Short entries in either
// field only disable the button and log nothing.
TEST_F(SerialNumberTest, UnitCompleteBeforeMiddleLogsOnceAndKeepsTheButton) {
  Connect();
  ASSERT_TRUE(W().Enabled(IDC_WRITE_SERIAL)) << "enabled by the connect";
  for (const char* typed : {"5", "56", "567"}) W().UserType(IDC_SERIAL_UNIT, typed);
  EXPECT_EQ(Log(), std::vector<std::string>{"序列号格式错误"});
  EXPECT_FALSE(W().Enabled(IDC_WRITE_SERIAL)) << "disabled by the short entries before";

  // Now the middle field: the fourth character completes both.
  for (const char* typed : {"1", "12", "123"}) W().UserType(IDC_SERIAL_MIDDLE, typed);
  EXPECT_FALSE(W().Enabled(IDC_WRITE_SERIAL));
  W().UserType(IDC_SERIAL_MIDDLE, "1234");
  EXPECT_TRUE(W().Enabled(IDC_WRITE_SERIAL));
  EXPECT_EQ(W().Focus(), IDC_WRITE_SERIAL);
  EXPECT_EQ(Log().size(), 1u);
}

// The reverse order is treated differently: a complete middle with the unit still empty moves the
// focus on, without an error and without touching the button.
TEST_F(SerialNumberTest, MiddleCompleteBeforeUnitMovesTheFocus) {
  Connect();
  W().UserType(IDC_SERIAL_MIDDLE, "1234");
  EXPECT_EQ(W().Focus(), IDC_SERIAL_UNIT);
  EXPECT_TRUE(W().Enabled(IDC_WRITE_SERIAL)) << "keeps the state the connect gave it";
  EXPECT_TRUE(Log().empty());
  W().UserType(IDC_SERIAL_UNIT, "567");
  EXPECT_EQ(W().Focus(), IDC_WRITE_SERIAL);

  // Deleting a character of either field disables the button.
  for (int id : {IDC_SERIAL_MIDDLE, IDC_SERIAL_UNIT}) {
    // The other field stays complete throughout, so restoring this one is enough to enable the
    // button again.
    std::string full = W().Text(id);
    W().UserType(id, full.substr(0, full.size() - 1));
    EXPECT_FALSE(W().Enabled(IDC_WRITE_SERIAL)) << id;
    W().UserType(id, full);
    EXPECT_TRUE(W().Enabled(IDC_WRITE_SERIAL)) << id;
  }
  // Another model leaves the button as it is.
  W().UserType(IDC_SERIAL_UNIT, "56");
  W().UserClick(1005);
  EXPECT_FALSE(W().Enabled(IDC_WRITE_SERIAL));
  EXPECT_EQ(W().Text(IDC_SERIAL_CODE), "0942");
}

TEST_F(SerialNumberTest, CompletionDoesNothingOutsideTheIdleState) {
  Connect();
  W().UserType(IDC_SERIAL_UNIT, "56");  // disables the button
  W().UserType(IDC_SERIAL_MIDDLE, "1234");
  for (int state : {STATE_IMAGE_DOWNLOAD, STATE_FIRMWARE_DOWNLOAD, STATE_DISCONNECTED}) {
    dlg->ForceState(state);
    W().SetFocus(IDC_SERIAL_UNIT);
    W().UserType(IDC_SERIAL_UNIT, "567");
    W().UserType(IDC_SERIAL_MIDDLE, "1235");
    EXPECT_FALSE(W().Enabled(IDC_WRITE_SERIAL)) << state;
    EXPECT_EQ(W().Focus(), IDC_SERIAL_UNIT) << state;
    W().UserType(IDC_SERIAL_UNIT, "56");
  }
}

// The fields count GBK bytes, but only printable ASCII other than the blank
// goes into a serial number: two Chinese characters fill the middle field
// and are refused before anything is sent.
TEST_F(SerialNumberTest, LengthsCountGbkBytesButOnlyAsciiIsWritten) {
  if (zv::GbkLength("中文") != 4) GTEST_SKIP() << "GBK conversion not in this build";
  Ready("中文", "567");
  EXPECT_TRUE(W().Enabled(IDC_WRITE_SERIAL)) << "two characters, four GBK bytes";
  W().UserClick(IDC_WRITE_SERIAL);
  EXPECT_TRUE(peer->Frames().empty());
  EXPECT_EQ(Log(), std::vector<std::string>{"序列号格式错误，请重新检查序列号"});
}

// The keys as a scanner or a person types them: each character with the
// milliseconds since the key before ('\r' is Enter, '\t' another key).
// What the front end then hands on to the focused control, in order, and
// the scan the reader took.
struct Typed {
  std::string handedOn;
  std::vector<std::string> scans;
};

Typed Feed(const std::vector<std::pair<char, int>>& keys) {
  using Clock = zv::ScanReader::Clock;
  zv::ScanReader reader;
  Typed out;
  std::string held;
  auto handOn = [&](std::size_t n) {
    out.handedOn += held.substr(0, n);
    held.erase(0, n);
  };
  Clock::time_point t{};
  for (auto [c, ms] : keys) {
    t += std::chrono::milliseconds(ms);
    // The front end's timer, had it come before this key.
    if (auto due = reader.Deadline(); due && *due <= t) handOn(reader.Tick(*due).release);
    zv::ScanReader::Verdict v = c == '\r' ? reader.Enter(t) : c == '\t' ? reader.Other() : reader.Char(c, t);
    handOn(v.release);
    if (v.hold) held += c;
    if (!v.hold && !v.swallow) out.handedOn += c;
    held.erase(0, v.taken);
    if (v.scan) out.scans.push_back(*v.scan);
  }
  if (auto due = reader.Deadline()) handOn(reader.Tick(*due).release);
  EXPECT_EQ(held, "") << "keys left held";
  return out;
}

// Each character `ms` after the one before, the first at `first`.
std::vector<std::pair<char, int>> Keys(const std::string& text, int ms, int first = 0) {
  std::vector<std::pair<char, int>> keys;
  for (char c : text) keys.emplace_back(c, keys.empty() ? first : ms);
  return keys;
}

std::vector<std::pair<char, int>> operator+(std::vector<std::pair<char, int>> a,
                                            const std::vector<std::pair<char, int>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ScanReaderTest, TellsAScanFromTyping) {
  struct Case {
    const char* what;
    std::vector<std::pair<char, int>> keys;
    std::string handedOn;
    std::vector<std::string> scans;
  };
  const Case cases[] = {
      {"a scan: nothing reaches the focus", Keys("1234001\r", 10), "", {"1234001"}},
      {"30 ms apart is still a scan", Keys("1234001\r", 30), "", {"1234001"}},
      {"a person typing", Keys("12\r", 150), "12\r", {}},
      {"three keys pressed together, then Enter", Keys("123\r", 10), "123\r", {}},
      {"Enter too late after the burst", Keys("1234001", 10) + Keys("\r", 0, 50), "1234001\r", {}},
      {"31 ms apart is typing", Keys("1234001\r", 31), "1234001\r", {}},
      {"a key typed just before a scan goes on alone", Keys("5", 0) + Keys("1234002\r", 10, 200), "5", {"1234002"}},
      {"two scans in a row", Keys("1234001\r", 10) + Keys("1234002\r", 10, 300), "", {"1234001", "1234002"}},
      {"another key breaks the burst", Keys("12\t34001\r", 10), "12\t", {"34001"}},
      {"a label of another length is a scan too", Keys("09311234001\r", 5), "", {"09311234001"}},
  };
  for (const Case& c : cases) {
    const Typed t = Feed(c.keys);
    EXPECT_EQ(t.handedOn, c.handedOn) << c.what;
    EXPECT_EQ(t.scans, c.scans) << c.what;
  }
}

// A scan replaces both fields and writes exactly what was scanned, wherever
// the focus was and whatever the fields held; nothing else goes out.
TEST_F(SerialNumberTest, AScanWritesExactlyTheScannedNumber) {
  Ready("1234", "001");
  ASSERT_EQ(W().Focus(), IDC_WRITE_SERIAL);
  dlg->OnScannedSerial("1234002");
  EXPECT_EQ(W().Text(IDC_SERIAL_MIDDLE), "1234");
  EXPECT_EQ(W().Text(IDC_SERIAL_UNIT), "002");
  EXPECT_EQ(Log(), std::vector<std::string>{"序列号焼写成功"});
  EXPECT_EQ(W().Focus(), IDC_SERIAL_MIDDLE) << "written: the keyboard leaves the write button";
  dlg->OnScannedSerial("5678003");

  // Another length: refused, the fields as they were, nothing sent.
  W().ResetContent(IDC_LOG);
  dlg->OnScannedSerial("09311234004");
  EXPECT_EQ(Log(), std::vector<std::string>{"序列号格式错误，请重新检查序列号"});
  EXPECT_EQ(W().Text(IDC_SERIAL_UNIT), "003");
  ASSERT_EQ(peer->Frames().size(), 2u);
  EXPECT_EQ(S(peer->Frames()[0]).substr(0, 28), "WRITEINFO ZV2002 09311234002");
  EXPECT_EQ(S(peer->Frames()[1]).substr(0, 28), "WRITEINFO ZV2002 09315678003");

  // Disconnected, the scan is not lost without a word.
  W().UserClick(IDC_CONNECT);
  peer->ClearFrames();
  W().ResetContent(IDC_LOG);
  dlg->OnScannedSerial("1234005");
  EXPECT_EQ(Log(), std::vector<std::string>{"设备未连接，请先连接设备"});
  EXPECT_TRUE(peer->Frames().empty());

  // Connected again, the keyboard is at the middle field, not on "断开".
  W().SetFocus(IDC_CONNECT);
  ASSERT_TRUE(W().UserClick(IDC_CONNECT));
  EXPECT_EQ(W().Focus(), IDC_SERIAL_MIDDLE);
}

bool Has(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// A number the record holds for another unit is written again only as its
// rework, when the operator says so: the question's default is 取消, and
// the headless answer is no.
TEST_F(SerialNumberTest, ANumberWrittenToAnotherUnitGoesOutAgainOnlyAsConfirmedRework) {
#ifdef ZV_RECORDS_WITHOUT_STORES
  GTEST_SKIP() << "this build keeps no production record";
#else
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zv-window-rework-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string error;
  auto record = zv::records::Record::Open({(dir / "records.sqlite").string(), "", "", "station-1"}, &error);
  ASSERT_EQ(error, "");
  dlg->SetRecord(record.get());
  Ready("1234", "567");
  ASSERT_TRUE(W().UserClick(IDC_WRITE_SERIAL));
  EXPECT_TRUE(shell.reworkAsked.empty()) << "a free number: no question";
  // Another unit on the port: a run of its own.
  ASSERT_TRUE(W().UserClick(IDC_CONNECT));
  Connect();

  for (std::optional<bool> answer : {std::optional<bool>{}, std::optional<bool>{false}, std::optional<bool>{true}}) {
    shell.reworkAsked.clear();
    shell.reworkAnswer = answer;
    peer->ClearFrames();
    W().ResetContent(IDC_LOG);
    dlg->OnWriteSerialNumber();
    ASSERT_EQ(shell.reworkAsked.size(), 1u);
    const std::string& q = shell.reworkAsked[0];
    EXPECT_EQ(q.rfind("序列号09311234567已于", 0), 0u) << q;
    EXPECT_NE(q.find("写入，不能再写入另一台\n确定作为返修，重新写入该序列号吗？"), std::string::npos) << q;
    const bool yes = answer.value_or(false);
    EXPECT_EQ(peer->Frames().size(), yes ? 1u : 0u) << "answer " << yes;
    EXPECT_EQ(Has(Log(), "返修：重新写入该序列号"), yes);
    EXPECT_EQ(Has(Log(), "序列号焼写成功"), yes);
  }
  dlg->SetRecord(nullptr);
  record.reset();
  std::filesystem::remove_all(dir);
#endif
}

// A record that cannot be written: the window says so, with SQLite's
// reason, and starts no transfer and no serial write (no file is read,
// nothing is sent); connect goes on and says that nothing is recorded.
TEST_F(SerialNumberTest, AnUnwritableRecordStartsNoTransferAndNoSerialWrite) {
  zv::records::Record record(nullptr, nullptr, "station-1", "attempt to write a readonly database");
  ASSERT_EQ(record.State(), zv::records::RecordState::Unwritable);
  dlg->SetRecord(&record);
  W().UserType(IDC_PORT, "ttyTEST0");
  ASSERT_TRUE(W().UserClick(IDC_CONNECT));
  EXPECT_EQ(Log(), (std::vector<std::string>{"串口打开成功", "生产记录无法写入，连接和指令照常可用，但不作记录"}));
  peer->ClearFrames();
  const std::string refused = "生产记录无法写入，不能升级、下载图片或写序列号：attempt to write a readonly database";

  W().ResetContent(IDC_LOG);
  dlg->SetFirmwarePath("/nonexistent/zv-unwritable/fw.hex");
  dlg->OnFirmwareDownload();
  EXPECT_EQ(Log(), std::vector<std::string>{refused}) << "refused before the file is read";

  W().ResetContent(IDC_LOG);
  W().SetText(IDC_IMAGE_PATH, "/nonexistent/zv-unwritable/boot.bmp");
  dlg->OnImageDownload();
  EXPECT_EQ(Log(), std::vector<std::string>{refused});

  W().UserClick(1008);
  W().UserType(IDC_SERIAL_MIDDLE, "1234");
  W().UserType(IDC_SERIAL_UNIT, "567");
  W().ResetContent(IDC_LOG);
  dlg->OnWriteSerialNumber();
  EXPECT_EQ(Log(), std::vector<std::string>{refused});
  EXPECT_TRUE(peer->Frames().empty());
  EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
  dlg->SetRecord(nullptr);
}

}  // namespace
}  // namespace zvtest
