// The transfer machinery: worker loop, messages, cancel and early ends.
#include <thread>

#include "link/Frames.h"
#include "production/Download.h"
#include "support/DialogFixture.h"

using namespace zv::res;

namespace zvtest {
namespace {

// Runs real transfers against the scripted peer. The worker sends frames on a thread of its own,
// and PumpUntilIdle handles its messages on the test's thread until the dialog is idle again, so
// logs and controls are checked after pumping.
class DownloadTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    Connect();
  }
  // The pattern makes neighbouring bytes differ, so shifted data would show. ASSERT_TRUE leaves
  // only this helper, not the calling test.
  void StartFirmware(std::size_t n) {
    std::vector<std::uint8_t> image(n);
    for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
    dlg->LoadFirmware(std::move(image));
    ASSERT_TRUE(dlg->BeginTransfer(STATE_FIRMWARE_DOWNLOAD));
  }
  void StartImage() {
    std::vector<std::uint8_t> picture(kImageBytes);
    // The pattern repeats after 251 bytes, which is no multiple of the 62 data bytes in a frame,
    // so adjacent frames differ.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i % 251);
    dlg->LoadPicture(picture);
    ASSERT_TRUE(dlg->BeginTransfer(STATE_IMAGE_DOWNLOAD));
  }
  // Leaves out the opening command, which DataFrames subtracts separately.
  std::vector<std::string> Commands() {  // frames other than data frames
    std::vector<std::string> out;
    for (const std::string& t : peer->Texts())
      if (t.rfind(":END", 0) == 0 || t.rfind(":STOP", 0) == 0 || t.rfind(":SETFUNC", 0) == 0) out.push_back(t);
    return out;
  }
  // Frames after the opening command, data frames and commands alike.
  std::size_t DataFrames() { return peer->Frames().size() - Commands().size() - 1; }
};

TEST_F(DownloadTest, CompletePictureTransfer) {
  StartImage();
  EXPECT_EQ(dlg->State().Value(), STATE_IMAGE_DOWNLOAD);
  EXPECT_FALSE(W().Enabled(IDC_CONNECT));
  EXPECT_FALSE(W().Enabled(IDC_IMAGE_DOWNLOAD));
  EXPECT_TRUE(W().Enabled(IDC_IMAGE_CANCEL));
  PumpUntilIdle();

  auto frames = peer->Frames();
  // One opening command, 3097 data frames, then the end and set-function commands. 3096 full
  // frames of 62 bytes carry 191952 bytes and the last one carries 48, together 192000.
  ASSERT_EQ(frames.size(), 1 + 3097u + 2);
  EXPECT_EQ(frames[0], zv::BuildFrame(zv::FrameKind::DownloadDefault));
  Bytes last = frames[3097];
  // Data starts at index 1 of a frame, so the last 48 bytes fill indexes 1 to 48 and zeros pad the
  // rest up to index 62.
  EXPECT_TRUE(std::equal(dlg->State().ImageData().end() - 48, dlg->State().ImageData().end(), last.begin() + 1));
  for (int i = 49; i < 63; ++i) EXPECT_EQ(last[i], 0) << i;
  EXPECT_EQ(frames[3098], zv::BuildFrame(zv::FrameKind::End));
  EXPECT_EQ(frames[3099], zv::BuildFrame(zv::FrameKind::SetFunc));
  EXPECT_EQ(Log(), (std::vector<std::string>{"正在下载...", "默认出厂界面下载成功"}));
  EXPECT_EQ(W().Pos(IDC_PROGRESS), 100);
  EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
  EXPECT_TRUE(W().Enabled(IDC_CONNECT));
  EXPECT_TRUE(W().Enabled(IDC_IMAGE_DOWNLOAD));
  EXPECT_FALSE(W().Enabled(IDC_IMAGE_CANCEL));
}

// The instrument answers ":SETFUNC 1" after a moment; the next command
// must get its own reply, not that one.
TEST_F(DownloadTest, TheReadbackAfterAPictureIsTheMeasurement) {
  // The late answer to ":SETFUNC 1" is still on its way when the transfer is over. If the query
  // took it for its own reply, it would see "Rexecu success" instead of the measurement.
  peer->SetRule([](const Bytes& f) {
    if (S(f).rfind(":SETFUNC 1", 0) == 0) return ScriptedPeer::Answer{std::string("Rexecu success\n"), false, true};
    if (S(f).rfind(":MEASure", 0) == 0) return ScriptedPeer::Answer{std::string("R12.000V,1.000A\n")};
    return ScriptedPeer::DefaultRule(f);
  });
  StartImage();
  PumpUntilIdle();
  ASSERT_EQ(peer->Texts().back(), ":SETFUNC 1");
  EXPECT_TRUE(dlg->QueryMeasureAll("CH1"));
  EXPECT_EQ(LastLog(), "R12.000V,1.000A\n");
}

TEST_F(DownloadTest, FirmwareOfAHundredBytes) {
  StartFirmware(100);
  PumpUntilIdle();
  auto frames = peer->Frames();
  // 100 bytes make two data frames of 62 and 38 bytes between the opening command and the end.
  // Firmware has no set-function command after it.
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0], zv::BuildFrame(zv::FrameKind::Update));
  // Byte 99 is the 38th data byte of the second frame, at index 38. Its value is 182 (99 * 7 + 1 =
  // 694, modulo 256), so it cannot be mistaken for padding.
  EXPECT_EQ(frames[2][38], dlg->State().FirmwareData()[99]);
  for (int i = 39; i < 63; ++i) EXPECT_EQ(frames[2][i], 0) << i;
  EXPECT_EQ(frames[3], zv::BuildFrame(zv::FrameKind::End));
  EXPECT_EQ(W().Pos(IDC_PROGRESS), 100) << "the last frame's 62 bytes count only up to the end";
  EXPECT_EQ(Log(), std::vector<std::string>{"程序下载成功"});
  EXPECT_TRUE(W().Enabled(IDC_FIRMWARE_DOWNLOAD));
  EXPECT_FALSE(W().Enabled(IDC_FIRMWARE_CANCEL));
}

TEST_F(DownloadTest, EmptyImageEndsAtOnce) {
  // With nothing to send, the worker goes straight from the opening command to the end, and this
  // counts as a success.
  StartFirmware(0);
  PumpUntilIdle();
  EXPECT_EQ(peer->Texts(), (std::vector<std::string>{":UPDATE ", ":END"}));
  EXPECT_EQ(Log(), std::vector<std::string>{"程序下载成功"});
}

TEST_F(DownloadTest, CancelWhileTheWorkerWaitsForAReply) {
  // The hold has to be in place before the start, or the worker could run past the first data
  // frame before the cancel.
  HoldAtFirstDataFrame();
  StartImage();
  // Two frames are the opening command and the first data frame, so the worker is now waiting for
  // the held reply.
  ASSERT_TRUE(peer->WaitFrames(2));
  // The cancel ends the wait for the reply at once.
  std::thread ui([&] { dlg->OnCancelImageDownload(); });
  while (!dlg->GetSession().StopRequested()) std::this_thread::yield();
  // Releasing earlier could let the worker take the reply and send another data frame before the
  // stop flag is up. The cancel runs on its own thread so that this one is free to watch the flag
  // and release the peer.
  peer->Release();
  ui.join();
  PumpUntilIdle();
  EXPECT_EQ(DataFrames(), 1u);
  EXPECT_EQ(Commands(), std::vector<std::string>{":STOP "});
  EXPECT_EQ(Log(), (std::vector<std::string>{"正在下载...", "自定义界面下载终止"}));
  EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
  EXPECT_TRUE(dlg->GetSession().StopRequested()) << "the flag stays up until the next start";
}

// The instrument has stopped: the transfer is not ended as if complete.
TEST_F(DownloadTest, CancelDuringTheLastFrameTerminates) {
  HoldAtFirstDataFrame();
  // Exactly one data frame, so the cancel arrives when all the data has been sent and only ":END"
  // remains.
  StartFirmware(62);
  ASSERT_TRUE(peer->WaitFrames(2));
  std::thread ui([&] { dlg->OnCancelFirmwareDownload(); });
  while (!dlg->GetSession().StopRequested()) std::this_thread::yield();
  peer->Release();
  ui.join();
  PumpUntilIdle();
  EXPECT_EQ(Commands(), std::vector<std::string>{":STOP "});
  EXPECT_EQ(Log(), std::vector<std::string>{"程序下载终止"});
}

// ":STOP" stops the instrument whichever button sent it.
TEST_F(DownloadTest, EitherCancelButtonStopsEitherTransfer) {
  struct {
    bool picture;
    std::string terminated;
  } cases[] = {{true, "自定义界面下载终止"}, {false, "程序下载终止"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminated);
    peer->ClearFrames();
    W().ResetContent(IDC_LOG);
    HoldAtFirstDataFrame();
    if (c.picture)
      StartImage();
    else
      StartFirmware(62 * 10);
    ASSERT_TRUE(peer->WaitFrames(2));
    // Each transfer is cancelled with the other one's handler. The log line has to follow the
    // running transfer, not the button.
    std::thread ui([&] { c.picture ? dlg->OnCancelFirmwareDownload() : dlg->OnCancelImageDownload(); });
    while (!dlg->GetSession().StopRequested()) std::this_thread::yield();
    peer->Release();
    ui.join();
    PumpUntilIdle();
    EXPECT_EQ(DataFrames(), 1u);
    EXPECT_EQ(Commands(), std::vector<std::string>{":STOP "}) << "no :END, no :SETFUNC 1";
    EXPECT_EQ(Log().back(), c.terminated);
    EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
  }
}

// Without a transfer the button still tells the instrument to stop, and
// leaves nothing behind that would stop the next operation.
TEST_F(DownloadTest, CancelButtonWithoutTransferStillStops) {
  dlg->OnCancelFirmwareDownload();
  EXPECT_EQ(peer->Texts(), std::vector<std::string>{":STOP "});
  // A flag left up here would end the transfer below before it had finished.
  EXPECT_FALSE(dlg->GetSession().StopRequested());
  StartFirmware(10);
  PumpUntilIdle();
  EXPECT_EQ(Log(), std::vector<std::string>{"程序下载成功"});
}

// An incomplete transfer is never reported as a success.
TEST_F(DownloadTest, EarlyEnds) {
  struct Case {
    const char* name;
    ScriptedPeer::Answer third;
    std::vector<std::string> log;
    bool stopSent;
    int state;
  } cases[] = {
      {"reply not beginning with R", {std::string("XX\n")}, {"程序下载失败"}, true, STATE_IDLE},
      {"instrument reports an error", {std::string("Rexecu error\n")}, {"程序下载失败"}, true, STATE_IDLE},
      {"no reply", {std::nullopt}, {"仪器无应答，请检查连接", "程序下载失败"}, true, STATE_IDLE},
      {"hang-up", {std::nullopt, true}, {"串口连接已断开", "程序下载失败"}, false, STATE_DISCONNECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A hang-up closes the port, so a case that follows one has to connect again.
    if (!peer->Open()) Connect();
    peer->ClearFrames();
    W().ResetContent(IDC_LOG);
    int frame = 0;  // the opening command is the first
    peer->SetRule([&](const Bytes& f) {
      // Counts the opening command as 1, so the fourth frame is the third data frame. It gets the
      // case's answer, and the transfer ends after 3 of the 10 frames that 620 bytes need.
      if (++frame == 4) return c.third;
      return ScriptedPeer::DefaultRule(f);
    });
    StartFirmware(62 * 10);
    PumpUntilIdle();
    // The rule refers to the counter of this pass, so it has to be replaced before the counter
    // goes out of scope.
    peer->SetRule(ScriptedPeer::DefaultRule);
    EXPECT_EQ(DataFrames(), 3u);
    // After a hang-up there is no line left to carry ":STOP", so none is expected. In the other
    // cases the instrument may still be waiting for data and is told to stop.
    EXPECT_EQ(Commands(), c.stopSent ? std::vector<std::string>{":STOP "} : std::vector<std::string>{});
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(dlg->State().Value(), c.state);
    EXPECT_FALSE(W().Enabled(IDC_FIRMWARE_CANCEL));
    EXPECT_EQ(W().Enabled(IDC_FIRMWARE_DOWNLOAD), c.state == STATE_IDLE);
  }
}

// An ":END" refused or unanswered is a failure, and the instrument's
// download, which may still be open, is stopped as a cancelled one is.
TEST_F(DownloadTest, AFailedEndIsAFailureAndStopsTheInstrument) {
  struct Case {
    const char* name;
    ScriptedPeer::Answer end;
    std::vector<std::string> log;
  } cases[] = {
      {"reply not beginning with R", {std::string("Xno\n")}, {"正在下载...", "默认出厂界面下载失败"}},
      {"instrument reports an error", {std::string("Rexecu error\n")}, {"正在下载...", "默认出厂界面下载失败"}},
      {"no reply", {std::nullopt}, {"正在下载...", "仪器无应答，请检查连接", "默认出厂界面下载失败"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer->ClearFrames();
    W().ResetContent(IDC_LOG);
    // Only ":END" gets the case's answer, so the failure comes after all 3097 data frames were
    // accepted.
    peer->SetRule([&c](const Bytes& f) {
      if (S(f).rfind(":END", 0) == 0) return c.end;
      return ScriptedPeer::DefaultRule(f);
    });
    StartImage();
    PumpUntilIdle();
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(Commands(), (std::vector<std::string>{":END", ":STOP "})) << "no :SETFUNC 1 after a failed end";
    EXPECT_EQ(DataFrames(), 3097u);
    EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
    EXPECT_TRUE(W().Enabled(IDC_IMAGE_DOWNLOAD));
  }
}

TEST_F(DownloadTest, ClosingTheWindowStopsAndJoinsTheWorker) {
  HoldAtFirstDataFrame();
  StartFirmware(62 * 50);
  ASSERT_TRUE(peer->WaitFrames(2));
  // The close handler waits for the worker, which in turn waits for the held reply. Called on this
  // thread, it would leave nobody to release the peer.
  std::thread ui([&] { dlg->OnClose(); });
  while (!dlg->GetSession().StopRequested()) std::this_thread::yield();
  peer->Release();
  ui.join();
  EXPECT_TRUE(shell.ended);
  // Checked without pumping any messages: the close handler itself has to have joined the worker
  // by the time it returns.
  EXPECT_FALSE(dlg->TransferRunning());
  EXPECT_EQ(Commands(), std::vector<std::string>{":STOP "});
}

}  // namespace
}  // namespace zvtest
