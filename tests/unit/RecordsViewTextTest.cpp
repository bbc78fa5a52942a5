// The records view's cells, which both windows show: the result in the
// log's own words, the outcome's words for a row without lines (every
// outcome has some, an interrupted row's too), frames only for a transfer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/ViewText.h"

namespace {

using zv::records::Operation;
using zv::records::Outcome;

TEST(RecordsViewText, CellsOfARow) {
  const struct {
    Operation op;
    Outcome outcome;
    std::vector<std::string> log;
    std::string file;
    long long sent, acked;
    const char* operation;
    const char* result;
    const char* frames;
  } cases[] = {
      {Operation::Firmware,
       Outcome::Success,
       {"解析完成，开始下载...", "程序下载成功"},
       "固件.hex",
       2048,
       2048,
       "程序下载",
       "程序下载成功",
       "2048/2048"},
      {Operation::Connect,
       Outcome::PortLost,
       {"串口打开失败", "串口被其他程序占用", ""},
       "",
       0,
       0,
       "连接",
       "串口被其他程序占用",
       ""},
      {Operation::Picture, Outcome::NoReply, {}, "图片.bmp", 12, 11, "开机画面下载", "无应答", "12/11"},
      {Operation::Firmware, Outcome::Interrupted, {}, "a.hex", 0, 0, "程序下载", "未完成", "0/0"},
      {Operation::Serial, Outcome::Refused, {}, "", 0, 0, "序列号", "被拒绝", ""},
      {Operation::Mode, Outcome::Cancelled, {}, "", 0, 0, "模式切换", "已取消", ""},
      {Operation::Console, Outcome::FileError, {}, "", 0, 0, "控制台", "文件错误", ""},
      {Operation::Connect, Outcome::Success, {}, "", 0, 0, "连接", "成功", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    zv::records::RowData r;
    r.endedMs = 1765800000000;  // 2025-12-15 12:00 UTC: the 15th or 16th in any zone
    r.station = "line2-station4";
    r.port = "COM5";
    r.operation = c.op;
    r.outcome = c.outcome;
    r.log = c.log;
    r.fileName = c.file;
    r.framesSent = c.sent;
    r.framesAcked = c.acked;
    r.model = "ZV4001";
    r.serial = "0931-123450";
    const std::vector<std::string> cells = zv::records::ViewCells(r);
    ASSERT_EQ(cells.size(), 9u);
    EXPECT_EQ(cells[0].size(), 19u) << cells[0];
    EXPECT_TRUE(cells[0].starts_with("2025-12-15 ") || cells[0].starts_with("2025-12-16 ")) << cells[0];
    EXPECT_EQ(cells[0][13], ':');
    EXPECT_EQ(cells[0][16], ':');
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 1, cells.end()),
              (std::vector<std::string>{"line2-station4", "COM5", c.operation, c.result, "ZV4001", "0931-123450",
                                        c.file, c.frames}));
  }
}

}  // namespace
