#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "production/Download.h"
#include "support/DialogFixture.h"
#include "support/TestFiles.h"

using namespace zv::res;
namespace fs = std::filesystem;

namespace zvtest {
namespace {

// Spelled out byte by byte, with the blank, the line feed and the zero after it, so the check does
// not lean on the code that builds frames.
const Bytes kUpdateFrame = {':', 'U', 'P', 'D', 'A', 'T', 'E', ' ', 0x0A, 0x00};

class FirmwareTest : public DialogFixture {
 protected:
  void TearDown() override {
    DialogFixture::TearDown();
    std::error_code ec;
    for (const fs::path& f : files_) fs::remove(f, ec);
  }
  // A new file each time; file_ is the last one.
  std::string WriteFile(const std::string& text) {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    file_ = fs::temp_directory_path() / (std::string("zv-") + info->name() + "-" + std::to_string(getpid()) + "-" +
                                         std::to_string(files_.size()) + ".hex");
    files_.push_back(file_);
    std::ofstream(file_, std::ios::binary) << text;
    return file_.string();
  }
  void Choose(const std::string& path) {
    shell.answers.push_back(path);
    ASSERT_TRUE(W().UserClick(IDC_OPEN_FIRMWARE));
    W().ResetContent(IDC_LOG);
  }
  fs::path file_;
  std::vector<fs::path> files_;
};

// 100 bytes 0x00..0x63 behind an extended linear address record, CR LF
// line ends, and a blank line after the end line.
const std::string k100Bytes = std::string(kHundredBytesHex) + "\r\n";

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
  EXPECT_EQ(dlg->State().FirmwarePath(), path);
  EXPECT_FALSE(W().Enabled(IDC_FIRMWARE_DOWNLOAD)) << "disconnected";

  // Cancelled: nothing changes.
  W().UserClick(IDC_OPEN_FIRMWARE);
  EXPECT_EQ(dlg->State().FirmwarePath(), path);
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
  EXPECT_EQ(dlg->State().Value(), STATE_FIRMWARE_DOWNLOAD);
  EXPECT_EQ(dlg->State().FirmwareLength(), 100);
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
  EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
}

TEST_F(FirmwareTest, FileErrorsSendNothing) {
  const std::string parseFailed = "升级文件错误，请重新选择";
  const std::string cannotOpen = "无法打开文件，请重新选择";
  struct {
    const char* name;
    std::string path;
    std::vector<std::string> log;  // after "开始解析文件..."
  } cases[] = {
      {"missing file", (fs::temp_directory_path() / "zv-no-such-file.hex").string(), {cannotOpen, parseFailed}},
      {"a folder", fs::temp_directory_path().string(), {cannotOpen, parseFailed}},
      {"a device that never ends", "/dev/zero", {cannotOpen, parseFailed}},
      {"checksum", WriteFile(":0400000012345679E8\n:00000001FF\n"), {"第1行：校验和错误", parseFailed}},
      {"empty file", WriteFile(""), {"文件中没有程序数据", parseFailed}},
      {"end line alone", WriteFile(":00000001FF\n"), {"文件中没有程序数据", parseFailed}},
      {"odd digits", WriteFile(":020000040800F2\n:0400000012345678E8F\n"), {"第2行：数字个数为奇数", parseFailed}},
      {"two regions",
       WriteFile(":020000040800F2\n:0400000012345678E8\n:020000040802F0\n:0400000012345678E8\n:00000001FF\n"),
       {"第4行：地址不连续，应为0x08000004，实为0x08020000", parseFailed}},
  };
  Connect();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    dlg->SetFirmwarePath(c.path);
    W().ResetContent(IDC_LOG);
    ASSERT_TRUE(W().UserClick(IDC_FIRMWARE_DOWNLOAD));
    c.log.insert(c.log.begin(), "开始解析文件...");
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
    EXPECT_TRUE(W().Enabled(IDC_FIRMWARE_DOWNLOAD));
  }
  EXPECT_TRUE(peer->Frames().empty());
}

TEST_F(FirmwareTest, DownloadBeforeAFileIsChosen) {
  Connect();
  ASSERT_TRUE(W().UserClick(IDC_FIRMWARE_DOWNLOAD));
  EXPECT_EQ(Log(), std::vector<std::string>{"请先选择升级文件"});
  EXPECT_TRUE(peer->Frames().empty());
}

// The image buffer holds what the last file left; a shorter file after it
// must send only its own bytes, padded with zeros.
TEST_F(FirmwareTest, ShorterFileAfterALongerOne) {
  Connect();
  Choose(WriteFile(k100Bytes));
  W().UserClick(IDC_FIRMWARE_DOWNLOAD);
  PumpUntilIdle();
  ASSERT_EQ(LastLog(), "程序下载成功");

  peer->ClearFrames();
  // Rewritten under the same path and not chosen again, so the download has to read the file
  // afresh on the click.
  std::ofstream(file_, std::ios::binary | std::ios::trunc) << ":03000000AABBCCCC\n:00000001FF\n";
  W().UserClick(IDC_FIRMWARE_DOWNLOAD);
  PumpUntilIdle();
  auto frames = peer->Frames();
  ASSERT_EQ(frames.size(), 3u);
  Bytes want(64, 0x00);
  want[0] = ':';
  want[1] = 0xAA;
  want[2] = 0xBB;
  want[3] = 0xCC;
  want[63] = 0x0A;
  // Without clearing, position 4 would still hold 0x03, the fourth byte of the longer file.
  EXPECT_EQ(frames[1], want);
  EXPECT_EQ(LastLog(), "程序下载成功");
}

TEST_F(FirmwareTest, ImageUpTo524288Bytes) {
  Connect();
  dlg->SetFirmwarePath(WriteFile(HexText(Bytes(524288, 0xA5))));
  ASSERT_TRUE(dlg->ReadChosenFile(zv::TransferKind::Firmware).Ok());
  EXPECT_EQ(dlg->State().FirmwareLength(), 524288);

  // 32769 records of 16 bytes and 9 extended address records, the 32769th
  // data record is line 32778.
  Choose(WriteFile(HexText(Bytes(524289, 0xA5))));
  W().UserClick(IDC_FIRMWARE_DOWNLOAD);
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"开始解析文件...", "第32778行：程序超过524288字节", "升级文件错误，请重新选择"}));
  EXPECT_TRUE(peer->Frames().empty());
}

TEST_F(FirmwareTest, AFailedUpdateLeavesTheWindowIdleAndStopsAnUnknownState) {
  // Unanswered or answered with a garbled line, the instrument may have
  // entered its download mode: ":STOP" takes it out again. "Rexecu error"
  // says it did not. Either way the log ends with the failure.
  struct {
    std::optional<std::string> reply;
    std::vector<std::string> log;
    std::vector<std::string> frames;
  } cases[] = {
      {"Xrefused\n", {"开始解析文件...", "解析完成，开始下载...", "程序下载失败"}, {":UPDATE ", ":STOP "}},
      {"Rexecu error\n", {"开始解析文件...", "解析完成，开始下载...", "程序下载失败"}, {":UPDATE "}},
      {std::nullopt,
       {"开始解析文件...", "解析完成，开始下载...", "仪器无应答，请检查连接", "程序下载失败"},
       {":UPDATE ", ":STOP "}},
  };
  Connect();
  Choose(WriteFile(k100Bytes));
  for (auto& c : cases) {
    W().ResetContent(IDC_LOG);
    peer->ClearFrames();
    peer->Queue(c.reply);
    W().UserClick(IDC_FIRMWARE_DOWNLOAD);
    PumpUntilIdle();  // the worker sends the opening command
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(peer->Frames().at(0), kUpdateFrame);
    EXPECT_EQ(peer->Texts(), c.frames);
    EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
    EXPECT_FALSE(dlg->TransferRunning());
    EXPECT_TRUE(W().Enabled(IDC_FIRMWARE_DOWNLOAD));
    EXPECT_TRUE(W().Enabled(IDC_CONNECT));
    EXPECT_EQ(dlg->State().FirmwareLength(), 100) << "the image stays parsed";
  }
}

TEST_F(FirmwareTest, RefusedWhileAFirmwareTransferRuns) {
  Connect();
  Choose(WriteFile(k100Bytes));
  HoldAtFirstDataFrame();
  W().UserClick(IDC_FIRMWARE_DOWNLOAD);
  ASSERT_TRUE(peer->WaitFrames(2));
  ASSERT_EQ(dlg->State().Value(), STATE_FIRMWARE_DOWNLOAD);
  ASSERT_FALSE(W().Enabled(IDC_FIRMWARE_DOWNLOAD));

  // A file whose parse would fail: it must not be read.
  std::ofstream(file_, std::ios::binary | std::ios::trunc) << "garbage\n";
  Choose(file_.string());
  ASSERT_TRUE(W().Enabled(IDC_FIRMWARE_DOWNLOAD)) << "choosing a file enables the button even now";
  W().UserClick(IDC_FIRMWARE_DOWNLOAD);
  EXPECT_EQ(Log(), std::vector<std::string>{"正在进行下载任务，请等下载结束后重试"});
  EXPECT_EQ(dlg->State().FirmwareLength(), 100);

  peer->Release();
  PumpUntilIdle();
  EXPECT_EQ(LastLog(), "程序下载成功");
  EXPECT_EQ(peer->Frames().size(), 4u);
}

TEST_F(FirmwareTest, RefusedInEveryOtherState) {
  Connect();
  Choose(WriteFile(":00000001FF\n"));
  dlg->LoadFirmware(std::vector<std::uint8_t>(12345, 0x00));
  for (int state : {STATE_IMAGE_DOWNLOAD, STATE_DISCONNECTED}) {
    W().ResetContent(IDC_LOG);
    dlg->ForceState(state);
    dlg->OnFirmwareDownload();
    EXPECT_EQ(Log(), std::vector<std::string>{"正在进行下载任务，请等下载结束后重试"}) << state;
  }
  EXPECT_EQ(dlg->State().FirmwareLength(), 12345) << "no file read";
  EXPECT_TRUE(peer->Frames().empty());
}

}  // namespace
}  // namespace zvtest
