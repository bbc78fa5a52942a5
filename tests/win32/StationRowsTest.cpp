// The Win32 station window: what a slot's row says, how its state is
// coloured and which of 取消 / 重试 (下一台) / 删除 it offers; and the window the
// main window opens beside itself, and the ports it offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/win32/StationRows.h"
#include "ui/win32/StationWindow.h"
// (after <windows.h>, which the window's header brings)
#include <dbt.h>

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
       RGB(0x1a, 0x7f, 0x37), true, false, true, true},
      {SlotState::Failed, false, 37, -1, "COM5  FT232R  （未接入）", "", "37%", "", "失败", RGB(0xc6, 0x28, 0x28), true,
       false, true, true},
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
    if (c.state == SlotState::Done) slot.model = "ZV4001", slot.serial = "0941A1B2001", slot.unitPassed = true;
    slot.log = {"程序下载成功", "仪器已断开连接"};
    const station::SlotRow row = station::RowOf(slot);
    SCOPED_TRACE(c.stateText);
    EXPECT_EQ(row.port, c.port);
    EXPECT_EQ(row.identity, c.identity);
    EXPECT_EQ(row.progress, c.progress);
    EXPECT_EQ(row.timeLeft, c.left);
    EXPECT_EQ(row.state, c.stateText);
    // The unit's last word, not the release of its line.
    EXPECT_EQ(row.lastLine, "程序下载成功");
    EXPECT_EQ(ColourOf(row.stateTone), c.colour);
    EXPECT_TRUE(row.stateBold) << "every state is read from across the bench";
    EXPECT_EQ(ColourOf(row.portTone).has_value(), !c.present);
    EXPECT_EQ(row.canCancel, c.cancel);
    EXPECT_EQ(row.canStart, c.retry);
    // The same unit again after a failure; the next one where the last passed.
    EXPECT_STREQ(row.start, c.retry ? (c.state == SlotState::Done ? "下一台" : "重试") : nullptr);
    EXPECT_EQ(row.canRemove, c.remove);
  }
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

// The ports the window offers to add a slot on: its editable combo box.
std::vector<std::wstring> OfferedPorts(HWND station) {
  std::vector<std::wstring> items;
  for (HWND c = nullptr; (c = ::FindWindowExW(station, c, L"ComboBox", nullptr));) {
    if ((::GetWindowLongW(c, GWL_STYLE) & 3) != CBS_DROPDOWN) continue;  // the model's drop-down list
    const auto n = ::SendMessageW(c, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      std::wstring text(static_cast<std::size_t>(::SendMessageW(c, CB_GETLBTEXTLEN, i, 0)), L'\0');
      ::SendMessageW(c, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
      items.push_back(text);
    }
  }
  return items;
}

// A COM port that the serial map names, as a USB adapter's driver adds it.
class SerialMapEntry {
 public:
  explicit SerialMapEntry(const wchar_t* port) {
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMap, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    const auto bytes = static_cast<DWORD>((wcslen(port) + 1) * sizeof(wchar_t));
    ok_ = ::RegSetValueExW(key_, kName, 0, REG_SZ, reinterpret_cast<const BYTE*>(port), bytes) == ERROR_SUCCESS;
  }
  ~SerialMapEntry() { Remove(); }
  bool ok() const { return ok_; }
  void Remove() {
    if (!key_) return;
    ::RegDeleteValueW(key_, kName);
    ::RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  static constexpr const wchar_t* kMap = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
  static constexpr const wchar_t* kName = L"\\Device\\zvtoolTestFake9";
  HKEY key_ = nullptr;
  bool ok_ = false;
};

// What the system sends every top-level window when a port comes or goes
// (sent: it points at the port's name, which a posted message cannot carry).
void Announce(HWND window, WPARAM event) {
  struct {
    DEV_BROADCAST_PORT_W head;
    wchar_t rest[8];
  } port{};
  port.head.dbcp_size = sizeof port;
  port.head.dbcp_devicetype = DBT_DEVTYP_PORT;
  wcscpy(port.head.dbcp_name, L"COM9");
  ::SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&port));
}

// A port that comes or goes is offered or withdrawn at the system's word
// (the device change it broadcasts), not only at the next rescan, here
// ten minutes away.
TEST(StationWindowTest, ADeviceChangeReadsThePortsAgain) {
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"ZV40测试工具", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!owner) GTEST_SKIP() << "no display to make a window on";
  StationWindowArgs args;
  args.storePath = "";
  args.scanIntervalMs = 600000;
  OpenStationWindow(owner, args);
  Pump();
  HWND station = ::FindWindowW(nullptr, L"ZV40测试工具 - 工位模式");
  ASSERT_TRUE(station);
  const auto offersCom9 = [&] {
    const auto ports = OfferedPorts(station);
    return std::find(ports.begin(), ports.end(), L"COM9") != ports.end();
  };
  ASSERT_FALSE(offersCom9());

  SerialMapEntry com9(L"COM9");
  ASSERT_TRUE(com9.ok());
  Pump();
  EXPECT_FALSE(offersCom9()) << "read again before the system said anything";
  Announce(station, DBT_DEVICEARRIVAL);
  Pump();
  EXPECT_TRUE(offersCom9());

  com9.Remove();
  Announce(station, DBT_DEVICEREMOVECOMPLETE);
  Pump();
  EXPECT_FALSE(offersCom9());
  ::DestroyWindow(owner);
  Pump();
}

}  // namespace
}  // namespace zv::win
