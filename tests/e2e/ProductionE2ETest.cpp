// Model and serial number and the boot-screen picture end to end.
#include <cstdint>
#include <fstream>

#include "support/E2EFixture.h"
#include "support/TestFiles.h"

namespace zvtest {
namespace {

using Lines = std::vector<std::string>;

// Each test starts the simulator, runs one script through the tool, then checks both ends: the
// tool's log and dumps, and what the simulator recorded. Connecting logs one line, so a test's own
// lines begin at index 1.
class ProductionE2E : public E2E {
 protected:
  // The file goes into the simulator's folder, so StartSim must come first. The size in the name
  // keeps pictures of different sizes apart.
  std::string Picture(int w = 400, int h = 240) {
    std::string path = sim->dir() + "/screen-" + std::to_string(w) + "x" + std::to_string(h) + ".bmp";
    WriteBmp24(path, w, h);
    return path;
  }
  // `skip` must not exceed the log's size, or the range starts past its end.
  Lines After(const Lines& log, std::size_t skip) { return Lines(log.begin() + static_cast<long>(skip), log.end()); }
};

TEST_F(ProductionE2E, SerialNumberIsWrittenAndReadBack) {
  StartSim();
  auto t = Run(ConnectSteps() +
               "click 1008\ntype 1012 1234\ntype 1014 567\ndump\nclick 1015\n"
               "type 1103 *IDN?\nclick 1082\nclick 1022\ndump\n");
  Lines log = t->LogLines();
  ASSERT_EQ(log.size(), 3u) << t->out;
  EXPECT_EQ(log[1], "序列号焼写成功");
  EXPECT_EQ(log[2], "RZV2002,09311234567,1.0");
  Json s = sim->State();
  EXPECT_EQ(Str(s, "model"), "ZV2002");
  EXPECT_EQ(Str(s, "serial"), "09311234567");
  EXPECT_EQ(sim->WireLines()[1],
            "57 52 49 54 45 49 4E 46 4F 20 5A 56 32 30 30 32 20 30 39 33 31 31 32 33 34 35 36 37 20 0A 00 CC");
  Json d = t->LastDump();
  // The field was typed as 567; a successful write leaves it one higher, ready for the next unit.
  EXPECT_EQ(Str(d, "controls.1014.text"), "568");
  EXPECT_EQ(Num(d, "focus"), 1015) << "the completed number hands the focus to the write button";
}

TEST_F(ProductionE2E, PictureDownloadStoresTheConvertedPicture) {
  StartSim();
  auto t = Run(ConnectSteps() + "file " + Picture() + "\nclick 1018\nclick 1019\nwait idle\ndump\n");
  EXPECT_EQ(After(t->LogLines(), 1),
            (Lines{"正在解析文件，请稍后", "图片解析成功，开始准备下载。", "正在下载...", "默认出厂界面下载成功"}));
  Json d = t->LastDump();
  EXPECT_EQ(Num(d, "controls.1023.pos"), 100);
  EXPECT_EQ(Num(d, "state"), 0);
  // SETFUNC is the last command of the sequence, so once it shows, the frame count and end flag
  // are final.
  Json s = sim->WaitState([](const Json& st) { return Flag(st, "download.setfunc"); });
  // 400 x 240 pixels at two bytes each are 192000 bytes; at 62 a frame, 3096 frames carry 191952
  // and one more the last 48.
  EXPECT_EQ(Num(s, "download.frames"), 3097);
  EXPECT_TRUE(Flag(s, "download.ended"));
  EXPECT_EQ(SimProcess::ReadFile(sim->payloadPath()), ExpectedScreen());
  EXPECT_EQ(SimCommands(), (Lines{":CONNECT ", ":DOWNLOADDEFAULT", ":END", ":SETFUNC 1"}));
  EXPECT_GT(SimProcess::ReadFile(sim->pngPath()).size(), 192000u);
}

TEST_F(ProductionE2E, PictureCancel) {
  // The delay keeps the transfer running past the 300 ms sleep, so the cancel lands in its middle.
  StartSim({"--delay", "2"});
  auto t =
      Run(ConnectSteps() + "file " + Picture() + "\nclick 1018\nclick 1019\nsleep 300\nclick 1020\nwait idle\ndump\n");
  EXPECT_EQ(t->LogLines().back(), "自定义界面下载终止");
  Json s = sim->WaitState([](const Json& st) { return Flag(st, "download.stopped"); });
  EXPECT_FALSE(Flag(s, "download.ended"));
  Json d = t->LastDump();
  EXPECT_TRUE(Flag(d, "controls.1019.enabled"));
  EXPECT_FALSE(Flag(d, "controls.1020.enabled"));
  EXPECT_TRUE(Flag(d, "controls.1002.enabled"));
}

TEST_F(ProductionE2E, PictureRefusals) {
  StartSim({"--delay", "2"});
  std::string hex = sim->dir() + "/ZV40.hex";
  std::ofstream(hex) << HexText(std::vector<std::uint8_t>(4800, 0x5A));
  // A wrong size, then a picture during a firmware transfer.
  auto t = Run(ConnectSteps() + "file " + Picture(240, 400) + "\nclick 1018\nclick 1019\n" + "file " + hex +
               "\nclick 1106\nclick 1107\nfile " + Picture() + "\nclick 1018\nclick 1019\nwait idle\n");
  Lines log = t->LogLines();
  EXPECT_EQ(log[1], "正在解析文件，请稍后");
  EXPECT_EQ(log[2], "图片尺寸不是400X240");
  EXPECT_EQ(log[3], "该图片格式错误，请重新文件为400X240的bmp图片文件");
  // Searched for, not indexed: the firmware transfer logs lines of its own in between.
  auto busy = std::find(log.begin(), log.end(), "正在进行下载任务，请等下载结束后重试");
  ASSERT_NE(busy, log.end()) << t->out;
  EXPECT_EQ(*(busy - 1), "正在解析文件，请稍后");
  EXPECT_EQ(log.back(), "程序下载成功") << "the firmware transfer went on undisturbed";
  // Both refusals must come before the opening command is sent.
  for (const std::string& c : SimCommands()) EXPECT_NE(c, ":DOWNLOADDEFAULT");
}

TEST_F(ProductionE2E, RejectedOpeningCommandLeavesTheWindowIdle) {
  StartSim({"--fault", "notr:2"});
  std::string pic = Picture();
  // The second click on 1019 chooses no file again, so the retry relies on the picture kept from
  // the failed attempt.
  auto t = Run(ConnectSteps() + "file " + pic + "\nclick 1018\nclick 1019\nwait idle\ndump\nclick 1019\nwait idle\n");
  Lines log = t->LogLines();
  EXPECT_EQ(After(log, 1),
            (Lines{"正在解析文件，请稍后", "图片解析成功，开始准备下载。", "正在下载...", "默认出厂界面下载失败",
                   "正在解析文件，请稍后", "图片解析成功，开始准备下载。", "正在下载...", "默认出厂界面下载成功"}));
  // The script's only dump comes between the two attempts, so this is the state right after the
  // failure.
  EXPECT_EQ(Num(t->LastDump(), "state"), 0);
}

}  // namespace
}  // namespace zvtest
