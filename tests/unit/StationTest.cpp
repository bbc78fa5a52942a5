// The station's slot logic with units that need no line: a re-plugged USB
// adapter finds its slot under a new path, a refused serial number goes to
// the next unit, numbers end at 999 instead of repeating, a cancel stops a
// transfer.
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

using namespace zv;
using namespace zv::station;
using namespace std::chrono_literals;

namespace {

// What the fake units did, shared by all of them.
struct Bench {
  std::mutex mu;
  std::vector<std::string> connected;  // paths
  std::vector<std::string> written;    // serial numbers the instruments accepted
  std::vector<Outcome> writeOutcomes;  // consumed in order; Success when empty
  bool holdTransfer = false;           // the transfer waits for a stop
};

class FakeUnit final : public Unit {
 public:
  explicit FakeUnit(Bench& b) : b_(b) {}
  ConnectResult Connect(const std::string& path) override {
    std::lock_guard lock(b_.mu);
    b_.connected.push_back(path);
    return {Outcome::Success, OpenError::None};
  }
  TransferResult Transfer(TransferKind, std::span<const std::uint8_t> data, const ProgressFn& progress,
                          const std::atomic<bool>& stop) override {
    bool hold;
    {
      std::lock_guard lock(b_.mu);
      hold = b_.holdTransfer;
    }
    progress(data.size() / 2, data.size());
    while (hold && !stop) std::this_thread::sleep_for(1ms);
    return {stop ? Outcome::Cancelled : Outcome::Success, TransferStage::End, data.size()};
  }
  Outcome WriteInfo(const std::string&, const std::string& serial) override {
    std::lock_guard lock(b_.mu);
    Outcome o = Outcome::Success;
    if (!b_.writeOutcomes.empty()) {
      o = b_.writeOutcomes.front();
      b_.writeOutcomes.erase(b_.writeOutcomes.begin());
    }
    if (o == Outcome::Success) b_.written.push_back(serial);
    return o;
  }
  void Disconnect() override {}

 private:
  Bench& b_;
};

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hex = (std::filesystem::temp_directory_path() / ("zv-station-unit-" + std::to_string(getpid()) + ".hex")).string();
    std::ofstream(hex) << ":0400000012345678E8\n:00000001FF\n";
    StationOptions o;
    o.units = [this] { return std::make_unique<FakeUnit>(bench); };
    station = std::make_unique<Station>(o);
    JobSettings job;
    job.firmwarePath = hex;
    station->SetJob(job);
  }
  void TearDown() override {
    station.reset();
    std::filesystem::remove(hex);
  }

  void SetSerials(const std::string& first) {
    JobSettings job = station->Job();
    job.writeSerial = true;
    job.model = "ZV2002";
    job.middle = "1234";
    job.firstUnit = first;
    station->SetJob(job);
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
  std::string hex;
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
  ASSERT_TRUE(Settle());
  EXPECT_EQ(station->Find(id)->state, SlotState::Done);
  EXPECT_EQ(bench.connected, std::vector<std::string>{"/dev/ttyUSB2"}) << "started by itself, on the new path";
  EXPECT_EQ(station->GetCounters().done, 1);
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
  EXPECT_EQ(station->Job().firstUnit, "998") << "the refused number was not burned in";

  ASSERT_TRUE(station->StartAll());
  ASSERT_TRUE(Settle());
  std::sort(bench.written.begin(), bench.written.end());
  EXPECT_EQ(bench.written, (std::vector<std::string>{"09311234998", "09311234999"}));

  ASSERT_TRUE(station->Start(b));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(station->Find(b)->state, SlotState::Failed);
  EXPECT_EQ(station->Find(b)->LastLine(), kSerialFormatLine) << "after 999 a number would repeat";
  EXPECT_EQ(bench.written.size(), 2u);
}

TEST_F(StationTest, SerialStartsThatCannotCountAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* model;
    const char* middle;
    const char* unit;
  };
  for (const Case& c : {Case{"ZV9999", "1234", "001"}, Case{"ZV4001", "123", "001"}, Case{"ZV4001", "1234", "01"},
                        Case{"ZV4001", "1234", "a01"}, Case{"ZV4001", "12345", "001"}}) {
    EXPECT_FALSE(SerialPool::Make(c.model, c.middle, c.unit)) << c.model << " " << c.middle << " " << c.unit;
  }
  EXPECT_TRUE(SerialPool::Make("ZV4001", "号12", "000")) << "a Chinese character takes two bytes";
}

TEST_F(StationTest, ACancelStopsTheTransferAndTheSlotCanBeRetried) {
  station->UpdatePorts({{"/sim/a", "", ""}});
  const int id = *station->AddSlot("/sim/a");
  bench.holdTransfer = true;
  ASSERT_TRUE(station->Start(id));
  ASSERT_TRUE(WaitFor([&] { return station->Find(id)->percent == 50; }));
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

}  // namespace

// Every slot operation ends in a row of the record: the adapter, the file,
// the unit written and the slot's own lines.
TEST_F(StationTest, EachSlotOperationAddsARow) {
#ifdef ZV_RECORDS_WITHOUT_STORES
  GTEST_SKIP() << "this build keeps no production record";
#endif
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zv-station-records-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string error;
  auto journal = records::Journal::Open({(dir / "records.sqlite").string(), "", "", "station-1"}, &error);
  ASSERT_EQ(error, "");
  StationOptions o;
  o.units = [this] { return std::make_unique<FakeUnit>(bench); };
  o.journal = journal.get();
  station = std::make_unique<Station>(o);
  JobSettings job;
  job.firmwarePath = hex;
  station->SetJob(job);
  SetSerials("005");
  const PortInfo port{"/dev/ttyUSB0", "USB 0403:6001 FTDI, serial A12345", "A12345"};
  station->UpdatePorts({port});
  ASSERT_TRUE(station->Start(*station->AddSlot(port)));
  ASSERT_TRUE(Settle());
  station.reset();

  std::vector<records::Record> rows = journal->record()->Query({}, &error);
  ASSERT_EQ(error, "");
  std::map<records::Operation, records::Record> byOp;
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
  const records::Record& fw = byOp[records::Operation::Firmware];
  EXPECT_EQ(fw.fileName, std::filesystem::path(hex).filename().string());
  EXPECT_EQ(fw.fileSize, static_cast<std::int64_t>(std::filesystem::file_size(hex)));
  EXPECT_EQ(fw.fileSha256.size(), 64u);
  EXPECT_EQ(fw.framesSent, 1);
  EXPECT_EQ(fw.framesAcked, 1);
  EXPECT_NE(std::find(fw.log.begin(), fw.log.end(), "程序下载成功"), fw.log.end());
  const records::Record& serial = byOp[records::Operation::Serial];
  EXPECT_EQ(serial.model, "ZV2002");
  EXPECT_EQ(serial.serial, "09311234005");
  journal.reset();
  std::filesystem::remove_all(dir);
}
