// The Win32 station window: what a slot's row says, how its state is
// coloured and which of 取消 / 重试 (下一台) / 删除 it offers; and the window the
// main window opens beside itself, and the ports it offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "records/Record.h"
#include "records/RecordStore.h"
#include "support/RecordsViewFixture.h"
#include "support/ScriptedPeer.h"
#include "support/TestFiles.h"
#include "support/Win32Drawn.h"
#include "ui/win32/StationRows.h"
#include "ui/win32/StationWindow.h"
// (after <windows.h>, which the window's header brings)
#include <commctrl.h>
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

// The counters' line is a link, never drawn as a disabled control: the
// system's hot-tracking colour while it stands off the face, else link blue.
TEST(Win32StationRows, CountersInkStandsOffTheFace) {
  const struct {
    COLORREF hot, face, ink;
  } cases[] = {
      {RGB(0, 102, 204), RGB(240, 240, 240), RGB(0, 102, 204)},    // Windows' own
      {RGB(0, 0, 200), RGB(212, 208, 200), RGB(0, 0, 200)},        // Wine's classic
      {RGB(224, 224, 224), RGB(245, 245, 245), RGB(0, 102, 204)},  // Wine's light theme: pale grey
      {RGB(150, 150, 150), RGB(240, 240, 240), RGB(0, 102, 204)},  // grey text, too faint
      {RGB(120, 180, 255), RGB(32, 32, 32), RGB(120, 180, 255)},   // a dark theme's
  };
  for (const auto& c : cases) EXPECT_EQ(LinkInk(c.hot, c.face), c.ink) << std::hex << c.hot << " on " << c.face;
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
  explicit SerialMapEntry(const wchar_t* port) : name_(std::wstring(kName) + port) {
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMap, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    const auto bytes = static_cast<DWORD>((wcslen(port) + 1) * sizeof(wchar_t));
    ok_ = ::RegSetValueExW(key_, name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port), bytes) == ERROR_SUCCESS;
  }
  ~SerialMapEntry() { Remove(); }
  bool ok() const { return ok_; }
  void Remove() {
    if (!key_) return;
    ::RegDeleteValueW(key_, name_.c_str());
    ::RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  static constexpr const wchar_t* kMap = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
  static constexpr const wchar_t* kName = L"\\Device\\zvtoolTestFake";
  std::wstring name_;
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

// Pumps the window's messages until `done` holds (at most ten seconds).
bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump();
    ::Sleep(5);
  }
  return true;
}

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring Wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The station window the main window opens, with the test's instruments.
class StationRowsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = ::CreateWindowExW(0, L"STATIC", L"ZV40测试工具", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                              nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!owner) GTEST_SKIP() << "no display to make a window on";
    folder = std::filesystem::temp_directory_path() / ("zv-station-rows-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    if (owner) ::DestroyWindow(owner);
    Pump();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  void Open() {
    StationWindowArgs args;
    args.storePath = "";
    args.scanIntervalMs = 20;
    args.link = [this](const std::string& path) {
      std::lock_guard lock(mu);
      auto& peer = peers[path];
      if (!peer) {
        peer = std::make_shared<zvtest::ScriptedPeer>();
        if (rules.count(path))
          peer->SetRule([rule = rules[path], p = peer.get()](const zvtest::Bytes& f) { return rule(*p, f); });
      }
      LinkSetup setup{zvtest::ScriptedPeer::Factory(peer)};
      // A held reply outlasts the test.
      setup.timeouts.reply = std::chrono::minutes(2);
      return setup;
    };
    OpenStationWindow(owner, args);
    Pump();
    station = ::FindWindowW(nullptr, L"ZV40测试工具 - 工位模式");
    ASSERT_TRUE(station);
    list = ::FindWindowExW(station, nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_TRUE(list);
  }

  HWND Control(const wchar_t* cls, const wchar_t* text) const { return ::FindWindowExW(station, nullptr, cls, text); }
  void Press(const wchar_t* caption) {
    HWND b = Control(L"Button", caption);
    ASSERT_TRUE(b) << Narrow(caption);
    ::SendMessageW(b, BM_CLICK, 0, 0);
    Pump();
  }
  // The editable combo box's text, then 添加工位.
  void AddTyped(const std::wstring& port) {
    for (HWND c = nullptr; (c = ::FindWindowExW(station, c, L"ComboBox", nullptr));)
      if ((::GetWindowLongW(c, GWL_STYLE) & 3) == CBS_DROPDOWN) ::SetWindowTextW(c, port.c_str());
    Press(L"添加工位");
  }

  int Rows() const { return ListView_GetItemCount(list); }
  std::string Cell(int row, int column) const {
    wchar_t text[512] = {};
    ListView_GetItemText(list, row, column, text, 512);
    return Narrow(text);
  }
  // The port a row names, without its adapter or its absence.
  std::string PortOfRow(int row) const {
    const std::string cell = Cell(row, 0);
    return cell.substr(0, cell.find(' '));
  }
  int RowOf(const std::string& port) const {
    for (int r = 0; r < Rows(); ++r)
      if (PortOfRow(r) == port) return r;
    return -1;
  }
  RECT CellRect(int row, int column) const {
    RECT r{};
    ListView_GetSubItemRect(list, row, column, LVIR_BOUNDS, &r);
    return r;
  }
  // A left click on the list, as the mouse gives it.
  void ClickList(POINT at) {
    const LPARAM where = MAKELPARAM(at.x, at.y);
    ::PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, where);
    ::PostMessageW(list, WM_LBUTTONUP, 0, where);
    Pump();
  }
  // The middle of the row's `index`-th button (取消, 重试, 删除).
  POINT ButtonOf(int row, int index) const {
    const RECT cell = CellRect(row, 6);
    const int w = (cell.right - cell.left) / 3;
    return {cell.left + w * index + w / 2, (cell.top + cell.bottom) / 2};
  }

  HWND owner = nullptr, station = nullptr, list = nullptr;
  std::filesystem::path folder;
  std::mutex mu;
  std::map<std::string, std::shared_ptr<zvtest::ScriptedPeer>> peers;
  // How a port's instrument answers, set before its first session.
  std::map<std::string, std::function<zvtest::ScriptedPeer::Answer(zvtest::ScriptedPeer&, const zvtest::Bytes&)>> rules;
};

// 添加全部 adds a slot for every listed port without one, in the ports'
// numeric order (COM9 before COM40 before COM123), after the slots there are.
TEST_F(StationRowsWindowTest, AddAllAddsTheMissingPortsInNumericOrder) {
  SerialMapEntry com123(L"COM123"), com9(L"COM9"), com40(L"COM40");
  ASSERT_TRUE(com123.ok() && com9.ok() && com40.ok());
  Open();
  ASSERT_TRUE(PumpUntil([&] { return ::SendMessageW(Control(L"ComboBox", nullptr), CB_GETCOUNT, 0, 0) > 0; }));
  AddTyped(L"COM40");
  ASSERT_EQ(Rows(), 1);
  Press(L"添加全部");
  std::vector<std::string> ports;
  for (int r = 0; r < Rows(); ++r) ports.push_back(PortOfRow(r));
  ASSERT_GE(ports.size(), 3u);
  EXPECT_EQ(ports.front(), "COM40") << "the slot that was there stays first";
  EXPECT_EQ(std::count(ports.begin(), ports.end(), "COM40"), 1);
  auto number = [](const std::string& p) { return std::stoi(p.substr(3)); };
  const auto nine = std::find(ports.begin(), ports.end(), "COM9");
  const auto last = std::find(ports.begin(), ports.end(), "COM123");
  ASSERT_TRUE(nine != ports.end() && last != ports.end());
  EXPECT_LT(nine, last);
  // Whatever else the system lists comes in the same order.
  EXPECT_TRUE(std::is_sorted(ports.begin() + 1, ports.end(),
                             [&](const std::string& a, const std::string& b) { return number(a) < number(b); }));
  Press(L"添加全部");
  EXPECT_EQ(Rows(), static_cast<int>(ports.size())) << "nothing twice";
}

// On a 1366 x 768 screen with a 30 px task bar, sixteen slots are in sight
// under a header that stays, each row one height.
TEST_F(StationRowsWindowTest, SixteenRowsFitAt1366x768WithTheHeaderInSight) {
  RECT work{}, laptop{0, 0, 1366, 738};
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  ASSERT_TRUE(::SystemParametersInfoW(SPI_SETWORKAREA, 0, &laptop, 0));
  struct Restore {
    RECT r;
    ~Restore() { ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &r, 0); }
  } restore{work};
  Open();
  for (int i = 1; i <= 16; ++i) AddTyped(L"COM" + std::to_wstring(200 + i));
  ASSERT_EQ(Rows(), 16);
  RECT window{};
  ::GetWindowRect(station, &window);
  EXPECT_LE(window.right - window.left, 1366);
  EXPECT_GE(window.top, laptop.top);
  EXPECT_LE(window.bottom, laptop.bottom);
  EXPECT_GE(ListView_GetCountPerPage(list), 16);
  RECT inside{};
  ::GetClientRect(list, &inside);
  HWND header = ListView_GetHeader(list);
  RECT head{};
  ::GetWindowRect(header, &head);
  ::MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&head), 2);
  EXPECT_TRUE(::IsWindowVisible(header));
  EXPECT_GT(head.bottom - head.top, 0);
  const RECT first = CellRect(0, 0), last = CellRect(15, 0);
  EXPECT_GE(first.top, head.bottom - 1) << "the first row under the header";
  EXPECT_LE(last.bottom, inside.bottom) << "the sixteenth row in sight";
  EXPECT_EQ(last.bottom - last.top, first.bottom - first.top);
  // Scrolled, the header stays where it was.
  ListView_EnsureVisible(list, 15, FALSE);
  RECT after{};
  ::GetWindowRect(header, &after);
  ::MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&after), 2);
  EXPECT_EQ(after.top, head.top);
}

// Each slot's row draws its own bar to its own percentage in its state's
// colour, says why a failed unit failed, and its buttons act on that row,
// whichever row is selected.
TEST_F(StationRowsWindowTest, EachRowHasItsBarItsCauseAndItsButtons) {
  SerialMapEntry held(L"COM301"), pulled(L"COM302"), sound(L"COM303");
  ASSERT_TRUE(held.ok() && pulled.ok() && sound.ok());
  // 620 bytes: ten data frames. COM301 holds its fifth frame's reply (40%
  // done); COM302's port is lost at its sixth (50% done).
  const std::string hex = (folder / "fw.hex").string();
  zvtest::WriteHexFile(hex, std::vector<std::uint8_t>(620, 0x5A));
  auto counting = [](int at, bool hangUp) {
    auto frames = std::make_shared<int>(0);
    return [frames, at, hangUp](zvtest::ScriptedPeer& peer, const zvtest::Bytes& f) -> zvtest::ScriptedPeer::Answer {
      const std::string text = zvtest::S(f);
      if (text.rfind(":CONNECT", 0) == 0) peer.Release();  // a new start: nothing held from the last
      const bool data = f.size() == 64 && f[0] == ':' && f[63] == '\n' && text.rfind(":END", 0) != 0 &&
                        text.rfind(":UPDATE", 0) != 0 && text.find('\x05') == std::string::npos;
      if (data && ++*frames == at) {
        if (hangUp) return {std::nullopt, true};
        // Its reply waits: so does the transfer.
        peer.Hold();
      }
      return zvtest::ScriptedPeer::DefaultRule(f);
    };
  };
  rules["COM301"] = counting(5, false);
  rules["COM302"] = counting(6, true);
  Open();
  ASSERT_TRUE(PumpUntil([&] { return ::SendMessageW(Control(L"ComboBox", nullptr), CB_GETCOUNT, 0, 0) > 0; }));
  for (const wchar_t* port : {L"COM301", L"COM302", L"COM303"}) AddTyped(port);
  ASSERT_EQ(Rows(), 3);
  ::SetWindowTextW(Control(L"Edit", nullptr), Wide(hex).c_str());  // the first edit: the firmware's path
  Press(L"全部开始");
  const int r1 = RowOf("COM301"), r2 = RowOf("COM302"), r3 = RowOf("COM303");
  ASSERT_TRUE(PumpUntil([&] { return Cell(r3, 4) == "完成" && Cell(r2, 4) == "失败" && Cell(r1, 2) == "40%"; }))
      << Cell(r1, 2) << " " << Cell(r1, 4) << " / " << Cell(r2, 4) << " / " << Cell(r3, 4);
  // Why it failed, in the operator's words.
  EXPECT_EQ(Cell(r2, 5), "程序下载失败：串口连接已断开");

  // Each bar filled to its row's percentage, in its state's colour.
  ::UpdateWindow(list);
  auto filled = [&](int row, COLORREF colour) {
    const zvtest::Drawn drawn(list);
    const RECT cell = CellRect(row, 2);
    // The bar's last line, below its figure; inside its frame, 4 px in from the cell's edges.
    const int y = cell.bottom - 6, inside = cell.right - cell.left - 10;
    int n = 0;
    for (int x = cell.left; x < cell.right; ++x)
      if (drawn.At(x, y) == colour) ++n;
    return std::pair<double, int>(100.0 * n / inside, n);
  };
  const auto [running, runningPx] = filled(r1, RGB(0x0b, 0x57, 0xd0));
  EXPECT_NEAR(running, 40, 4) << runningPx << " px";
  const auto [failed, failedPx] = filled(r2, RGB(0xc6, 0x28, 0x28));
  EXPECT_NEAR(failed, 50, 4) << failedPx << " px";
  const auto [passed, passedPx] = filled(r3, RGB(0x1a, 0x7f, 0x37));
  EXPECT_NEAR(passed, 100, 4) << passedPx << " px";
  // The state in larger type than the rest of the row: its text stands
  // taller in its cell than the last line's in its own.
  auto inkHeight = [&](int row, int column) {
    const zvtest::Drawn drawn(list);
    const RECT cell = CellRect(row, column);
    const COLORREF ground = drawn.At(cell.left + 2, cell.top + 1);
    int top = -1, bottom = -1;
    for (int y = cell.top + 1; y < cell.bottom - 1; ++y)
      for (int x = cell.left + 2; x < cell.right - 2; ++x)
        if (drawn.At(x, y) != ground) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    return top < 0 ? 0 : bottom - top + 1;
  };
  EXPECT_GE(inkHeight(r3, 4), inkHeight(r3, 5) + 3) << inkHeight(r3, 4) << " vs " << inkHeight(r3, 5);

  // COM303 selected; COM301's own 取消 cancels COM301, and nothing else.
  ListView_SetItemState(list, r3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ClickList(ButtonOf(r1, 0));
  ASSERT_TRUE(PumpUntil([&] { return Cell(r1, 4) == "已取消"; })) << Cell(r1, 4);
  EXPECT_EQ(Cell(r3, 4), "完成");
  EXPECT_EQ(Cell(r2, 4), "失败");
  // A running row's 删除 is off: nothing happens. COM302's 删除 removes it.
  ClickList(ButtonOf(r2, 2));
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 2; }));
  EXPECT_EQ(RowOf("COM302"), -1);
  EXPECT_NE(RowOf("COM301"), -1);
  EXPECT_NE(RowOf("COM303"), -1);
  // COM301's own 重试 runs its unit again, to the end this time.
  const int again = RowOf("COM301");
  ClickList(ButtonOf(again, 1));
  ASSERT_TRUE(PumpUntil([&] { return Cell(again, 4) == "完成"; })) << Cell(again, 4);
}

// The picture beside its path as the units will show it: read when its
// path is left, each colour cut to its RGB565 bits; a refused file leaves
// none and says why.
TEST_F(StationRowsWindowTest, ThePictureShowsAsTheInstrumentWillShowIt) {
  const std::string bmp = (folder / "orange.bmp").string(), bad = (folder / "not.bmp").string();
  zvtest::WriteSolidBmp(bmp, {0xFF, 0x8F, 0x17});
  zvtest::WriteBytes(bad, {'B', 'M', 1, 2, 3});
  Open();
  // The second edit is the picture's path; the thumbnail is the owner-drawn static.
  HWND firmware = Control(L"Edit", nullptr);
  HWND picture = ::FindWindowExW(station, firmware, L"Edit", nullptr);
  ASSERT_TRUE(picture);
  HWND thumbnail = nullptr;
  for (HWND c = nullptr; (c = ::FindWindowExW(station, c, L"Static", nullptr));)
    if ((::GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_OWNERDRAW) thumbnail = c;
  ASSERT_TRUE(thumbnail);
  RECT box{};
  ::GetClientRect(thumbnail, &box);
  const int cx = box.right / 2, cy = box.bottom / 2;
  auto typed = [&](const std::string& path) {
    ::SetFocus(picture);
    ::SetWindowTextW(picture, Wide(path).c_str());
    ::SetFocus(firmware);  // the path is left
    Pump();
  };
  EXPECT_NE(zvtest::Drawn(thumbnail).At(cx, cy), RGB(0xF8, 0x8C, 0x10));
  typed(bmp);
  EXPECT_EQ(zvtest::Drawn(thumbnail).At(cx, cy), RGB(0xF8, 0x8C, 0x10));
  EXPECT_EQ(zvtest::Drawn(thumbnail).At(box.right / 8, box.bottom / 4), RGB(0xF8, 0x8C, 0x10));

  typed(bad);
  EXPECT_EQ(zvtest::Drawn(thumbnail).At(cx, cy), ::GetSysColor(COLOR_BTNFACE));
  wchar_t said[256] = {};
  for (HWND c = nullptr; (c = ::FindWindowExW(station, c, L"Static", nullptr));) {
    ::GetWindowTextW(c, said, 256);
    if (Narrow(said).find("图片") != std::string::npos && Narrow(said) != "图片路径:") break;
    said[0] = 0;
  }
  EXPECT_NE(Narrow(said), "") << "the refusal is said";
}

// The counters are a link to today's line report of this station, written
// into the report folder and opened in the browser.
TEST(StationWindowTest, TheCountersOpenTodaysReportOfThisStation) {
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"ZV40测试工具", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
  if (!owner) GTEST_SKIP() << "no display to make a window on";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zv-station-report-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(dir);
  {
    records::RecordStore::Options ro;
    ro.databasePath = (dir / "records.sqlite").string();
    std::string error;
    auto store = records::RecordStore::Open(ro, &error);
    ASSERT_TRUE(store) << error;
    const zvtest::ViewFixture f = zvtest::MakeViewFixture();
    for (const auto& run : f.runs) ASSERT_TRUE(store->PutRun(run, &error)) << error;
    for (const auto& row : f.rows) ASSERT_TRUE(store->Add(row, &error)) << error;
    records::Record record(std::move(store), nullptr, "st-2");
    std::vector<std::string> opened;
    StationWindowArgs args;
    args.storePath = "";
    args.record = &record;
    args.reportFolder = (dir / "reports").string();
    args.openInBrowser = [&](const std::string& path) {
      opened.push_back(path);
      return true;
    };
    args.nowMs = [] { return *records::ParseLocalDate("2027-01-05 12:00"); };
    OpenStationWindow(owner, args);
    Pump();
    HWND station = ::FindWindowW(nullptr, L"ZV40测试工具 - 工位模式");
    ASSERT_TRUE(station);
    HWND counters = nullptr;
    for (HWND c = nullptr; (c = ::FindWindowExW(station, c, L"Static", nullptr));) {
      wchar_t text[128] = {};
      ::GetWindowTextW(c, text, 128);
      if (std::wstring_view(text).starts_with(L"通过")) counters = c;
    }
    ASSERT_TRUE(counters) << "no counters line";
    ::SendMessageW(counters, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    ::SendMessageW(counters, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    // Written off the window's thread: its wake-up brings it in.
    for (int i = 0; i < 2500 && opened.empty(); ++i) {
      Pump();
      ::Sleep(2);
    }
    const std::string page = (dir / "reports" / "zvtool-report-2027-01-05-2027-01-05.html").string();
    ASSERT_EQ(opened, std::vector<std::string>{page});
    std::ifstream in(page, std::ios::binary);
    const std::string html(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(html.find("统计期间: 2027-01-05 ~ 2027-01-05"), std::string::npos);
    EXPECT_NE(html.find("工位: st-2"), std::string::npos);
    EXPECT_TRUE(CloseStationWindow());
    Pump();
  }
  ::DestroyWindow(owner);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace zv::win
