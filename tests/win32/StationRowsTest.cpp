// The Win32 station window: what a slot's row says, how its state is
// coloured and which of 取消 / 重试 / 删除 it offers; and the window the
// main window opens beside itself.
#include <gtest/gtest.h>

#include <string>

#include "ui/win32/StationRows.h"
#include "ui/win32/StationWindow.h"

namespace zv::win {
namespace {

using station::SlotState;

TEST(StationRowsTest, CellsAndCommandsFollowTheSlot) {
  struct Case {
    SlotState state;
    bool present;
    int percent, secondsLeft;
    std::string port, identity, progress, left, stateText;
    COLORREF colour;
    bool bold, cancel, retry, remove;
  } cases[] = {
      {SlotState::Idle, true, 0, -1, "COM5  FT232R", "", "0%", "", "空闲", RGB(0x66, 0x66, 0x66), false, false, false,
       true},
      {SlotState::Upgrading, true, 42, 65, "COM5  FT232R", "", "42%", "1:05", "程序下载中", RGB(0x0b, 0x57, 0xd0),
       false, true, false, false},
      {SlotState::WritingSerial, true, 130, 600, "COM5  FT232R", "", "100%", "10:00", "正在写入序列号",
       RGB(0x0b, 0x57, 0xd0), false, true, false, false},
      {SlotState::Done, true, 100, 0, "COM5  FT232R", "ZV4001  0941A1B2001", "100%", "0:00", "完成",
       RGB(0x1a, 0x7f, 0x37), true, false, false, true},
      {SlotState::Failed, false, 37, -1, "COM5  FT232R  （未接入）", "", "37%", "", "失败", RGB(0xc6, 0x28, 0x28),
       true, false, true, true},
      {SlotState::Cancelled, true, 5, -1, "COM5  FT232R", "", "5%", "", "已取消", RGB(0x8a, 0x6d, 0x00), false, false,
       true, true},
  };
  for (const Case& c : cases) {
    station::Slot slot;
    slot.path = "COM5";
    slot.adapter = "FT232R";
    slot.present = c.present;
    slot.state = c.state;
    slot.percent = c.percent;
    slot.secondsLeft = c.secondsLeft;
    if (c.state == SlotState::Done) slot.model = "ZV4001", slot.serial = "0941A1B2001";
    slot.log = {"程序下载成功", "仪器已断开连接"};
    const StationRow row = RowOf(slot);
    SCOPED_TRACE(c.stateText);
    EXPECT_EQ(row.texts[0], c.port);
    EXPECT_EQ(row.texts[1], c.identity);
    EXPECT_EQ(row.texts[2], c.progress);
    EXPECT_EQ(row.texts[3], c.left);
    EXPECT_EQ(row.texts[4], c.stateText);
    // The unit's last word, not the release of its line.
    EXPECT_EQ(row.texts[5], "程序下载成功");
    EXPECT_EQ(row.stateColour, c.colour);
    EXPECT_EQ(row.stateBold, c.bold);
    EXPECT_EQ(row.portColour.has_value(), !c.present);
    EXPECT_EQ(row.canCancel, c.cancel);
    EXPECT_EQ(row.canRetry, c.retry);
    EXPECT_EQ(row.canRemove, c.remove);
  }
}

TEST(StationRowsTest, CountersShowTheAverageOnceAUnitIsDone) {
  EXPECT_EQ(CountersText({0, 0, 0}), "完成 0 台    失败 0 台");
  EXPECT_EQ(CountersText({0, 2, 0}), "完成 0 台    失败 2 台");
  EXPECT_EQ(CountersText({7, 1, 41.26}), "完成 7 台    失败 1 台    平均每台 41.3 秒");
}

int StationWindows() {
  int n = 0;
  for (HWND w = nullptr; (w = ::FindWindowExW(nullptr, w, nullptr, L"ZV40测试工具 - 工位模式"));) ++n;
  return n;
}

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

TEST(StationWindowTest, OneBesideTheMainWindowThatGoesWithIt) {
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"ZV40测试工具", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!owner) GTEST_SKIP() << "no display to make a window on";
  StationWindowArgs args;
  args.storePath = "";  // nothing remembered
  for (int round = 0; round < 2; ++round) {
    // A second open brings the first to the front.
    OpenStationWindow(owner, args);
    OpenStationWindow(owner, args);
    Pump();
    EXPECT_EQ(StationWindows(), 1) << "round " << round;
    HWND station = ::FindWindowW(nullptr, L"ZV40测试工具 - 工位模式");
    ASSERT_TRUE(station);
    EXPECT_EQ(::GetWindow(station, GW_OWNER), owner);
    if (round == 0) {
      // The main window's loop (here: Pump) serves only its own dialog's
      // keys; Tab in the station window still moves on.
      HWND edit = ::FindWindowExW(station, nullptr, L"Edit", nullptr);
      ASSERT_TRUE(edit);
      ::SetFocus(edit);
      ASSERT_EQ(::GetFocus(), edit);
      ::PostMessageW(edit, WM_KEYDOWN, VK_TAB, 0);
      Pump();
      EXPECT_NE(::GetFocus(), edit);
      EXPECT_TRUE(::IsChild(station, ::GetFocus()));
      // Closed with the main window (nothing runs: no question), it can be
      // opened again.
      EXPECT_TRUE(CloseStationWindow());
      EXPECT_TRUE(CloseStationWindow());  // none open
    } else {
      // It goes with the main window.
      ::DestroyWindow(owner);
    }
    Pump();
    EXPECT_EQ(StationWindows(), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace zv::win
