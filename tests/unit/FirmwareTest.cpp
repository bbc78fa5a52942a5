#include <filesystem>
#include <fstream>

#include "production/Download.h"
#include "support/DialogFixture.h"
#include "support/TestFiles.h"

using namespace zv::res;
namespace fs = std::filesystem;

namespace zvtest {
namespace {

const Bytes kUpdateFrame = {':', 'U', 'P', 'D', 'A', 'T', 'E', ' ', 0x0A, 0x00};

class FirmwareTest : public DialogFixture {
 protected:
  void TearDown() override {
    DialogFixture::TearDown();
    std::error_code ec;
    fs::remove(file_, ec);
  }
  std::string WriteFile(const std::string& text) {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    file_ = fs::temp_directory_path() / (std::string("zv-") + info->name() + ".hex");
    std::ofstream(file_, std::ios::binary) << text;
    return file_.string();
  }
  void Choose(const std::string& path) {
    shell.answers.push_back(path);
    ASSERT_TRUE(W().UserClick(IDC_OPEN_FIRMWARE));
    W().ResetContent(IDC_LOG);
  }
  fs::path file_;
};

// 100 bytes 0x00..0x63 behind an extended linear address record, CR LF
// line ends, and a line after the end line that must never be read.
const std::string k100Bytes = std::string(kHundredBytesHex) + "this is not read\r\n";

TEST_F(FirmwareTest, OpenShowsTheFileAndEnablesDownloadWhenConnected) {
  std::string path = WriteFile(":00000001FF\n");
  shell.answers.push_back(path);
  ASSERT_TRUE(W().UserClick(IDC_OPEN_FIRMWARE));
  EXPECT_EQ(shell.lastSpec.defaultExt, "HEX");
  EXPECT_EQ(shell.lastSpec.initialName, "ZV40*.hex");
  EXPECT_EQ(shell.lastSpec.filterText, "Executable Files (*.hex) ");
  EXPECT_EQ(shell.lastSpec.pattern, "*.HEX");
  EXPECT_EQ(Log(), std::vector<std::string>{file_.filename().string()});
  EXPECT_EQ(W().Text(IDC_FIRMWARE_PATH), path);
  EXPECT_EQ(dlg->m_strFirmwarePath, path);
  EXPECT_FALSE(W().Enabled(IDC_FIRMWARE_DOWNLOAD)) << "disconnected";

  // Cancelled: nothing changes.
  W().UserClick(IDC_OPEN_FIRMWARE);
  EXPECT_EQ(dlg->m_strFirmwarePath, path);
  EXPECT_EQ(Log().size(), 1u);

  Connect();
  W().Enable(IDC_FIRMWARE_DOWNLOAD, false);
  Choose(path);
  EXPECT_TRUE(W().Enabled(IDC_FIRMWARE_DOWNLOAD));
}

TEST_F(FirmwareTest, UpgradeOfOneHundredBytes) {
  Connect();
  Choose(WriteFile(k100Bytes));
  ASSERT_TRUE(W().UserClick(IDC_FIRMWARE_DOWNLOAD));
  EXPECT_EQ(dlg->m_nState, STATE_FIRMWARE_DOWNLOAD);
  EXPECT_EQ(dlg->m_nFirmwareLength, 100);
  PumpUntilIdle();

  auto frames = peer->Frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0], kUpdateFrame);
  for (int k = 0; k < 2; ++k) {
    Bytes want(64, 0x00);
    want[0] = ':';
    want[63] = 0x0A;
    for (int i = 0; i < 62 && k * 62 + i < 100; ++i) want[1 + i] = static_cast<std::uint8_t>(k * 62 + i);
    EXPECT_EQ(frames[1 + k], want) << "data frame " << k;
  }
  EXPECT_EQ(S(frames[3]).substr(0, 5), ":END\n");
  EXPECT_EQ(Log(), (std::vector<std::string>{"开始解析文件...", "解析完成，开始下载...", "程序下载成功"}));
  EXPECT_EQ(dlg->m_nState, STATE_IDLE);
}

TEST_F(FirmwareTest, EmptyImageEndsAtOnce) {
  Connect();
  Choose(WriteFile(":00000001FF\n"));
  W().UserClick(IDC_FIRMWARE_DOWNLOAD);
  PumpUntilIdle();
  EXPECT_EQ(peer->Texts(), (std::vector<std::string>{":UPDATE ", ":END"}));
  EXPECT_EQ(LastLog(), "程序下载成功");
}

TEST_F(FirmwareTest, FileErrorsSendNothing) {
  const std::string parseFailed = "升级文件错误，请重新选择";
  const std::string cannotOpen = "无法打开文件，请重新选择";
  struct {
    const char* name;
    std::string path;  // empty: no file chosen
    std::vector<std::string> log;
  } cases[] = {
      {"no file chosen", "", {parseFailed}},
      {"missing file", (fs::temp_directory_path() / "zv-no-such-file.hex").string(), {cannotOpen, parseFailed}},
      {"a folder", fs::temp_directory_path().string(), {cannotOpen, parseFailed}},
      {"checksum", WriteFile(":0400000012345679E8\n:00000001FF\n"), {parseFailed}},
  };
  Connect();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    dlg->m_strFirmwarePath = c.path;
    W().ResetContent(IDC_LOG);
    ASSERT_TRUE(W().UserClick(IDC_FIRMWARE_DOWNLOAD));
    c.log.insert(c.log.begin(), "开始解析文件...");
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(dlg->m_nState, STATE_IDLE);
    EXPECT_TRUE(W().Enabled(IDC_FIRMWARE_DOWNLOAD));
  }
  EXPECT_TRUE(peer->Frames().empty());
}

TEST_F(FirmwareTest, UnansweredUpdateLeavesTheWindowIdle) {
  // Unanswered, the instrument may have entered its download mode: ":STOP"
  // takes it out again. Either way the log ends with the failure.
  struct {
    std::optional<std::string> reply;
    std::vector<std::string> log;
    std::vector<std::string> frames;
  } cases[] = {
      {"Xrefused\n", {"开始解析文件...", "解析完成，开始下载...", "程序下载失败"}, {":UPDATE "}},
      {std::nullopt, {"开始解析文件...", "解析完成，开始下载...", "仪器无应答，请检查连接", "程序下载失败"},
       {":UPDATE ", ":STOP "}},
  };
  Connect();
  Choose(WriteFile(k100Bytes));
  for (auto& c : cases) {
    W().ResetContent(IDC_LOG);
    peer->ClearFrames();
    peer->Queue(c.reply);
    W().UserClick(IDC_FIRMWARE_DOWNLOAD);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(peer->Frames().at(0), kUpdateFrame);
    EXPECT_EQ(peer->Texts(), c.frames);
    EXPECT_EQ(dlg->m_nState, STATE_IDLE);
    EXPECT_FALSE(dlg->TransferRunning());
    EXPECT_TRUE(W().Enabled(IDC_FIRMWARE_DOWNLOAD));
    EXPECT_TRUE(W().Enabled(IDC_CONNECT));
    EXPECT_EQ(dlg->m_nFirmwareLength, 100) << "the image stays parsed";
  }
}

TEST_F(FirmwareTest, RefusedWhileAFirmwareTransferRuns) {
  Connect();
  Choose(WriteFile(k100Bytes));
  HoldAtFirstDataFrame();
  W().UserClick(IDC_FIRMWARE_DOWNLOAD);
  ASSERT_TRUE(peer->WaitFrames(2));
  ASSERT_EQ(dlg->m_nState, STATE_FIRMWARE_DOWNLOAD);
  ASSERT_FALSE(W().Enabled(IDC_FIRMWARE_DOWNLOAD));

  // A file whose parse would fail: it must not be read.
  std::ofstream(file_, std::ios::binary | std::ios::trunc) << "garbage\n";
  Choose(file_.string());
  ASSERT_TRUE(W().Enabled(IDC_FIRMWARE_DOWNLOAD)) << "choosing a file enables the button even now";
  W().UserClick(IDC_FIRMWARE_DOWNLOAD);
  EXPECT_EQ(Log(), std::vector<std::string>{"正在进行下载任务，请等下载结束后重试"});
  EXPECT_EQ(dlg->m_nFirmwareLength, 100);

  peer->Release();
  PumpUntilIdle();
  EXPECT_EQ(LastLog(), "程序下载成功");
  EXPECT_EQ(peer->Frames().size(), 4u);
}

TEST_F(FirmwareTest, RefusedInEveryOtherState) {
  Connect();
  Choose(WriteFile(":00000001FF\n"));
  dlg->m_nFirmwareLength = 12345;
  for (int state : {STATE_IMAGE_DOWNLOAD, STATE_DISCONNECTED}) {
    W().ResetContent(IDC_LOG);
    dlg->m_nState = state;
    dlg->OnFirmwareDownload();
    EXPECT_EQ(Log(), std::vector<std::string>{"正在进行下载任务，请等下载结束后重试"}) << state;
  }
  EXPECT_EQ(dlg->m_nFirmwareLength, 12345) << "no file read";
  EXPECT_TRUE(peer->Frames().empty());
}

}  // namespace
}  // namespace zvtest
