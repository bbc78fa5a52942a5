// The station's rows as both windows draw them: the commands a slot offers
// by its place and state, its tooltip's lines, and the time left.
#include <gtest/gtest.h>

#include <string>

#include "job/TimeLeft.h"
#include "station/SlotRow.h"
#include "station/Texts.h"

namespace zv::station {
namespace {

TEST(SlotRowTest, MovesFollowThePlaceAndTheRowStaysOneLine) {
  Slot slot;
  slot.path = "/dev/ttyUSB3";
  slot.adapter = "FT232R";
  slot.present = false;
  slot.model = "ZV4001", slot.serial = "0941A1B2001";
  struct Case {
    // The index counts from 0. Up needs a row above (index > 0) and down a row below (index + 1 <
    // count), so index 2 of 3 moves up only, and a lone slot moves neither way.
    std::size_t index, count;
    bool up, down;
  } cases[] = {{0, 1, false, false}, {0, 3, false, true}, {1, 3, true, true}, {2, 3, true, false}};
  for (const Case& c : cases) {
    const SlotRow row = RowOf(slot, c.index, c.count);
    EXPECT_EQ(row.canMoveUp, c.up) << c.index;
    EXPECT_EQ(row.canMoveDown, c.down) << c.index;
  }
  const SlotRow row = RowOf(slot);
  // Path, adapter and the not-plugged-in mark share one string, parted by two spaces; the mark is
  // there because present is false.
  EXPECT_EQ(row.port, "/dev/ttyUSB3  FT232R  （未接入）");
  EXPECT_EQ(row.identity, "ZV4001  0941A1B2001");
  EXPECT_EQ(row.portTone, Tone::Absent);
}

TEST(SlotRowTest, TooltipKeepsTheLastTwentyLines) {
  Slot slot;
  // Numbered from 1, so 25 lines cut to twenty must begin at 6 and still end at 25.
  for (int i = 1; i <= 25; ++i) slot.log.push_back("第" + std::to_string(i) + "行");
  const std::string history = RowOf(slot).history;
  EXPECT_EQ(history.substr(0, history.find('\n')), "第6行");
  EXPECT_EQ(history.substr(history.rfind('\n') + 1), "第25行");
}

TEST(SlotRowTest, TimeLeftInMinutesAndSeconds) {
  struct Case {
    int seconds;
    // A negative count gives no text, while 0 still shows a time. Minutes never roll over into
    // hours: 3725 s is 62 * 60 + 5, hence 62:05.
    const char* text;
  } cases[] = {{-1, ""}, {0, "0:00"}, {5, "0:05"}, {65, "1:05"}, {600, "10:00"}, {3725, "62:05"}};
  for (const Case& c : cases) EXPECT_EQ(job::TimeLeftText(c.seconds), c.text) << c.seconds;
  Slot slot;
  slot.secondsLeft = 65;
  EXPECT_EQ(RowOf(slot).timeLeft, "1:05");
}

// Each cause of a failure in the operator's words, as the failed row shows it.
TEST(SlotRowTest, AFailedRowSaysWhy) {
  struct Case {
    job::Step step;
    Outcome outcome;
    // Set for a serial number that another unit holds. That row's outcome is Success, so the cause
    // must come from the holder and not from the outcome.
    bool taken;
    const char* cause;
  } cases[] = {
      {job::Step::Connect, Outcome::OpenFailed, false, "连接失败：串口打开失败"},
      {job::Step::Connect, Outcome::NoReply, false, "连接失败：仪器无应答"},
      {job::Step::Firmware, Outcome::NoReply, false, "程序下载失败：仪器无应答"},
      {job::Step::Firmware, Outcome::Refused, false, "程序下载失败：仪器拒绝"},
      {job::Step::Firmware, Outcome::PortLost, false, "程序下载失败：串口连接已断开"},
      {job::Step::Picture, Outcome::NoReply, false, "图片下载失败：仪器无应答"},
      {job::Step::Serial, Outcome::NoReply, false, "序列号写入失败：仪器无应答"},
      {job::Step::Serial, Outcome::Success, true, "序列号已写入其他仪器"},
  };
  for (const Case& c : cases) {
    job::Result r;
    r.last.step = c.step;
    r.last.outcome = c.outcome;
    if (c.taken) r.last.taken = records::SerialHolder{};
    const std::string cause = FailureCause(r, nullptr);
    EXPECT_EQ(cause, c.cause);
    Slot slot;
    slot.state = SlotState::Failed;
    slot.cause = cause;
    // The log ends with the disconnect, yet lastLine must show the cause; history keeps the log's
    // own lines without it.
    slot.log = {"程序下载失败", "仪器已断开连接"};
    const SlotRow row = RowOf(slot);
    EXPECT_EQ(row.lastLine, c.cause);
    EXPECT_EQ(row.history, "程序下载失败\n仪器已断开连接");
  }
  // No step or outcome is set here: recordError alone must yield the cause, with its reason
  // appended.
  job::Result r;
  r.recordError = "磁盘已满";
  EXPECT_EQ(FailureCause(r, nullptr), "生产记录无法保存：磁盘已满");
}

}  // namespace
}  // namespace zv::station
