// Files the operator chooses, end to end: what is refused, what the log
// and standard error say, and what reaches the instrument.
#include <sys/stat.h>

#include <cstdint>
#include <fstream>

#include "support/E2EFixture.h"
#include "support/TestFiles.h"
#include "support/VerbProcess.h"

namespace zvtest {
namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Files are written into the simulator's directory, so StartSim must run before Path or Write is
// used.
class FilesE2E : public E2E {
 protected:
  std::string Path(const std::string& name) const { return sim->dir() + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool reads it.
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    WriteBytes(Path(name), bytes);
    return Path(name);
  }
  // Drops the first `skip` log lines; the tests pass 1 to leave out the connection's own line. A
  // shorter log gives an empty list instead of an iterator past its end.
  static Lines After(const Lines& log, std::size_t skip) {
    return log.size() < skip ? Lines{} : Lines(log.begin() + static_cast<long>(skip), log.end());
  }
};

// 8 bits through a table of 4 grey colours; one pixel in the middle names
// colour 4, which the table does not hold.
Bytes IndexPastTable() {
  Bytes table;
  for (std::uint8_t v : {0x00, 0x55, 0xAA, 0xFF}) table.insert(table.end(), {v, v, v, 0});
  Bytes pixels(400 * 240, 2);
  pixels[400 * 120 + 200] = 4;
  Bytes f = BmpBytes(8, 0, table, pixels);
  // Zero in this BMP header field would mean all 256 colours for 8 bits, and index 4 would no
  // longer lie past the declared count.
  f[46] = 4;  // colours used
  return f;
}

TEST_F(FilesE2E, RefusedFirmwareFilesSendNothing) {
  StartSim();
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a tool
  // that simply opened it would hang.
  const std::string fifo = Path("ZV40-fifo.hex");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string regions = Write("ZV40-regions.hex",
                                    ":020000040800F2\n:0400000012345678E8\n"
                                    ":020000040802F0\n:0400000012345678E8\n:00000001FF\n");
  // This click on 1107 comes before a file is chosen and accounts for the first expected line
  // after the connection.
  std::string script = ConnectSteps() + "click 1107\n";
  for (const std::string& f : {Write("ZV40-empty.hex", ""), Write("ZV40-end.hex", ":00000001FF\n"), regions, fifo})
    script += "file " + f + "\nclick 1106\nclick 1107\n";
  auto t = Run(script + "dump\n");

  const std::string failed = "升级文件错误，请重新选择";
  EXPECT_EQ(After(t->LogLines(), 1),
            (Lines{"请先选择升级文件", "ZV40-empty.hex", "开始解析文件...", "文件中没有程序数据", failed,
                   "ZV40-end.hex", "开始解析文件...", "文件中没有程序数据", failed, "ZV40-regions.hex",
                   "开始解析文件...", "第4行：地址不连续，应为0x08000004，实为0x08020000", failed, "ZV40-fifo.hex",
                   "开始解析文件...", "无法打开文件，请重新选择", failed}));
  EXPECT_NE(t->err.find(regions + ":4: data record does not follow the one before in address (expected 0x08000004, "
                                  "found 0x08020000)"),
            std::string::npos)
      << t->err;
  EXPECT_EQ(Num(t->LastDump(), "state"), 0);
  EXPECT_EQ(SimCommands(), Lines{":CONNECT "});
}

// The image buffer keeps what the longer file left; the shorter one must
// go out alone, padded with zeros.
TEST_F(FilesE2E, ShorterFirmwareAfterALongerOne) {
  StartSim();
  Bytes longer(1000), shorter(10);
  // The first 62 bytes run from 0x80 to 0xBD, none of them zero, so leftovers in the buffer would
  // show up in the shorter file's zero padding.
  for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<std::uint8_t>(0x80 + i);
  for (std::size_t i = 0; i < shorter.size(); ++i) shorter[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
  std::string upgrade = "\nclick 1106\nclick 1107\nwait idle\n";
  auto t = Run(ConnectSteps() + "file " + Write("ZV40-long.hex", HexText(longer)) + upgrade + "file " +
               Write("ZV40-short.hex", HexText(shorter)) + upgrade);
  EXPECT_EQ(t->LogLines().back(), "程序下载成功");
  Bytes want = shorter;
  want.resize(62, 0x00);
  EXPECT_EQ(ToBytes(SimProcess::ReadFile(sim->payloadPath())), want);
  // Ten bytes fit one 62-byte frame; the 17 frames of the longer file must not be counted in.
  EXPECT_EQ(Num(sim->State(), "download.frames"), 1);
}

TEST_F(FilesE2E, RefusedPicturesSendNothing) {
  StartSim();
  const Bytes whole = BmpBytes(24, 0, {}, Bytes(400 * 240 * 3, 0x40));
  Bytes half = whole, lastByte = whole;
  // A row is 400 * 3 = 1200 bytes, already a multiple of 4 and so unpadded; this cuts off 120 of
  // the 240 rows.
  half.resize(whole.size() - 120 * 1200);
  lastByte.resize(whole.size() - 1);
  const std::string fifo = Path("fifo.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The tall picture has as many pixel bytes as a good one, 240 * 400 * 3 = 288000, so only its
  // dimensions can give it away.
  struct {
    std::string path;
    const char* detail;       // before the refusal
    const char* description;  // on standard error, after the path
  } cases[] = {
      {Write("half.bmp", half), "文件不完整，缺少部分图片数据", "too short for its pixel data"},
      {Write("last-byte.bmp", lastByte), "文件不完整，缺少部分图片数据", "too short for its pixel data"},
      {Write("masks.bmp", BmpBytes(16, 3, BmpMasks(0, 0, 0), BmpPixels16(0xFFFF))), "颜色掩码为空",
       "empty colour masks"},
      {Write("tall.bmp", BmpBytes(24, 0, {}, Bytes(400 * 240 * 3, 0x40), 240, 400)), "图片尺寸不是400X240",
       "width x height not 400 x 240"},
      {Write("index.bmp", IndexPastTable()), "图片颜色索引超出调色板", "a pixel's colour index past the colour table"},
      {fifo, "无法打开文件，请重新选择", "cannot be read"},
  };
  std::string script = ConnectSteps();
  for (const auto& c : cases) script += "file " + c.path + "\nclick 1018\nclick 1019\n";
  auto t = Run(script + "dump\n");

  Lines want;
  for (const auto& c : cases) {
    want.insert(want.end(), {"正在解析文件，请稍后", c.detail, "该图片格式错误，请重新文件为400X240的bmp图片文件"});
    EXPECT_NE(t->err.find("zvtool: " + c.path + ": " + c.description), std::string::npos) << t->err;
  }
  EXPECT_EQ(After(t->LogLines(), 1), want);
  EXPECT_EQ(SimCommands(), Lines{":CONNECT "});
}

// The verb refuses the same picture as a file error (exit 3) before a port
// opens, naming the file and the cause.
TEST_F(FilesE2E, ThePictureVerbRefusesAnIndexPastTheTable) {
  StartSim();
  const std::string bmp = Write("index.bmp", IndexPastTable());
  VerbProcess t({"picture", bmp, "--port", sim->portPath()}, env);
  EXPECT_EQ(t.Finish(), 3) << t.err;
  EXPECT_NE(t.err.find(bmp + ": 图片颜色索引超出调色板"), std::string::npos) << t.err;
  EXPECT_NE(t.err.find("zvtool: " + bmp + ": a pixel's colour index past the colour table"), std::string::npos)
      << t.err;
  // The port given is a working one, so an empty wire log shows that not even a handshake went
  // out.
  EXPECT_EQ(sim->WireLines(), Lines{});
}

// 5-bit white is full scale: FF FF on the instrument, not DF FF.
TEST_F(FilesE2E, SixteenBitWhiteArrivesAsWhite) {
  StartSim();
  // 0x7FFF sets all 15 colour bits. Green grows from 5 to 6 bits: a plain shift turns 31 into 62
  // and yields DF FF, while full scale is 63.
  auto t = Run(ConnectSteps() + "file " + Write("white555.bmp", BmpBytes(16, 0, {}, BmpPixels16(0x7FFF))) +
               "\nclick 1018\nclick 1019\nwait idle\n");
  EXPECT_EQ(t->LogLines().back(), "默认出厂界面下载成功");
  // The tool may exit before the simulator has taken the last frames, so the payload is read only
  // after this wait.
  sim->WaitState([](const Json& st) { return Flag(st, "download.setfunc"); });
  EXPECT_EQ(SimProcess::ReadFile(sim->payloadPath()), std::string(192000, '\xFF'));
}

}  // namespace
}  // namespace zvtest
