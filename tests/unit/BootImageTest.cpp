/*
 * Drives the window through choosing a boot picture, converting it to two-byte pixels and sending
 * it to a scripted instrument. A test puts a picture in images under a path, queues that path as
 * the file dialog's answer and clicks the download button; the pixels then land in the dialog's
 * State().ImageData() and go out as frames that peer records. The log lines, the state value and
 * those frames are what is checked. Tests that need a transfer caught midway call
 * HoldAtFirstDataFrame() before starting it, then wait for the frames to arrive.
 */
#include <algorithm>
#include <array>
#include <functional>

#include "production/Download.h"
#include "support/DialogFixture.h"

using namespace zv::res;

namespace zvtest {
namespace {

using Colour = std::array<std::uint8_t, 3>;

// Appends three bytes a pixel with x running fastest, so the buffer holds the top row first, left
// to right. The default size gives 288000 bytes; other sizes serve the refusal test.
zv::RgbImage Picture(std::function<Colour(int x, int y)> colour, int w = 400, int h = 240) {
  zv::RgbImage img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Colour c = colour(x, y);
      img.rgb.insert(img.rgb.end(), c.begin(), c.end());
    }
  return img;
}

const std::string kFormatError = "该图片格式错误，请重新文件为400X240的bmp图片文件";
const std::string kBusy = "正在进行下载任务，请等下载结束后重试";

class BootImageTest : public DialogFixture {
 protected:
  // The answer is queued before the click because the click is what consumes it.
  void Choose(const std::string& path) {
    shell.answers.push_back(path);
    ASSERT_TRUE(W().UserClick(IDC_OPEN_IMAGE));
  }
  // Loads a buffer of one repeated byte, so that a test can tell afterwards whether a conversion
  // has overwritten it.
  void Fill(std::uint8_t v) { dlg->LoadPicture(std::vector<std::uint8_t>(kImageBytes, v)); }
};

TEST_F(BootImageTest, OpenSetsThePathAndCancelKeepsIt) {
  Choose("/pictures/boot.bmp");
  EXPECT_EQ(shell.lastSpec.defaultExt, "bmp");
  EXPECT_EQ(shell.lastSpec.initialName, "*.bmp");
  EXPECT_EQ(shell.lastSpec.filterText, "Executable Files (*.bmp)");
  EXPECT_EQ(shell.lastSpec.pattern, "*.bmp");
  EXPECT_EQ(W().Text(IDC_IMAGE_PATH), "/pictures/boot.bmp");
  EXPECT_EQ(dlg->State().ImagePath(), "/pictures/boot.bmp");
  // No answer is queued this time, which stands for a cancelled dialog.
  W().UserClick(IDC_OPEN_IMAGE);  // cancelled
  EXPECT_EQ(W().Text(IDC_IMAGE_PATH), "/pictures/boot.bmp");
  EXPECT_EQ(dlg->State().ImagePath(), "/pictures/boot.bmp");
  EXPECT_TRUE(Log().empty());
}

// The picture beside its path is read when chosen and is what is sent; a
// file that is refused leaves none, and says so only when it is to be sent.
TEST_F(BootImageTest, TheChosenPictureShowsWhatIsSent) {
  images.images["/p/red.bmp"] = Picture([](int, int) { return Colour{255, 0, 0}; });
  Choose("/p/red.bmp");
  const auto shown = W().State(IDC_IMAGE_PREVIEW).image;
  ASSERT_NE(shown, nullptr);
  // 400 x 240 pixels at two bytes each.
  ASSERT_EQ(shown->size(), 192000u);
  // Red keeps the top five bits of the 16-bit pixel: 0xF800, stored low byte first as 00 F8.
  EXPECT_EQ((*shown)[0], 0x00);
  EXPECT_EQ((*shown)[1], 0xF8);
  EXPECT_TRUE(Log().empty());

  Choose("/p/missing.bmp");
  EXPECT_EQ(W().State(IDC_IMAGE_PREVIEW).image, nullptr);
  EXPECT_TRUE(Log().empty());

  Choose("/p/red.bmp");
  Connect();
  ASSERT_TRUE(W().UserClick(IDC_IMAGE_DOWNLOAD));
  PumpUntilIdle();
  ASSERT_NE(W().State(IDC_IMAGE_PREVIEW).image, nullptr);
  // The preview must equal the buffer that is sent, byte for byte, not merely look like the same
  // picture.
  EXPECT_TRUE(std::equal(dlg->State().ImageData().begin(), dlg->State().ImageData().end(),
                         W().State(IDC_IMAGE_PREVIEW).image->begin()));
}

TEST_F(BootImageTest, DownloadsTheConvertedPicture) {
  // One red pixel in a field of another colour shows up byte or pixel swaps. {0x12, 0x34, 0x56}
  // reduces to 5, 6 and 5 bits as 2, 13 and 10, which pack to 0x11AA and are sent as AA 11.
  images.images["/p/red.bmp"] = Picture([](int x, int y) {
    return x == 0 && y == 0 ? Colour{255, 0, 0} : Colour{0x12, 0x34, 0x56};
  });
  Connect();
  Choose("/p/red.bmp");
  ASSERT_TRUE(W().UserClick(IDC_IMAGE_DOWNLOAD));
  EXPECT_EQ(dlg->State().Value(), STATE_IMAGE_DOWNLOAD);
  PumpUntilIdle();
  EXPECT_EQ(dlg->GetSession().Total(), 192000u);

  auto frames = peer->Frames();
  // One opening command, the data frames and two closing commands. 192000 bytes at 62 a frame fill
  // 3096 frames and leave 48 bytes for the last.
  ASSERT_EQ(frames.size(), 1u + 3097u + 2u);
  EXPECT_EQ(frames[0], B(":DOWNLOADDEFAULT\n"));
  EXPECT_EQ(Bytes(frames[1].begin(), frames[1].begin() + 5), (Bytes{0x3A, 0x00, 0xF8, 0xAA, 0x11}));
  // The data frames carry the converted picture, nothing else.
  Bytes payload;
  // Byte 0 of a data frame is the 0x3A lead; the 62 bytes after it are picture data.
  for (std::size_t k = 1; k <= 3097; ++k) payload.insert(payload.end(), frames[k].begin() + 1, frames[k].begin() + 63);
  Bytes want(dlg->State().ImageData().begin(), dlg->State().ImageData().end());
  // The last frame's 48 bytes are padded with 14 zeros, so the expected payload grows to 192014
  // bytes.
  want.resize(3097 * 62, 0x00);
  EXPECT_EQ(payload, want);
  EXPECT_EQ(peer->Texts()[3098], ":END");
  EXPECT_EQ(peer->Texts()[3099], ":SETFUNC 1");
  EXPECT_EQ(Log(), (std::vector<std::string>{"正在解析文件，请稍后", "图片解析成功，开始准备下载。", "正在下载...",
                                             "默认出厂界面下载成功"}));
}

TEST_F(BootImageTest, PixelsGoTopRowFirstLeftToRight) {
  // Each corner has its own colour, so a flipped or mirrored conversion fails on a named corner;
  // the pixel at 400 also catches a wrong row length.
  images.images["/p/corners.bmp"] = Picture([](int x, int y) {
    if (y == 0) return x == 0 ? Colour{255, 0, 0} : x == 399 ? Colour{0, 255, 0} : Colour{0, 0, 0};
    if (y == 1 && x == 0) return Colour{0x12, 0x34, 0x56};
    if (y == 239) return x == 0 ? Colour{0, 0, 255} : x == 399 ? Colour{255, 255, 255} : Colour{0, 0, 0};
    return Colour{0, 0, 0};
  });
  dlg->SetImagePath("/p/corners.bmp");
  ASSERT_TRUE(dlg->ReadChosenFile(zv::TransferKind::Picture).Ok());
  // Gives the low and high byte of pixel p, where p is y * 400 + x: the bottom-right corner is 239
  // * 400 + 399 = 95999.
  auto at = [this](int p) {
    return std::pair<int, int>(dlg->State().ImageData()[2 * p], dlg->State().ImageData()[2 * p + 1]);
  };
  EXPECT_EQ(at(0), std::pair(0x00, 0xF8)) << "top-left";
  EXPECT_EQ(at(399), std::pair(0xE0, 0x07)) << "top-right";
  EXPECT_EQ(at(400), std::pair(0xAA, 0x11)) << "second row, left";
  EXPECT_EQ(at(239 * 400), std::pair(0x1F, 0x00)) << "bottom-left";
  EXPECT_EQ(at(95999), std::pair(0xFF, 0xFF)) << "bottom-right";
}

TEST_F(BootImageTest, RefusalsLeaveThePictureAndSendNothing) {
  // Width and height are swapped, so the pixel count is still right and only a check of the
  // dimensions can refuse it.
  images.images["/p/tall.bmp"] = Picture([](int, int) { return Colour{255, 255, 255}; }, 240, 400);
  struct {
    const char* path;  // nullptr: nothing chosen
    // The row without a path must come first, since a chosen path stays set for the rows after it.
    std::vector<std::string> log;
  } cases[] = {
      {nullptr, {"请先选择图片"}},
      // The cause first, then the refusal.
      {"/p/missing.bmp", {"正在解析文件，请稍后", "无法打开文件，请重新选择", kFormatError}},
      {"/p/tall.bmp", {"正在解析文件，请稍后", "图片尺寸不是400X240", kFormatError}},
  };
  Connect();
  // 0x5A marks the old picture; any refused file that touched the buffer would break the check
  // after the loop.
  Fill(0x5A);
  for (auto& c : cases) {
    if (c.path) Choose(c.path);
    // Cleared after choosing, so the log compared below comes from the download click alone.
    W().ResetContent(IDC_LOG);
    W().UserClick(IDC_IMAGE_DOWNLOAD);
    EXPECT_EQ(Log(), c.log) << (c.path ? c.path : "(none)");
    EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
  }
  EXPECT_TRUE(
      std::all_of(dlg->State().ImageData().begin(), dlg->State().ImageData().end(), [](auto b) { return b == 0x5A; }));
  EXPECT_TRUE(peer->Frames().empty());
}

TEST_F(BootImageTest, RejectedOpeningLeavesTheWindowIdle) {
  images.images["/p/a.bmp"] = Picture([](int, int) { return Colour{0, 0, 0}; });
  Connect();
  Choose("/p/a.bmp");
  // Queued before the click, so it is waiting as the reply to the opening command.
  peer->Queue("Xno\n");
  W().UserClick(IDC_IMAGE_DOWNLOAD);
  PumpUntilIdle();  // the worker sends the opening command
  EXPECT_EQ(Log(), (std::vector<std::string>{"正在解析文件，请稍后", "图片解析成功，开始准备下载。", "正在下载...",
                                             "默认出厂界面下载失败"}));
  // A garbled answer: the instrument may have opened its download all the same.
  EXPECT_EQ(peer->Texts(), (std::vector<std::string>{":DOWNLOADDEFAULT", ":STOP "}));
  EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
  EXPECT_FALSE(dlg->TransferRunning());
  EXPECT_TRUE(W().Enabled(IDC_IMAGE_DOWNLOAD));
  EXPECT_TRUE(W().Enabled(IDC_CONNECT));

  // The operator can try again at once.
  HoldAtFirstDataFrame();
  W().UserClick(IDC_IMAGE_DOWNLOAD);
  EXPECT_EQ(dlg->State().Value(), STATE_IMAGE_DOWNLOAD);
  // Frames count from the start of the test: two from the failed attempt, then the new opening
  // command and the held data frame.
  ASSERT_TRUE(peer->WaitFrames(4));
}

TEST_F(BootImageTest, DuringAFirmwareTransferConvertsButSendsNothing) {
  images.images["/p/blue.bmp"] = Picture([](int, int) { return Colour{0, 0, 255}; });
  Connect();
  Choose("/p/blue.bmp");
  dlg->LoadFirmware(std::vector<std::uint8_t>(100, 0x00));
  HoldAtFirstDataFrame();
  ASSERT_TRUE(dlg->BeginTransfer(STATE_FIRMWARE_DOWNLOAD));
  // ":UPDATE" and the held data frame: released any sooner, the hold
  // would come after the release and wait out the reply time-out.
  ASSERT_TRUE(peer->WaitFrames(2));
  // Zeroed so that the 0x1F checked below, the low byte of blue (0x001F), can only come from the
  // new conversion.
  Fill(0x00);

  ASSERT_TRUE(W().UserClick(IDC_IMAGE_DOWNLOAD)) << "stays enabled during a firmware transfer";
  EXPECT_EQ(Log(), (std::vector<std::string>{"正在解析文件，请稍后", kBusy}));
  EXPECT_EQ(dlg->State().ImageData()[0], 0x1F) << "converted all the same";
  // Still the 100 firmware bytes: the click has not replaced the running session's data.
  EXPECT_EQ(dlg->GetSession().Total(), 100u);

  peer->Release();
  PumpUntilIdle();
  EXPECT_EQ(LastLog(), "程序下载成功");
  for (const std::string& t : peer->Texts()) EXPECT_NE(t, ":DOWNLOADDEFAULT");
}

TEST_F(BootImageTest, PictureInTransitIsNotOverwritten) {
  images.images["/p/a.bmp"] = Picture([](int, int) { return Colour{255, 255, 255}; });
  Connect();
  Choose("/p/a.bmp");
  // Set before the click; otherwise the first data frame could pass before the hold is in place.
  HoldAtFirstDataFrame();
  W().UserClick(IDC_IMAGE_DOWNLOAD);
  ASSERT_EQ(dlg->State().Value(), STATE_IMAGE_DOWNLOAD);
  ASSERT_TRUE(peer->WaitFrames(2));
  W().ResetContent(IDC_LOG);

  // The button is disabled now; only a direct call can get here.
  images.images["/p/a.bmp"] = Picture([](int, int) { return Colour{0, 0, 0}; });
  // The path now yields black in place of white, so a conversion during the transfer would turn
  // the first byte from 0xFF to 0x00. Unlike during a firmware transfer, the buffer is the one
  // being sent and must stay as it is.
  dlg->OnImageDownload();
  EXPECT_EQ(Log(), (std::vector<std::string>{"正在解析文件，请稍后", kBusy}));
  EXPECT_EQ(dlg->State().ImageData()[0], 0xFF);
}

}  // namespace
}  // namespace zvtest
