// Connect and disconnect as the operator sees them: log lines, controls, state.
#include <unistd.h>

#include <filesystem>
#include <map>

#include "link/Frames.h"
#include "records/Record.h"
#include "support/DialogFixture.h"

using namespace zv::res;

namespace zvtest {
namespace {

// Starts disconnected, unlike the command tests, so that each test can choose the port name and
// the handshake reply itself.
class ConnectionTest : public DialogFixture {
 protected:
  // The button is a toggle: on a connected window the same click disconnects, whatever port name
  // was typed just before.
  void ClickConnect(const std::string& port = "ttyTEST0") {
    W().UserType(IDC_PORT, port);
    W().UserClick(IDC_CONNECT);
  }
  void ExpectDisconnectedLook() {
    EXPECT_EQ(dlg->State().Value(), STATE_DISCONNECTED);
    EXPECT_EQ(W().Text(IDC_CONNECT), "连接");
    EXPECT_TRUE(W().Enabled(IDC_PORT));
    EXPECT_TRUE(W().Enabled(IDC_REFRESH));
    // These controls need an instrument, so they are disabled together, while the port list and
    // refresh button come back for another attempt.
    for (int id : {IDC_WRITE_SERIAL, IDC_IMAGE_DOWNLOAD, IDC_TAB, IDC_FIRMWARE_DOWNLOAD}) EXPECT_FALSE(W().Enabled(id));
  }
};

TEST_F(ConnectionTest, HandshakeReplyBeginningWithRConnects) {
  // For the handshake the first letter is enough: even an error reply proves that an instrument is
  // there. Later commands are stricter and need the success prefix.
  for (const char* reply : {"Rexecu success\n", "Rexecu error\n"}) {
    peer->Queue(std::string(reply));
    ClickConnect();
    // Frames pile up over both passes of the loop, so the newest one is checked instead of a fixed
    // index.
    EXPECT_EQ(peer->Frames().back(), zv::BuildFrame(zv::FrameKind::Connect));
#ifdef _WIN32
    EXPECT_EQ(peer->OpenedPath(), "\\\\.\\TTYTEST0");  // named as the system lists ports, opened as a device
#else
    EXPECT_EQ(peer->OpenedPath(), "/dev/ttyTEST0");
#endif
    EXPECT_EQ(LastLog(), "串口打开成功");
    EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
    EXPECT_EQ(W().Text(IDC_CONNECT), "断开");
    EXPECT_FALSE(W().Enabled(IDC_PORT));
    for (int id : {IDC_WRITE_SERIAL, IDC_IMAGE_DOWNLOAD, IDC_TAB, IDC_FIRMWARE_DOWNLOAD}) EXPECT_TRUE(W().Enabled(id));

    W().UserClick(IDC_CONNECT);  // disconnect
    EXPECT_EQ(peer->Frames().back(), zv::BuildFrame(zv::FrameKind::Disconnect));
    EXPECT_EQ(LastLog(), "仪器已断开连接");
    EXPECT_FALSE(peer->Open());
    ExpectDisconnectedLook();
  }
}

TEST_F(ConnectionTest, FailedHandshakes) {
  struct Case {
    ScriptedPeer::Answer answer;
    std::vector<std::string> log;
  } cases[] = {
      {{std::string("Xexecu success\n")}, {"命令错误"}},
      {{std::nullopt}, {"仪器无应答，请检查连接"}},
      {{std::nullopt, true}, {"串口连接已断开"}},
  };
  // The three cases differ in where the handshake fails: a wrong first letter, silence, and a line
  // that hangs up, which the second member of the answer selects. Each gives one log line and
  // leaves the port closed.
  for (const Case& c : cases) {
    W().ResetContent(IDC_LOG);
    peer->SetRule([&](const Bytes&) { return c.answer; });
    ClickConnect();
    EXPECT_EQ(Log(), c.log);
    EXPECT_FALSE(peer->Open());
    ExpectDisconnectedLook();
  }
}

// A station in the same process may share the window's record, with an
// operation of its own on the very port the window tries.
TEST_F(ConnectionTest, WindowLinesGoIntoTheWindowsRowsOnly) {
#ifdef ZV_RECORDS_WITHOUT_STORES
  GTEST_SKIP() << "this build keeps no production record";
#else
  // The process id keeps test programs running at the same time out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zv-window-records-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string error;
  auto record = zv::records::Record::Open({(dir / "records.sqlite").string(), "", "", "station-1"}, &error);
  ASSERT_EQ(error, "");
  dlg->SetRecord(record.get());
  // Begun before the window connects and ended after its last click, so this operation is open on
  // the same port while the window writes its lines. A line filed by port alone could land in this
  // row.
  const auto other = record->Begin(zv::records::Operation::Firmware, zv::PortName("ttyTEST0"));
  ClickConnect();
  ASSERT_EQ(LastLog(), "串口打开成功");
  ClickConnect("请选择串口");  // disconnects
  ClickConnect("请选择串口");  // a row for no port
  ASSERT_TRUE(record->End(other, zv::records::Outcome::Success, &error)) << error;
  // The window was given a plain pointer, so it has to let go of the record before record.reset()
  // destroys it.
  dlg->SetRecord(nullptr);

  auto rows = record->store()->Query({}, &error);
  ASSERT_EQ(error, "");
  // Keyed by operation and port. Two rows with the same key would overwrite each other here, so
  // the map shows which rows hold which lines, not how many rows there are.
  std::map<std::pair<zv::records::Operation, std::string>, std::vector<std::string> > logOf;
  for (const auto& r : rows) logOf[{r.operation, r.port}] = r.log;
  const std::string port = zv::PortName("ttyTEST0");  // as the rows name it
  // Has to come before the lookups below, because operator[] adds an empty entry for a missing
  // key. The empty firmware log would then pass even without a firmware row.
  EXPECT_EQ(logOf.size(), 3u);
  EXPECT_EQ(logOf[std::pair(zv::records::Operation::Connect, port)], std::vector<std::string>{"串口打开成功"});
  EXPECT_EQ(logOf[std::pair(zv::records::Operation::Connect, std::string())], std::vector<std::string>{"串口打开失败"});
  EXPECT_TRUE(logOf[std::pair(zv::records::Operation::Firmware, port)].empty());
  // Releases the record, and with it the database file, before the directory is deleted.
  record.reset();
  std::filesystem::remove_all(dir);
#endif
}

TEST_F(ConnectionTest, PortThatCannotBeOpenedChangesNoControl) {
  struct Case {
    zv::OpenError error;
    std::vector<std::string> log;
  } cases[] = {
      {zv::OpenError::Busy, {"串口打开失败", "串口被其他程序占用"}},
      {zv::OpenError::Permission, {"串口打开失败", "无权限访问串口，请将用户加入 dialout 组"}},
      {zv::OpenError::NoDevice, {"串口打开失败", "串口不存在"}},
      {zv::OpenError::NotATerminal, {"串口打开失败", "不是串口设备"}},
      {zv::OpenError::Other, {"串口打开失败"}},
  };
  for (const Case& c : cases) {
    W().ResetContent(IDC_LOG);
    // The peer fails the next open with this error. Each known cause adds a second log line, while
    // Other leaves the general line on its own.
    peer->openError = c.error;
    ClickConnect();
    EXPECT_EQ(Log(), c.log);
    // No handshake goes out on a port that did not open.
    EXPECT_TRUE(peer->Frames().empty());
    ExpectDisconnectedLook();
  }
}

TEST_F(ConnectionTest, PlaceholderAndEmptyNamesOpenNothing) {
  for (const char* name : {"请选择串口", ""}) {
    W().ResetContent(IDC_LOG);
    ClickConnect(name);
    EXPECT_EQ(Log(), std::vector<std::string>{"串口打开失败"});
    // An empty path shows that no open was tried, which is also why the log has no second line
    // with a cause.
    EXPECT_EQ(peer->OpenedPath(), "");
  }
}

TEST_F(ConnectionTest, TabSwitchShowsOnePageAndItsHint) {
  Connect();
  ASSERT_TRUE(W().UserSelect(IDC_TAB, 2));
  // Checks the three hidden pages too, so a switch that left the old page visible would fail.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dlg->Page(i).Visible(), i == 2);
  EXPECT_EQ(W().Text(IDC_HINT1), "点击'切换到并联模式'按钮完成并联模式的切换");
  EXPECT_TRUE(peer->Frames().empty()) << "switching tabs sends nothing";
}

TEST_F(ConnectionTest, LogKeepsArrivalOrderAndSelectsTheLastLine) {
  dlg->AddLog("b");
  dlg->AddLog("a");
  EXPECT_EQ(Log(), (std::vector<std::string>{"b", "a"}));
  // The selection is a zero-based index, so 1 is the second of the two lines.
  EXPECT_EQ(W().CurSel(IDC_LOG), 1);
  W().UserClick(IDC_CLEAR);
  // The second click clears an already empty log and must leave it usable for the next line.
  W().UserClick(IDC_CLEAR);
  dlg->AddLog("c");
  EXPECT_EQ(Log(), std::vector<std::string>{"c"});
}

TEST_F(ConnectionTest, AboutEntryOpensTheAboutBox) {
  dlg->OnSysCommand(0x10);
  dlg->OnSysCommand(0xF020);  // another system command: not ours
  EXPECT_EQ(shell.aboutBoxes, 1);
}

TEST_F(ConnectionTest, ClosingWhileConnectedSendsNothing) {
  Connect();
  // Closing differs from the connect button: the window ends without sending the disconnect frame.
  W().UserClick(IDCANCEL);
  EXPECT_TRUE(shell.ended);
  EXPECT_TRUE(peer->Frames().empty());
}

}  // namespace
}  // namespace zvtest
