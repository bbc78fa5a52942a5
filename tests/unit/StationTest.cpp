// The station's slot logic with units that need no line: a re-plugged USB
// adapter finds its slot under a new path, clones sharing a serial number
// are told apart by port, a refused serial number goes to the next unit,
// numbers end at 999 instead of repeating, a running slot keeps its number
// promised, a station opened again goes on after its last number, auto-start
// leaves the units present at opening alone, a cancel stops a transfer, a
// firmware or picture file replaced between units is read again, and the
// record server's news reaches the station. With real sessions on simulators: a number sent to a
// unit whose port was then lost is never given again, a new first number
// restarts the series, and closing the station waits for its slots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "station/Station.h"
#include "support/ScriptedPeer.h"
#include "support/TestFiles.h"

#ifdef ZV_SIM_PATH  // the simulator is Linux's
#include "support/SimProcess.h"
#endif

using namespace zv;
using namespace zv::station;
using zv::job::SerialPool;
using namespace std::chrono_literals;

namespace {

// What the slots' instruments saw, shared by all of them: each slot's port
// leads to a scripted instrument of its own.
struct Bench {
  std::mutex mu;
  std::vector<std::string> connected;           // paths, as their handshakes came
  std::vector<std::string> written;             // serial numbers the instruments accepted
  std::vector<Outcome> writeOutcomes;           // consumed in order; Success when empty
  std::vector<std::vector<std::uint8_t>> sent;  // each transfer's data (zero padding cut)
  bool holdTransfer = false;                    // the first data frame's reply waits for a stop
  std::map<std::string, std::string> readings;  // a path's measurement reply; else 12 V, 0.1 A
  std::map<std::string, std::shared_ptr<zvtest::ScriptedPeer>> peers;

  zv::LinkSetup Link(const std::string& path) {
    std::lock_guard lock(mu);
    auto& peer = peers[path];
    if (!peer) {
      peer = std::make_shared<zvtest::ScriptedPeer>();
      zvtest::ScriptedPeer* p = peer.get();
      peer->SetRule([this, p, path](const zvtest::Bytes& f) { return Answer(*p, path, f); });
    }
    return zv::LinkSetup{zvtest::ScriptedPeer::Factory(peer)};
  }

  zvtest::ScriptedPeer::Answer Answer(zvtest::ScriptedPeer& peer, const std::string& path, const zvtest::Bytes& f) {
    const std::string text = zvtest::S(f);
    std::lock_guard lock(mu);
    if (text.rfind(":CONNECT", 0) == 0) {
      connected.push_back(path);
      peer.Release();  // a new unit: nothing held from the last one
    }
    if (text.rfind(":UPDATE", 0) == 0 || text.rfind(":DOWNLOADDEFAULT", 0) == 0) {
      sent.emplace_back();
      current[path] = sent.size() - 1;
    }
    const bool data = f.size() == 64 && f[0] == ':' && f[63] == '\n' && text.rfind(":END", 0) != 0 &&
                      text.find('\x05') == std::string::npos && text.rfind(":UPDATE", 0) != 0;
    if (data && current.count(path)) {
      auto& bytes = sent[current[path]];
      bytes.insert(bytes.end(), f.begin() + 1, f.begin() + 63);
      while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
      if (holdTransfer) peer.Hold();
    }
    if (text.rfind("WRITEINFO ", 0) == 0) {
      Outcome o = Outcome::Success;
      if (!writeOutcomes.empty()) {
        o = writeOutcomes.front();
        writeOutcomes.erase(writeOutcomes.begin());
      }
      if (o == Outcome::Refused) return {std::string("Rexecu error\n")};
      if (o == Outcome::NoReply) return {};
      if (o == Outcome::PortLost) return {std::nullopt, true};
      written.push_back(text.substr(17, 11));
    }
    if (text.rfind(":MEASure:ALL? ", 0) == 0)
      return {readings.count(path) ? readings[path] : std::string("RCH1:V=12.000,I=0.100,P=1.200\n")};
    return zvtest::ScriptedPeer::DefaultRule(f);
  }

  std::size_t DataFrames(const std::string& path) {
    std::lock_guard lock(mu);
    return current.count(path) ? sent[current[path]].size() : 0;
  }

 private:
  std::map<std::string, std::size_t> current;  // the transfer each path is in
};

struct MessageView final : StationView {
  void SlotChanged(int) override {}
  void SlotsChanged() override {}
  void CountersChanged() override {}
  void JobChanged() override {}
  void StationMessage(const std::string& line) override { messages.push_back(line); }
  std::vector<std::string> messages;
};

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hex = (std::filesystem::temp_directory_path() / ("zv-station-unit-" + std::to_string(getpid()) + ".hex")).string();
    store = hex + ".conf";
    std::filesystem::remove(store);
    // Binary: the sizes below are the bytes written, also on Windows.
    std::ofstream(hex, std::ios::binary) << ":0400000012345678E8\n:00000001FF\n";
    station = std::make_unique<Station>(Options());
    station::Setup setup;
    setup.firmwarePath = hex;
    station->SetSetup(setup);
  }
  void TearDown() override {
    station.reset();
    record.reset();
    std::filesystem::remove(hex);
    std::filesystem::remove(store);
    if (!recordDir.empty()) std::filesystem::remove_all(recordDir);
  }

  // A record in a folder of the test's own (and `server` as the line's
  // server), and the station made again to keep it.
  records::Record& OpenRecord(const std::string& name, const std::string& server = "") {
    recordDir = std::filesystem::temp_directory_path() / ("zv-station-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(recordDir);
    std::string error;
    record = records::Record::Open({(recordDir / "records.sqlite").string(), "", server, "station-1"}, &error);
    EXPECT_EQ(error, "");
    station = std::make_unique<Station>(Options(record.get()));
    station::Setup setup;
    setup.firmwarePath = hex;
    station->SetSetup(setup);
    return *record;
  }

  // The station again, its slots run by real sessions (on simulators'
  // ports) instead of the fake units.
  void UseSerialUnits() {
    StationOptions o = Options();
    o.link = nullptr;
    station = std::make_unique<Station>(o);
    station::Setup setup;
    setup.firmwarePath = hex;
    station->SetSetup(setup);
  }

  StationOptions Options(records::Record* record = nullptr) {
    StationOptions o;
    o.link = [this](const std::string& path) { return bench.Link(path); };
    o.storePath = store;
    o.record = record;
    return o;
  }

  void SetSerials(const std::string& first) {
    station::Setup setup = station->CurrentSetup();
    setup.writeSerial = true;
    setup.model = "ZV2002";
    setup.middle = "1234";
    setup.firstUnit = first;
    station->SetSetup(setup);
  }

  // Takes in events until `done` holds.
  bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      station->DeliverEvents();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
  }
  bool Settle() {
    return WaitFor([this] {
      for (const Slot& s : station->Slots())
        if (s.Running()) return false;
      return true;
    });
  }

  Bench bench;
  std::string hex, store;
  std::filesystem::path recordDir;
  std::unique_ptr<records::Record> record;  // outlives the station
  std::unique_ptr<Station> station;
};

TEST_F(StationTest, ARepluggedFindsItsSlotUnderANewPath) {
  const PortInfo first{"/dev/ttyUSB0", "USB 0403:6001 FTDI, serial A12345", "A12345"};
  const PortInfo other{"/dev/ttyUSB1", "USB 0403:6001 FTDI, serial B777", "B777"};
  station->UpdatePorts({first, other});
  const int id = *station->AddSlot(first);
  EXPECT_FALSE(station->AddSlot(PortInfo{"/dev/ttyUSB0", "", "A12345"})) << "one slot per adapter";
  station->SetAutoStart(true);

  station->UpdatePorts({other});  // pulled
  EXPECT_FALSE(station->Find(id)->present);
  EXPECT_EQ(station->Find(id)->LastLine(), "串口连接已断开");

  // Back in another socket: the system numbers it anew.
  station->UpdatePorts({other, PortInfo{"/dev/ttyUSB2", first.description, "A12345"}});
  EXPECT_EQ(station->Find(id)->path, "/dev/ttyUSB2");
  EXPECT_EQ(LoadStation(store).slotList.at(0).path, "/dev/ttyUSB2") << "remembered where it is now";
  ASSERT_TRUE(Settle());
  EXPECT_EQ(station->Find(id)->state, SlotState::Done);
  EXPECT_EQ(bench.connected, std::vector<std::string>{"/dev/ttyUSB2"}) << "started by itself, on the new path";
  EXPECT_EQ(station->GetCounters().passed, 1);
}

TEST_F(StationTest, AdaptersSharingASerialNumberAreToldApartByPort) {
  // One adapter alone is known by its serial number...
  const PortInfo first{"/dev/ttyUSB0", "", "A50285BI"};
  station->UpdatePorts({first});
  const int id = *station->AddSlot(first);
  EXPECT_TRUE(station->Find(id)->byUsbSerial);
  // ...until clones with the same one are plugged in beside it.
  std::vector<PortInfo> clones;
  for (const char* p : {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3"})
    clones.push_back({p, "", "A50285BI"});
  station->UpdatePorts(clones);
  EXPECT_FALSE(station->Find(id)->byUsbSerial);
  EXPECT_EQ(station->Find(id)->key, "/dev/ttyUSB0");
  for (std::size_t i = 1; i < clones.size(); ++i) EXPECT_TRUE(station->AddSlot(clones[i])) << clones[i].path;
  ASSERT_EQ(station->Slots().size(), 4u);

  // Remembered by path, each finds its own port after a restart.
  StoredStation stored = LoadStation(store);
  ASSERT_EQ(stored.slotList.size(), 4u);
  for (std::size_t i = 0; i < clones.size(); ++i) {
    EXPECT_FALSE(stored.slotList[i].byUsbSerial) << i;
    EXPECT_EQ(stored.slotList[i].key, clones[i].path);
  }
  station = std::make_unique<Station>(Options());
  station->UpdatePorts(clones);
  ASSERT_EQ(station->Slots().size(), 4u);
  for (std::size_t i = 0; i < clones.size(); ++i) {
    EXPECT_TRUE(station->Slots()[i].present) << i;
    EXPECT_EQ(station->Slots()[i].path, clones[i].path);
  }
}

TEST_F(StationTest, ARefusedNumberGoesToTheNextUnitAndNumbersEndAt999) {
  std::vector<PortInfo> ports;
  for (const char* p : {"/sim/a", "/sim/b"}) ports.push_back({p, "", ""});
  station->UpdatePorts(ports);
  const int a = *station->AddSlot(ports[0]);
  const int b = *station->AddSlot(ports[1]);
  SetSerials("998");
  bench.writeOutcomes = {Outcome::Refused};
  ASSERT_TRUE(station->Start(a));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(station->Find(a)->state, SlotState::Failed);
  EXPECT_EQ(station->Find(a)->LastLine(), "设置失败，请重试");
  EXPECT_EQ(station->CurrentSetup().firstUnit, "998") << "the refused number was not burned in";

  ASSERT_TRUE(station->StartAll());
  ASSERT_TRUE(Settle());
  std::sort(bench.written.begin(), bench.written.end());
  EXPECT_EQ(bench.written, (std::vector<std::string>{"09311234998", "09311234999"}));

  // After 999 a number would repeat: the unit is not even flashed.
  MessageView view;
  station->SetView(&view);
  EXPECT_FALSE(station->Start(b));
  station->SetView(nullptr);
  EXPECT_FALSE(station->Find(b)->Running());
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_NE(view.messages[0].find("序列号只够0台"), std::string::npos) << view.messages[0];
  EXPECT_EQ(bench.written.size(), 2u);
}

TEST_F(StationTest, SerialStartsThatCannotCountAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* model;
    const char* middle;
    const char* unit;
  };
  for (const Case& c : {Case{"ZV9999", "1234", "001"}, Case{"ZV4001", "123", "001"}, Case{"ZV4001", "1234", "01"},
                        Case{"ZV4001", "1234", "a01"}, Case{"ZV4001", "12345", "001"}, Case{"ZV4001", "号12", "001"},
                        Case{"ZV4001", "12 4", "001"}, Case{"ZV4001", "12\n4", "001"}}) {
    EXPECT_FALSE(SerialPool::Make(c.model, c.middle, c.unit)) << c.model << " " << c.middle << " " << c.unit;
  }
  EXPECT_TRUE(SerialPool::Make("ZV4001", "A-1~", "000")) << "printable ASCII but the blank";
}

// The series is checked before anything is flashed: with two numbers left,
// two of three units start and the operator is told why the third waits.
TEST_F(StationTest, UnitsBeyondTheSeriesAreNotStarted) {
  std::vector<PortInfo> ports;
  for (const char* p : {"/sim/a", "/sim/b", "/sim/c"}) ports.push_back({p, "", ""});
  station->UpdatePorts(ports);
  for (const PortInfo& p : ports) station->AddSlot(p);
  SetSerials("998");
  MessageView view;
  station->SetView(&view);
  ASSERT_TRUE(station->StartAll());
  ASSERT_TRUE(Settle());
  station->SetView(nullptr);
  int done = 0, idle = 0;
  for (const Slot& s : station->Slots()) {
    done += s.state == SlotState::Done;
    idle += s.state == SlotState::Idle;
  }
  EXPECT_EQ(done, 2);
  EXPECT_EQ(idle, 1) << "not flashed, not failed";
  EXPECT_EQ(bench.connected.size(), 2u);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0], "序列号只够2台（单元号到999为止），其余1台未开始，请设置新的起始序列号");
}

// A unit pulled mid-run is a failed unit, not an empty socket; one that
// fails and then passes on a retry counts once, as done.
TEST_F(StationTest, APulledUnitShowsFailedAndARetriedUnitCountsOnce) {
  station->UpdatePorts({{"/sim/a", "", ""}});
  const int id = *station->AddSlot("/sim/a");
  bench.holdTransfer = true;
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(WaitFor([&] { return bench.DataFrames("/sim/a") > 0; }));
  bench.peers["/sim/a"]->Unplug();
  ASSERT_TRUE(Settle());
  station->UpdatePorts({});
  EXPECT_EQ(station->Find(id)->state, SlotState::Failed);
  EXPECT_EQ(station->Find(id)->cause, "程序下载失败：串口连接已断开");
  EXPECT_EQ(station->GetCounters().failed, 1);
  // 重试 with the port gone says so, and the verdict stays.
  MessageView view;
  station->SetView(&view);
  EXPECT_FALSE(station->Start(id));
  station->SetView(nullptr);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0], "该工位的串口未接入，无法重试");
  EXPECT_EQ(station->Find(id)->state, SlotState::Failed);

  // The same unit back in its socket: the last verdict goes; then a retry
  // that goes through.
  bench.holdTransfer = false;
  station->UpdatePorts({{"/sim/a", "", ""}});
  EXPECT_EQ(station->Find(id)->state, SlotState::Idle);
  EXPECT_EQ(station->Find(id)->cause, "");
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(station->Find(id)->state, SlotState::Done);
  EXPECT_EQ(station->GetCounters().failed, 1) << "a unit taken off and put back is a new unit";

  // Failed, then retried in place: one unit, done.
  bench.writeOutcomes = {Outcome::Refused};
  SetSerials("001");
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(station->GetCounters().failed, 2);
  EXPECT_EQ(station->Find(id)->cause, "序列号写入失败：仪器拒绝");
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(station->GetCounters().failed, 1);
  EXPECT_EQ(station->Find(id)->cause, "") << "a pass has no cause";
  EXPECT_EQ(station->GetCounters().passed, 2);
  EXPECT_EQ(station->GetCounters().firstPass, 1) << "the unit put back passed at once; the retried one did not";
}

// Each unit takes its number as it starts, in the order of the slots: the
// slot that finishes first does not get the first number.
TEST_F(StationTest, NumbersGoToTheSlotsInTheirOrderWhateverOrderTheyFinishIn) {
  const std::vector<std::string> paths{"/sim/a", "/sim/b", "/sim/c", "/sim/d"};
  std::vector<PortInfo> ports;
  for (const std::string& p : paths) ports.push_back({p, "", ""});
  station->UpdatePorts(ports);
  for (const PortInfo& p : ports) station->AddSlot(p);
  SetSerials("001");
  bench.holdTransfer = true;
  ASSERT_TRUE(station->StartAll());
  ASSERT_TRUE(WaitFor([&] {
    return std::all_of(paths.begin(), paths.end(), [&](const std::string& p) { return bench.DataFrames(p) > 0; });
  }));
  EXPECT_EQ(station->CurrentSetup().firstUnit, "005") << "the next number, kept as the numbers are taken";
  // The last slot finishes first, the first one last; b is cancelled
  // before its write.
  const std::vector<Slot>& slots = station->Slots();
  for (std::size_t i : {3, 2, 0}) {
    bench.peers[paths[i]]->Release();
    ASSERT_TRUE(WaitFor([&] { return slots[i].state == SlotState::Done; })) << paths[i];
  }
  station->Cancel(slots[1].id);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(bench.written, (std::vector<std::string>{"09311234004", "09311234003", "09311234001"}));
  for (std::size_t i : {0, 2, 3}) EXPECT_EQ(slots[i].serial, "0931123400" + std::to_string(i + 1)) << paths[i];

  // b's number was never sent: the next unit started gets it.
  EXPECT_EQ(station->CurrentSetup().firstUnit, "002");
  bench.holdTransfer = false;
  ASSERT_TRUE(station->Start(slots[1].id));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(slots[1].serial, "09311234002");
}

// "全部开始" again starts only the units that have not passed: a failed one
// again, a passed one not (not flashed, no second number), until its unit is
// taken off and another plugged in, or the operator says its socket holds
// the next unit. The counters count units, and the first-pass yield keeps a
// failure that a retry mended.
TEST_F(StationTest, StartAllAgainLeavesPassedUnitsAloneAndTheCountersCountUnits) {
  station->SetClock([] { return SteadyClock::time_point{}; });
  std::vector<PortInfo> ports;
  for (const char* p : {"/sim/a", "/sim/b", "/sim/c"}) ports.push_back({p, "", ""});
  station->UpdatePorts(ports);
  std::vector<int> ids;
  for (const PortInfo& p : ports) ids.push_back(*station->AddSlot(p));
  SetSerials("001");
  bench.writeOutcomes = {Outcome::Refused};
  for (int id : ids) {  // one at a time, so the refusal is a's
    ASSERT_TRUE(station->Start(id));
    ASSERT_TRUE(Settle());
  }
  EXPECT_EQ(station->GetCounters().Text(), "通过 2 台    失败 1 台    一次通过率 66.7%    平均每台 0.0 秒");
  EXPECT_STREQ(station->Find(ids[0])->StartAction(), "重试");
  EXPECT_STREQ(station->Find(ids[1])->StartAction(), "下一台");

  MessageView view;
  station->SetView(&view);
  ASSERT_TRUE(station->StartAll());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(bench.connected, (std::vector<std::string>{"/sim/a", "/sim/b", "/sim/c", "/sim/a"}));
  EXPECT_EQ(bench.written, (std::vector<std::string>{"09311234001", "09311234002", "09311234003"}));
  EXPECT_EQ(view.messages, std::vector<std::string>{"2台已通过，未再开始；换上新的一台后再开始，或按其工位的“下一台”"});
  EXPECT_EQ(station->GetCounters().Text(), "通过 3 台    失败 0 台    一次通过率 66.7%    平均每台 0.0 秒");

  // Nothing left to start.
  view.messages.clear();
  ASSERT_TRUE(station->StartAll());
  EXPECT_EQ(bench.connected.size(), 4u);
  EXPECT_EQ(view.messages, std::vector<std::string>{"3台已通过，未再开始；换上新的一台后再开始，或按其工位的“下一台”"});

  // b's unit taken off and another plugged in; c's socket said to hold the next unit.
  station->UpdatePorts({ports[0], ports[2]});
  station->UpdatePorts(ports);
  EXPECT_EQ(station->Find(ids[1])->StartAction(), nullptr) << "a new unit, for 全部开始";
  ASSERT_TRUE(station->StartAll());
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(station->Start(ids[2]));
  ASSERT_TRUE(Settle());
  station->SetView(nullptr);
  EXPECT_EQ(bench.connected, (std::vector<std::string>{"/sim/a", "/sim/b", "/sim/c", "/sim/a", "/sim/b", "/sim/c"}));
  EXPECT_EQ(bench.written.size(), 5u) << "the refused write is not among them";
  EXPECT_EQ(station->GetCounters().Text(), "通过 5 台    失败 0 台    一次通过率 80.0%    平均每台 0.0 秒");
}

// Eight units at once: firmware, serial number and the test plan; the unit
// short of its voltage fails, and its row names the measurement. A plan
// that cannot be run stops the start before any unit is touched.
TEST_F(StationTest, EightUnitsRunThePlanAfterTheirNumbersAndTheFailingRowNamesItsMeasurement) {
  const std::string plan = hex + ".yaml";
  std::ofstream(plan) << "name: t\nsteps:\n  - mode: INDEPEND\n  - set: {channel: CH1, voltage: 12.000, current: 1}\n"
                         "  - output: {channel: CH1, state: ON}\n"
                         "  - measure: {channel: CH1, limits: {V: [11.90, 12.10]}}\n";
  std::vector<PortInfo> ports;
  for (int i = 0; i < 8; ++i) ports.push_back({"/sim/u" + std::to_string(i), "", ""});
  station->UpdatePorts(ports);
  for (const PortInfo& p : ports) station->AddSlot(p);
  SetSerials("001");
  station::Setup setup = station->CurrentSetup();
  setup.testPlanPath = plan;
  station->SetSetup(setup);
  bench.readings["/sim/u5"] = "RCH1:V=11.640,I=0.097,P=1.129\n";
  ASSERT_TRUE(station->StartAll());
  ASSERT_TRUE(Settle());
  const std::vector<Slot>& slots = station->Slots();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(slots[i].serial, "0931123400" + std::to_string(i + 1)) << i;
    EXPECT_EQ(slots[i].state, i == 5 ? SlotState::Failed : SlotState::Done) << i;
  }
  EXPECT_EQ(slots[5].LastLine(), "功能测试未通过：CH1 电压 11.640 V，限 11.90–12.10");
  EXPECT_EQ(slots[0].LastLine(), "功能测试通过");

  MessageView view;
  station->SetView(&view);
  std::ofstream(plan) << "name: t\nsteps:\n  - mesure: {}\n";
  const std::size_t connected = bench.connected.size();
  EXPECT_FALSE(station->StartAll());
  EXPECT_EQ(bench.connected.size(), connected);
  station->SetView(nullptr);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].rfind("测试计划无法使用：" + plan + ":3: unknown step 'mesure'", 0), 0u)
      << view.messages[0];
  std::filesystem::remove(plan);
}

// A plan's prompt asks the operator of each slot, the slot's job waiting
// for the answer: PASS passes the unit, FAIL and a box closed unanswered
// fail it, and a cancel ends the wait.
TEST_F(StationTest, APromptWaitsForTheOperatorsPassOrFail) {
  struct PromptView final : StationView {
    void SlotChanged(int) override {}
    void SlotsChanged() override {}
    void CountersChanged() override {}
    void JobChanged() override {}
    void StationMessage(const std::string&) override {}
    void PromptAsked(int id) override { asked.push_back(id); }
    std::vector<int> asked;
  } view;
  const std::string plan = hex + ".yaml";
  std::ofstream(plan) << "name: t\nsteps:\n  - mode: INDEPEND\n  - prompt: CH1 lamp lit?\n";
  std::vector<PortInfo> ports;
  for (int i = 0; i < 4; ++i) ports.push_back({"/sim/p" + std::to_string(i), "", ""});
  station->UpdatePorts(ports);
  std::vector<int> ids;
  for (const PortInfo& p : ports) ids.push_back(*station->AddSlot(p));
  station::Setup setup = station->CurrentSetup();
  setup.testPlanPath = plan;
  station->SetSetup(setup);
  station->SetView(&view);
  ASSERT_TRUE(station->StartAll());
  ASSERT_TRUE(WaitFor([&] { return view.asked.size() == 4; }));
  for (int id : ids) {
    EXPECT_EQ(station->Find(id)->question, std::optional<std::string>("CH1 lamp lit?"));
    EXPECT_TRUE(station->Find(id)->Running()) << "the job waits for its answer";
  }
  station->AnswerPrompt(ids[0], true);
  station->AnswerPrompt(ids[1], false);
  station->AnswerPrompt(ids[2], std::nullopt);
  station->Cancel(ids[3]);
  station->AnswerPrompt(ids[0], false);  // answered already: nothing
  ASSERT_TRUE(Settle());
  station->SetView(nullptr);
  const std::vector<Slot>& slots = station->Slots();
  EXPECT_EQ(slots[0].state, SlotState::Done);
  EXPECT_EQ(slots[0].LastLine(), "功能测试通过");
  EXPECT_EQ(slots[1].state, SlotState::Failed);
  EXPECT_EQ(slots[1].LastLine(), "功能测试未通过：CH1 lamp lit?");
  EXPECT_EQ(slots[2].state, SlotState::Failed);
  EXPECT_EQ(slots[3].state, SlotState::Cancelled);
  for (const Slot& s : slots) EXPECT_FALSE(s.question) << s.path;
  EXPECT_EQ(view.asked.size(), 4u);
  std::filesystem::remove(plan);
}

// A record that cannot be written: no unit is even connected, and the
// operator reads why, with SQLite's reason.
TEST_F(StationTest, AnUnwritableRecordStartsNoUnit) {
  records::Record unwritable(nullptr, nullptr, "station-1", "attempt to write a readonly database");
  station = std::make_unique<Station>(Options(&unwritable));
  station::Setup setup;
  setup.firmwarePath = hex;
  station->SetSetup(setup);
  station->UpdatePorts({{"/sim/a", "", ""}});
  const int id = *station->AddSlot("/sim/a");
  MessageView view;
  station->SetView(&view);
  EXPECT_FALSE(station->StartAll());
  EXPECT_FALSE(station->Start(id));
  station->SetView(nullptr);
  EXPECT_TRUE(bench.connected.empty());
  EXPECT_EQ(view.messages,
            std::vector<std::string>(
                2, "生产记录无法写入，不能升级、下载图片或写序列号：attempt to write a readonly database"));
  station.reset();  // before the record it keeps
}

// Two operator accounts on one PC share the record but not their settings:
// each station's remembered first number says 001, and the series the
// record keeps gives no number twice.
TEST_F(StationTest, StationsSharingARecordDrawTheirNumbersFromItsSeries) {
#ifdef ZV_RECORDS_WITHOUT_STORES
  GTEST_SKIP() << "this build keeps no production record";
#else
  OpenRecord("shared");
  std::string error;
  auto second = records::Record::Open({(recordDir / "records.sqlite").string(), "", "", "station-1"}, &error);
  ASSERT_EQ(error, "");
  StationOptions other = Options(second.get());
  other.storePath = store + ".other";
  Station otherStation(other);
  // One unit after the other, each station on a port of its own.
  auto run = [&](Station& st, const std::string& path) {
    station::Setup setup;
    setup.firmwarePath = hex;
    setup.writeSerial = true;
    setup.model = "ZV2002";
    setup.middle = "1234";
    setup.firstUnit = "001";
    st.SetSetup(setup);
    st.UpdatePorts({{path, "", ""}});
    st.AddSlot(path);
    const Slot& slot = st.Slots().at(0);
    EXPECT_TRUE(st.Start(slot.id));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (st.AnyRunning() && std::chrono::steady_clock::now() < deadline) {
      st.DeliverEvents();
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(slot.state, SlotState::Done) << path;
    return slot.serial;
  };
  std::vector<std::string> numbers;
  for (int round = 0; round < 2; ++round) {
    numbers.push_back(run(*station, "/sim/a"));
    numbers.push_back(run(otherStation, "/sim/b"));
  }
  std::vector<std::string> sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"09311234001", "09311234002", "09311234003", "09311234004"}))
      << numbers[0] << " " << numbers[1] << " " << numbers[2] << " " << numbers[3];
  station.reset();
  std::filesystem::remove(other.storePath);
#endif
}

TEST(StationTexts, CountersShowTheYieldOnceAUnitIsCountedAndTheAverageOnceOnePassed) {
  struct Case {
    int passed, failed, firstPass;
    double average;
    const char* text;
  } cases[] = {
      {0, 0, 0, 0, "通过 0 台    失败 0 台"},
      {0, 2, 0, 0, "通过 0 台    失败 2 台    一次通过率 0.0%"},
      {7, 1, 5, 41.26, "通过 7 台    失败 1 台    一次通过率 62.5%    平均每台 41.3 秒"},
      {3, 0, 3, 9.0, "通过 3 台    失败 0 台    一次通过率 100.0%    平均每台 9.0 秒"},
  };
  for (const Case& c : cases) EXPECT_EQ(CountersLine(c.passed, c.failed, c.firstPass, c.average), c.text);
}

TEST_F(StationTest, ACancelStopsTheTransferAndTheSlotCanBeRetried) {
  station->UpdatePorts({{"/sim/a", "", ""}});
  const int id = *station->AddSlot("/sim/a");
  bench.holdTransfer = true;
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(WaitFor([&] { return bench.DataFrames("/sim/a") > 0; }));
  station->Cancel(id);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(station->Find(id)->state, SlotState::Cancelled);
  EXPECT_EQ(station->Find(id)->LastLine(), "程序下载终止");
  EXPECT_EQ(station->GetCounters().failed, 0);

  bench.holdTransfer = false;
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(station->Find(id)->state, SlotState::Done);
}

// The next number is kept as it is taken: a station opened again after a
// crash (the first one never closed) gives no number it gave before.
TEST_F(StationTest, AStationOpenedAgainGivesNoNumberItGaveBefore) {
  station->UpdatePorts({{"/sim/a", "", ""}});
  const int id = *station->AddSlot("/sim/a");
  SetSerials("005");
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(bench.written.size(), 1u);

  Station again(Options());
  again.UpdatePorts({{"/sim/a", "", ""}});
  ASSERT_EQ(again.Slots().size(), 1u);
  ASSERT_TRUE(again.Start(again.Slots()[0].id));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (again.Slots()[0].state != SlotState::Done && std::chrono::steady_clock::now() < deadline) {
    again.DeliverEvents();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(again.Slots()[0].state, SlotState::Done);
  ASSERT_EQ(bench.written.size(), 2u);
  EXPECT_NE(bench.written[1], bench.written[0]) << "one number, two units";
}

// With auto-start on, the units plugged in when the station opens are where
// its slots are, not units plugged in: they are not flashed again. One
// plugged in afterwards starts by itself.
TEST_F(StationTest, AutoStartLeavesTheUnitsPresentAtOpeningAlone) {
  station->UpdatePorts({{"/sim/a", "", ""}});
  station->AddSlot("/sim/a");
  station->SetAutoStart(true);
  station = std::make_unique<Station>(Options());  // the station opened again, the unit still in its socket
  station->UpdatePorts({{"/sim/a", "", ""}});
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(bench.connected.empty());
  EXPECT_EQ(station->Slots()[0].state, SlotState::Idle);

  station->UpdatePorts({});
  station->UpdatePorts({{"/sim/a", "", ""}});
  ASSERT_TRUE(Settle());
  EXPECT_EQ(bench.connected, std::vector<std::string>{"/sim/a"});
  EXPECT_EQ(station->Slots()[0].state, SlotState::Done);
}

// A slot that runs and has not reached its serial number yet has one
// promised: with two numbers left and one unit under way, one more unit
// starts, not two, and no unit is flashed only to fail for want of a number.
TEST_F(StationTest, ARunningSlotKeepsItsNumberPromised) {
  std::vector<PortInfo> ports;
  for (const char* p : {"/sim/a", "/sim/b", "/sim/c"}) ports.push_back({p, "", ""});
  station->UpdatePorts(ports);
  for (const PortInfo& p : ports) station->AddSlot(p);
  SetSerials("998");
  bench.holdTransfer = true;
  ASSERT_TRUE(station->Start(station->Slots()[0].id));
  ASSERT_TRUE(WaitFor([&] { return bench.DataFrames("/sim/a") > 0; }));
  bench.holdTransfer = false;

  MessageView view;
  station->SetView(&view);
  ASSERT_TRUE(station->StartAll());
  bench.peers["/sim/a"]->Release();
  ASSERT_TRUE(Settle());
  station->SetView(nullptr);
  EXPECT_EQ(bench.connected, (std::vector<std::string>{"/sim/a", "/sim/b"}));
  std::sort(bench.written.begin(), bench.written.end());
  EXPECT_EQ(bench.written, (std::vector<std::string>{"09311234998", "09311234999"}));
  for (const Slot& s : station->Slots()) EXPECT_NE(s.state, SlotState::Failed) << s.path;
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_NE(view.messages[0].find("序列号只够1台"), std::string::npos) << view.messages[0];
}

// A new boot screen copied over the same picture file between units is
// what the next unit gets.
TEST_F(StationTest, AStartAfterThePictureWasReplacedSendsTheNewPicture) {
  BmpFileLoader images;
  StationOptions o = Options();
  o.images = &images;
  station = std::make_unique<Station>(o);
  const std::string bmp = hex + ".bmp";
  zvtest::WriteBmp24(bmp, 400, 240);
  station::Setup setup;
  setup.firmwarePath = hex;
  setup.picturePath = bmp;
  station->SetSetup(setup);
  station->UpdatePorts({{"/sim/a", "", ""}});
  const int id = *station->AddSlot("/sim/a");
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(Settle());

  // Red in 16 bits (5-5-5), which the instrument takes as 0xF800.
  zvtest::WriteBytes(bmp, zvtest::BmpBytes(16, 0, {}, zvtest::BmpPixels16(0x7C00)));
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(Settle());
  std::filesystem::remove(bmp);
  EXPECT_EQ(station->Find(id)->state, SlotState::Done);
  ASSERT_EQ(bench.sent.size(), 4u);  // firmware and picture, twice
  EXPECT_NE(bench.sent[3], bench.sent[1]);
  ASSERT_GE(bench.sent[3].size(), 2u);
  EXPECT_EQ(bench.sent[3][0], 0x00);
  EXPECT_EQ(bench.sent[3][1], 0xF8);
}

// The picture the window shows beside its path: read when chosen, the same
// bytes a start sends; another path puts it aside, a refused file leaves
// none and says why, and a start reads it again.
TEST_F(StationTest, ThePictureReadWhenChosenIsWhatTheUnitsGet) {
  struct PictureView final : StationView {
    void SlotChanged(int) override {}
    void SlotsChanged() override {}
    void CountersChanged() override {}
    void JobChanged() override {}
    void StationMessage(const std::string& line) override { messages.push_back(line); }
    void PictureChanged() override { ++changes; }
    std::vector<std::string> messages;
    int changes = 0;
  } view;
  BmpFileLoader images;
  StationOptions o = Options();
  o.images = &images;
  station = std::make_unique<Station>(o);
  station->SetView(&view);
  const std::string bmp = hex + ".bmp";
  // Red in 16 bits (5-5-5): 0xF800 on the wire.
  zvtest::WriteBytes(bmp, zvtest::BmpBytes(16, 0, {}, zvtest::BmpPixels16(0x7C00)));
  station::Setup setup;
  setup.firmwarePath = hex;
  setup.picturePath = bmp;
  station->SetSetup(setup);
  EXPECT_EQ(station->Picture(), nullptr) << "not read before it is asked for";
  station->ReadPicture();
  ASSERT_NE(station->Picture(), nullptr);
  EXPECT_EQ(view.changes, 1);
  ASSERT_EQ(station->Picture()->data.size(), 192000u);
  EXPECT_EQ(station->Picture()->data[0], 0x00);
  EXPECT_EQ(station->Picture()->data[1], 0xF8);

  setup.picturePath = bmp + ".other";
  station->SetSetup(setup);
  EXPECT_EQ(station->Picture(), nullptr) << "another path is not the picture read";
  EXPECT_EQ(view.changes, 2);

  // Refused: none, and the operator reads why.
  zvtest::WriteBytes(bmp + ".other", {'B', 'M', 0, 0});
  station->ReadPicture();
  EXPECT_EQ(station->Picture(), nullptr);
  EXPECT_EQ(view.changes, 2);
  ASSERT_FALSE(view.messages.empty());
  EXPECT_NE(view.messages.back().find("图片"), std::string::npos) << view.messages.back();

  // A start reads the job's picture too, and shows what it sends.
  setup.picturePath = bmp;
  station->SetSetup(setup);
  station->UpdatePorts({{"/sim/a", "", ""}});
  const int id = *station->AddSlot("/sim/a");
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(Settle());
  std::filesystem::remove(bmp);
  std::filesystem::remove(bmp + ".other");
  ASSERT_NE(station->Picture(), nullptr);
  EXPECT_EQ(view.changes, 3);
  ASSERT_EQ(bench.sent.size(), 2u);
  EXPECT_EQ(bench.sent[1][1], station->Picture()->data[1]);
}

#ifdef ZV_SIM_PATH

std::vector<std::string> Commands(const zvtest::Json& state) {
  return state.value("commands", std::vector<std::string>{});
}

std::string LastCommand(const zvtest::Json& state) {
  const auto c = Commands(state);
  return c.empty() ? std::string() : c.back();
}

bool ReceivedCommand(const zvtest::Json& state, const std::string& prefix) {
  for (const std::string& c : Commands(state))
    if (c.rfind(prefix, 0) == 0) return true;
  return false;
}

// A unit whose port is lost after "WRITEINFO" went out may have its number
// burned in: the number is spent, and the next unit gets the one after it.
TEST_F(StationTest, ANumberSentToAUnitWhosePortWasLostIsNotGivenAgain) {
  // Handshake, ":UPDATE", the one data frame, ":END", then WRITEINFO: the fifth frame.
  zvtest::SimProcess lost({"--fault", "hangup:5"});
  zvtest::SimProcess next;
  UseSerialUnits();
  station->UpdatePorts({{lost.portPath(), "", ""}, {next.portPath(), "", ""}});
  const int a = *station->AddSlot(lost.portPath());
  const int b = *station->AddSlot(next.portPath());
  SetSerials("005");

  ASSERT_TRUE(station->Start(a));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(station->Find(a)->state, SlotState::Failed);
  const std::vector<std::string>& log = station->Find(a)->log;
  EXPECT_NE(std::find(log.begin(), log.end(), "串口连接已断开"), log.end());
  EXPECT_TRUE(ReceivedCommand(lost.State(), "WRITEINFO ZV2002 09311234005"));

  ASSERT_TRUE(station->Start(b));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(station->Find(b)->state, SlotState::Done);
  EXPECT_EQ(next.State().at("serial").get<std::string>(), "09311234006");
  EXPECT_EQ(station->Find(b)->serial, "09311234006");
}

// The series goes on from batch to batch, until the operator types another
// first unit number: the next unit then takes that one.
TEST_F(StationTest, ANewFirstNumberTypedBetweenBatchesStartsTheSeriesThere) {
  zvtest::SimProcess sim;
  UseSerialUnits();
  station->UpdatePorts({{sim.portPath(), "", ""}});
  const int id = *station->AddSlot(sim.portPath());
  SetSerials("005");
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(sim.State().at("serial").get<std::string>(), "09311234005");
  ASSERT_EQ(station->CurrentSetup().firstUnit, "006");

  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(sim.State().at("serial").get<std::string>(), "09311234006");

  SetSerials("100");
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(station->Find(id)->state, SlotState::Done);
  EXPECT_EQ(sim.State().at("serial").get<std::string>(), "09311234100");
  EXPECT_EQ(station->CurrentSetup().firstUnit, "101");
}

// Closing the station mid-transfer waits for its slots: each job is
// cancelled, releases its instrument and closes its port before the station
// is gone (a job left running would write into the freed station).
TEST_F(StationTest, ClosingTheStationMidTransferWaitsForItsSlots) {
  // Each reply comes late, so the transfer is still going when the station closes.
  zvtest::SimProcess sim({"--delay", "100"});
  zvtest::WriteHexFile(hex, std::vector<std::uint8_t>(62 * 200, 0x5A));
  UseSerialUnits();
  station->UpdatePorts({{sim.portPath(), "", ""}});
  const int id = *station->AddSlot(sim.portPath());
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(WaitFor([&] { return station->Find(id)->percent > 0; }));

  station.reset();
  // The port is free the moment the station is gone.
  auto port = MakeTermiosPort();
  EXPECT_EQ(port->Open(sim.portPath()), OpenError::None);
  port->Close();
  auto released = [](const zvtest::Json& s) { return LastCommand(s).rfind(":SYSTEM:LOCAL", 0) == 0; };
  zvtest::Json state = sim.WaitState(released);
  EXPECT_TRUE(released(state)) << LastCommand(state);
  EXPECT_TRUE(ReceivedCommand(state, ":STOP"));
  EXPECT_FALSE(ReceivedCommand(state, ":END"));
}

#endif  // ZV_SIM_PATH

}  // namespace

// Every slot operation ends in a row of the record: the adapter, the file,
// the unit written and the slot's own lines.
TEST_F(StationTest, EachSlotOperationAddsARow) {
#ifdef ZV_RECORDS_WITHOUT_STORES
  GTEST_SKIP() << "this build keeps no production record";
#endif
  OpenRecord("records");
  ASSERT_TRUE(record);
  std::string error;
  SetSerials("005");
  // The ids come from the list's own fields, whatever its text says.
  const PortInfo port{"/dev/ttyUSB0", "FTDI FT232R", "A12345", "0403", "6001"};
  station->UpdatePorts({port});
  ASSERT_TRUE(station->Start(*station->AddSlot(port)));
  ASSERT_TRUE(Settle());
  station.reset();

  std::vector<records::RowData> rows = record->store()->Query({}, &error);
  ASSERT_EQ(error, "");
  std::map<records::Operation, records::RowData> byOp;
  for (auto& r : rows) byOp[r.operation] = r;
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(byOp.size(), 3u);
  for (auto& [op, r] : byOp) {
    EXPECT_EQ(r.outcome, records::Outcome::Success);
    EXPECT_EQ(r.port, "/dev/ttyUSB0");
    EXPECT_EQ(r.usbVendor, "0403");
    EXPECT_EQ(r.usbProduct, "6001");
    EXPECT_EQ(r.usbSerial, "A12345");
    EXPECT_EQ(r.station, "station-1");
  }
  const records::RowData& fw = byOp[records::Operation::Firmware];
  EXPECT_EQ(fw.fileName, std::filesystem::path(hex).filename().string());
  EXPECT_EQ(fw.fileSize, static_cast<std::int64_t>(std::filesystem::file_size(hex)));
  EXPECT_EQ(fw.fileSha256.size(), 64u);
  EXPECT_EQ(fw.framesSent, 1);
  EXPECT_EQ(fw.framesAcked, 1);
  EXPECT_NE(std::find(fw.log.begin(), fw.log.end(), "程序下载成功"), fw.log.end());
  const records::RowData& serial = byOp[records::Operation::Serial];
  EXPECT_EQ(serial.model, "ZV2002");
  EXPECT_EQ(serial.serial, "09311234005");
}

// The window that opened the station shares its record and may hold a row
// of its own on a slot's port (a connect the slot then finds busy): the
// slot's lines stay out of it.
TEST_F(StationTest, SlotLinesGoIntoTheSlotsRowsOnly) {
#ifdef ZV_RECORDS_WITHOUT_STORES
  GTEST_SKIP() << "this build keeps no production record";
#endif
  OpenRecord("foreign");
  ASSERT_TRUE(record);
  std::string error;
  const auto window = record->Begin(records::Operation::Connect, "/dev/ttyUSB0");
  const PortInfo port{"/dev/ttyUSB0", "FTDI FT232R", "A12345", "0403", "6001"};
  station->UpdatePorts({port});
  ASSERT_TRUE(station->Start(*station->AddSlot(port)));
  ASSERT_TRUE(Settle());
  station.reset();
  ASSERT_TRUE(record->End(window, records::Outcome::Success, &error)) << error;

  // The window's row is the one without the adapter's ids.
  std::map<std::pair<records::Operation, std::string>, std::vector<std::string>> logOf;
  for (const records::RowData& r : record->store()->Query({}, &error)) logOf[{r.operation, r.usbSerial}] = r.log;
  ASSERT_EQ(error, "");
  ASSERT_EQ(logOf.size(), 3u);
  EXPECT_EQ(logOf[std::pair(records::Operation::Connect, std::string())], std::vector<std::string>{});
  EXPECT_EQ(logOf[std::pair(records::Operation::Connect, std::string("A12345"))],
            std::vector<std::string>{"串口打开成功"});
  const std::vector<std::string>& upgrade = logOf[std::pair(records::Operation::Firmware, std::string("A12345"))];
  EXPECT_NE(std::find(upgrade.begin(), upgrade.end(), "程序下载成功"), upgrade.end());
}

// A new build copied over the same file between units is what the next unit
// gets, and its row names the bytes sent with the size of the file they came
// from.
TEST_F(StationTest, AStartAfterTheFileWasReplacedSendsTheNewImage) {
#ifdef ZV_RECORDS_WITHOUT_STORES
  GTEST_SKIP() << "this build keeps no production record";
#endif
  OpenRecord("replaced");
  ASSERT_TRUE(record);
  std::string error;
  station->UpdatePorts({{"/sim/a", "", ""}});
  const int id = *station->AddSlot("/sim/a");
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(Settle());

  std::ofstream(hex, std::ios::trunc | std::ios::binary) << ":08000000A1A2A3A4A5A6A7A8D4\n:00000001FF\n";
  ASSERT_TRUE(station->Start(id));  // a retry, with the setup unchanged
  ASSERT_TRUE(Settle());
  ASSERT_EQ(bench.sent.size(), 2u);
  EXPECT_EQ(bench.sent[0], (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(bench.sent[1], (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8}));
  station.reset();

  std::vector<records::RowData> rows;
  for (records::RowData& r : record->store()->Query({}, &error))
    if (r.operation == records::Operation::Firmware) rows.push_back(r);
  ASSERT_EQ(rows.size(), 2u);
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.startedMs < b.startedMs; });
  EXPECT_EQ(rows[0].fileSize, 32);
  EXPECT_EQ(rows[1].fileSize, 40);
  EXPECT_NE(rows[0].fileSha256, rows[1].fileSha256);
  // SHA-256 of the eight bytes A1..A8.
  EXPECT_EQ(rows[1].fileSha256, "65886c9f4507df2b526c2bcb9b33cd5dbab388f3143e039e0120834929c704ca");
}

namespace {}  // namespace

// The record server's news is a line for the station's operator, as it is
// for the main window's, and the window that opened the station keeps
// hearing it too.
TEST_F(StationTest, TheRecordServersNewsReachesTheStation) {
#ifdef ZV_RECORDS_WITHOUT_STORES
  GTEST_SKIP() << "this build keeps no production record";
#endif
  // No server listens on a socket in a folder that does not exist.
  OpenRecord("server", "postgresql:///zv?host=/nonexistent/zv-station-test");
  ASSERT_TRUE(record);
  std::mutex mu;
  int windowHeard = 0;
  const int window = record->AddServerListener([&](records::ServerEvent, const std::string&) {
    std::lock_guard lock(mu);
    ++windowHeard;
  });
  MessageView view;
  station->SetView(&view);
  station->UpdatePorts({{"/sim/a", "", ""}});
  ASSERT_TRUE(station->Start(*station->AddSlot("/sim/a")));
  ASSERT_TRUE(WaitFor([&] {
    return std::find(view.messages.begin(), view.messages.end(), "生产记录服务器无法连接，记录暂存本机") !=
           view.messages.end();
  }));
  station.reset();
  record->RemoveServerListener(window);
  EXPECT_EQ(windowHeard, 1);
}
