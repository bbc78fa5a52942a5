// One unit's job against a scripted instrument: the frames that reach it for
// each way a run ends, what a stop between steps leaves unsent, a reconnect
// after a cancelled transfer, and the rows the record keeps of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "job/Job.h"
#include "job/SerialPool.h"
#include "plan/PlanReader.h"
#include "records/Record.h"
#include "support/ScriptedPeer.h"

namespace zvtest {
namespace {

using zv::Outcome;
using zv::job::Step;

constexpr const char* kPort = "/dev/ttyJOB0";

bool IsDataFrame(const Bytes& f) {
  const std::string s = S(f);
  return f.size() == 64 && f[0] == ':' && f[63] == '\n' && s.rfind(":END", 0) != 0 && s.rfind(":UPDATE", 0) != 0 &&
         s.rfind(":STOP", 0) != 0 && s.rfind(":SETFUNC", 0) != 0 && s.rfind(":SYSTEM", 0) != 0;
}

// What the job told its front end, and hooks a test uses to act at a
// given point of the run (a stop between steps, as a cancel button's).
struct RecordingSink final : zv::job::Sink {
  void Line(std::string_view line) override { lines.emplace_back(line); }
  void StepStarted(Step step) override {
    if (onStart) onStart(step);
  }
  void Progress(Step, std::size_t sent, std::size_t total) override {
    EXPECT_LE(sent, total);
    if (onProgress) onProgress(sent);
  }
  void StepEnded(const zv::job::StepResult& r) override {
    if (onEnd) onEnd(r.step);
  }
  void Identity(const std::string& model, const std::string& serial) override {
    identities.push_back(model + " " + serial);
  }
  std::vector<std::string> lines, identities;
  std::function<void(Step)> onStart, onEnd;
  std::function<void(std::size_t)> onProgress;
};

std::shared_ptr<const zv::job::Payload> Image(std::size_t bytes, const std::string& name) {
  auto p = std::make_shared<zv::job::Payload>();
  p->path = name;
  p->size = static_cast<std::int64_t>(bytes);
  for (std::size_t i = 0; i < bytes; ++i) p->data.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return p;
}

std::shared_ptr<zv::job::SerialPool> Serials(const char* first) {
  return std::make_shared<zv::job::SerialPool>(*zv::job::SerialPool::Make("ZV2002", "1234", first));
}

class JobTest : public ::testing::Test {
 protected:
  JobTest() : session(TracedLink()) {}
  ~JobTest() override {
    if (!dir.empty()) {
      record.reset();
      std::filesystem::remove_all(dir);
    }
  }

  zv::LinkSetup TracedLink() {
    zv::LinkSetup setup{ScriptedPeer::Factory(peer)};
    // Every frame the link puts on the wire, whether the port took it or not.
    setup.trace = [this](char dir, std::span<const std::uint8_t> bytes) {
      if (dir != 'W') return;
      std::lock_guard lock(mu);
      const std::string s(bytes.begin(), bytes.end());
      written.push_back(s.substr(0, s.find_first_of("\n\x05")));
    };
    return setup;
  }

  // A record of the test's own, for the rows a job writes.
  zv::records::Record* OpenRecord() {
    dir = std::filesystem::temp_directory_path() / ("zv-job-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    record = zv::records::Record::Open({(dir / "records.sqlite").string(), "", "", "station-1"}, &error);
    EXPECT_EQ(error, "");
    return record.get();
  }
  std::vector<zv::records::RowData> Rows() {
    std::string error;
    auto rows = record->store()->Query({}, &error);
    EXPECT_EQ(error, "");
    return rows;
  }

  zv::job::Result Run(const zv::job::Steps& plan, zv::records::Record* record = nullptr,
                      const std::atomic<bool>* stop = nullptr) {
    zv::job::Job job(session, sink, record, kPort, {}, stop);
    return job.Run(plan);
  }

  // The commands that reached the wire, without the data frames.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const Bytes& f : peer->Frames())
      if (!IsDataFrame(f)) out.push_back(S(f).substr(0, S(f).find_first_of("\n\x05")));
    return out;
  }
  bool Sent(const std::string& prefix) const {
    const auto c = Commands();
    return std::any_of(c.begin(), c.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
  }
  // The frames the link tried to write, including those a lost port never took.
  std::vector<std::string> Written() {
    std::lock_guard lock(mu);
    return written;
  }

  std::shared_ptr<ScriptedPeer> peer = std::make_shared<ScriptedPeer>();
  zv::Session session;
  RecordingSink sink;
  std::mutex mu;
  std::vector<std::string> written;
  std::filesystem::path dir;
  std::unique_ptr<zv::records::Record> record;
};

// A sound unit gets every step in order; the bytes figure counts the image,
// not the zeros that fill its last frame.
TEST_F(JobTest, ASoundUnitGetsEveryStepInOrderAndTheBytesOfItsImages) {
  zv::job::Steps plan;
  plan.firmware = Image(100, "fw.hex");  // two frames, the second 38 bytes short
  plan.picture = Image(130, "boot.bmp");
  plan.serials = Serials("005");
  plan.console = "*IDN?";
  const zv::job::Result r = Run(plan);
  EXPECT_TRUE(r.Ok());
  EXPECT_TRUE(r.released);
  EXPECT_EQ(r.bytesSent, 230u);
  EXPECT_EQ(Commands(),
            (std::vector<std::string>{":CONNECT ", ":UPDATE ", ":END", ":DOWNLOADDEFAULT", ":END", ":SETFUNC 1",
                                      "WRITEINFO ZV2002 09311234005 ", "*IDN?", ":SYSTEM:LOCAL "}));
  EXPECT_EQ(sink.identities, std::vector<std::string>{"ZV2002 09311234005"});
}

// The first step that fails ends the unit: nothing after it goes to the
// instrument but its release, and the unit takes no serial number.
TEST_F(JobTest, AFailedStepEndsTheUnitBeforeTheNextStep) {
  struct Case {
    const char* refused;  // the command the instrument answers "Rexecu error"
    Step last;
    std::vector<const char*> neverSent;
  } cases[] = {
      {":UPDATE", Step::Firmware, {":DOWNLOADDEFAULT", "WRITEINFO", "*IDN?"}},
      {":END", Step::Firmware, {":DOWNLOADDEFAULT", "WRITEINFO", "*IDN?"}},
      {":DOWNLOADDEFAULT", Step::Picture, {"WRITEINFO", "*IDN?"}},
      {"WRITEINFO", Step::Serial, {"*IDN?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    peer->ClearFrames();
    sink.identities.clear();
    const std::string refused = c.refused;
    peer->SetRule([refused](const Bytes& f) {
      if (S(f).rfind(refused, 0) == 0) return ScriptedPeer::Answer{std::string("Rexecu error\n")};
      return ScriptedPeer::DefaultRule(f);
    });
    zv::job::Steps plan;
    plan.firmware = Image(100, "fw.hex");
    plan.picture = Image(130, "boot.bmp");
    plan.serials = Serials("005");
    plan.console = "*IDN?";
    const zv::job::Result r = Run(plan);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.last.step, c.last);
    for (const char* command : c.neverSent) EXPECT_FALSE(Sent(command)) << command;
    EXPECT_TRUE(sink.identities.empty());
    EXPECT_EQ(Commands().back(), ":SYSTEM:LOCAL ") << "the unit is released all the same";
  }
}

// A stop raised between two steps (the front end's flag, or the job's own
// Stop()) sends nothing for the steps after it: no serial number is taken,
// no console line goes out, and the unit is still released.
TEST_F(JobTest, AStopBetweenStepsSendsNothingForTheStepsAfterIt) {
  // How the stop comes: the front end's flag as a step ends or as it
  // starts (after the serial number was drawn), or Job::Stop() as it starts.
  enum class Raise { FlagAfter, FlagAsItStarts, StopAsItStarts };
  struct Case {
    const char* name;
    Raise raise;
    Step at;
    const char* neverSent;
    bool numberFree;  // the number drawn for the unit goes to the next one
  } cases[] = {
      {"flag after the firmware", Raise::FlagAfter, Step::Firmware, "WRITEINFO", true},
      {"flag after the serial number", Raise::FlagAfter, Step::Serial, "*IDN?", false},
      {"Stop() as the console starts", Raise::StopAsItStarts, Step::Console, "*IDN?", false},
      {"flag as the serial number starts", Raise::FlagAsItStarts, Step::Serial, "WRITEINFO", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer->ClearFrames();
    session.Resume();
    std::atomic<bool> stop{false};
    auto serials = Serials("005");
    zv::job::Job job(session, sink, nullptr, kPort, {}, &stop);
    sink.onStart = [&](Step s) {
      if (s != c.at) return;
      if (c.raise == Raise::FlagAsItStarts) stop = true;
      if (c.raise == Raise::StopAsItStarts) job.Stop();
    };
    sink.onEnd = [&](Step s) {
      if (c.raise == Raise::FlagAfter && s == c.at) stop = true;
    };
    zv::job::Steps plan;
    plan.firmware = Image(100, "fw.hex");
    plan.serials = serials;
    plan.console = "*IDN?";
    const zv::job::Result r = job.Run(plan);
    sink.onStart = nullptr;
    sink.onEnd = nullptr;
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.Ok());
    EXPECT_FALSE(Sent(c.neverSent)) << c.neverSent;
    EXPECT_EQ(Commands().back(), ":SYSTEM:LOCAL ");
    if (c.numberFree) {
      EXPECT_EQ(serials->Take(), "09311234005") << "the stop took no number";
    }
  }
}

// The window keeps one session for the units it serves: a transfer
// cancelled by the front end's flag leaves nothing that stops the next
// connect once the flag is down.
TEST_F(JobTest, AReconnectAfterACancelledTransferConnects) {
  std::atomic<bool> stop{false};
  sink.onProgress = [&](std::size_t) { stop = true; };
  zv::job::Steps plan;
  plan.firmware = Image(62 * 4, "fw.hex");
  const zv::job::Result cancelled = Run(plan, nullptr, &stop);
  sink.onProgress = nullptr;
  ASSERT_EQ(cancelled.last.outcome, Outcome::Cancelled);
  ASSERT_TRUE(Sent(":STOP"));

  stop = false;
  peer->ClearFrames();
  sink.lines.clear();
  zv::job::Job again(session, sink, nullptr, kPort, {}, &stop);
  const zv::job::StepResult r = again.Connect();
  EXPECT_EQ(r.outcome, Outcome::Success);
  EXPECT_EQ(Commands(), std::vector<std::string>{":CONNECT "});
  EXPECT_EQ(sink.lines, std::vector<std::string>{"串口打开成功"});
  again.Release();
}

// The window reads a transfer's file as the click that sends it: the
// transfer's row begins with the reading's lines. Stopped before it
// starts, the row keeps the reading as a cancelled transfer and nothing
// goes out.
TEST_F(JobTest, ATransferOfAFileReadForItBeginsItsRowWithTheReading) {
  zv::records::Record* record = OpenRecord();
  std::atomic<bool> stop{false};
  zv::job::Job job(session, sink, record, kPort, {}, &stop);
  ASSERT_EQ(job.Connect().outcome, Outcome::Success);
  const std::vector<std::string> reading = {"开始解析文件...", "解析完成，开始下载..."};
  const auto image = Image(100, "fw.hex");
  EXPECT_TRUE(job.Transfer(zv::TransferKind::Firmware, *image, reading).Ok());
  peer->ClearFrames();
  stop = true;
  EXPECT_EQ(job.Transfer(zv::TransferKind::Firmware, *image, reading).outcome, Outcome::Cancelled);
  EXPECT_TRUE(Commands().empty());
  stop = false;
  job.Release();

  std::vector<zv::records::RowData> firmware;
  for (const zv::records::RowData& row : Rows())
    if (row.operation == zv::records::Operation::Firmware) firmware.push_back(row);
  ASSERT_EQ(firmware.size(), 2u);
  std::sort(firmware.begin(), firmware.end(), [](const auto& a, const auto& b) {
    return a.outcome == zv::records::Outcome::Success && b.outcome != a.outcome;
  });
  EXPECT_EQ(firmware[0].outcome, zv::records::Outcome::Success);
  EXPECT_EQ(firmware[0].log, (std::vector<std::string>{"开始解析文件...", "解析完成，开始下载...", "程序下载成功"}));
  EXPECT_EQ(firmware[0].fileName, "fw.hex");
  EXPECT_EQ(firmware[1].outcome, zv::records::Outcome::Cancelled);
  EXPECT_EQ(firmware[1].log, reading);
  EXPECT_EQ(firmware[1].framesSent, 0);
}

// A port lost during a step is only closed: the release frame is not even
// tried on it.
TEST_F(JobTest, NothingIsWrittenToAPortLostDuringAStep) {
  peer->SetRule([](const Bytes& f) {
    if (IsDataFrame(f)) return ScriptedPeer::Answer{std::nullopt, true};
    return ScriptedPeer::DefaultRule(f);
  });
  zv::job::Steps plan;
  plan.firmware = Image(62 * 3, "fw.hex");
  const zv::job::Result r = Run(plan);
  EXPECT_EQ(r.last.outcome, Outcome::PortLost);
  EXPECT_FALSE(r.released);
  const std::vector<std::string> w = Written();
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back().size(), 63u) << "the data frame the port was lost on is the last frame tried";
  EXPECT_TRUE(std::none_of(w.begin(), w.end(), [](const std::string& s) { return s.rfind(":SYSTEM:LOCAL", 0) == 0; }));
  EXPECT_FALSE(session.IsOpen());
}

// The firmware row's frame counts for each way a transfer ends in its data:
// the frame a failure ended on was sent and not acknowledged.
TEST_F(JobTest, TheRecordCountsTheFramesSentAndThoseAcknowledged) {
#ifdef ZV_RECORDS_WITHOUT_STORES
  GTEST_SKIP() << "this build keeps no production record";
#endif
  struct Case {
    const char* name;
    std::function<ScriptedPeer::Answer()> third;  // how the third data frame is answered
    bool stopBeforeThird;
    zv::records::Outcome outcome;
    std::int64_t sent, acked;
  } cases[] = {
      {"all answered", nullptr, false, zv::records::Outcome::Success, 4, 4},
      {"refused", [] { return ScriptedPeer::Answer{std::string("Rexecu error\n")}; }, false,
       zv::records::Outcome::Refused, 3, 2},
      {"unanswered", [] { return ScriptedPeer::Answer{}; }, false, zv::records::Outcome::NoReply, 3, 2},
      {"port lost",
       [] {
         return ScriptedPeer::Answer{std::nullopt, true};
       },
       false, zv::records::Outcome::PortLost, 3, 2},
      {"cancelled", nullptr, true, zv::records::Outcome::Cancelled, 2, 2},
  };
  zv::records::Record* record = OpenRecord();
  ASSERT_TRUE(record);
  std::set<std::string> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.Resume();
    int data = 0;
    auto third = c.third;
    peer->SetRule([&data, third](const Bytes& f) {
      if (IsDataFrame(f) && ++data == 3 && third) return third();
      return ScriptedPeer::DefaultRule(f);
    });
    std::atomic<bool> stop{false};
    sink.onProgress = [&](std::size_t sent) {
      if (c.stopBeforeThird && sent == 124) stop = true;
    };
    zv::job::Steps plan;
    plan.firmware = Image(62 * 4, "fw.hex");
    Run(plan, record, &stop);
    sink.onProgress = nullptr;
    peer->SetRule(ScriptedPeer::DefaultRule);
    std::vector<zv::records::RowData> fresh;
    for (const zv::records::RowData& row : Rows())
      if (row.operation == zv::records::Operation::Firmware && seen.insert(row.id).second) fresh.push_back(row);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].outcome, c.outcome);
    EXPECT_EQ(fresh[0].framesSent, c.sent);
    EXPECT_EQ(fresh[0].framesAcked, c.acked);
  }
}

// A port that would not open says nothing of the instrument: its row is a
// port that was not there, not a refusal.
TEST_F(JobTest, APortThatDoesNotOpenIsNotRecordedAsARefusal) {
#ifdef ZV_RECORDS_WITHOUT_STORES
  GTEST_SKIP() << "this build keeps no production record";
#endif
  zv::records::Record* record = OpenRecord();
  ASSERT_TRUE(record);
  for (zv::OpenError why : {zv::OpenError::Busy, zv::OpenError::NoDevice, zv::OpenError::Other}) {
    peer->openError = why;
    zv::job::Steps plan;
    plan.firmware = Image(100, "fw.hex");
    EXPECT_EQ(Run(plan, record).last.outcome, Outcome::OpenFailed);
  }
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  for (const zv::records::RowData& row : rows) {
    EXPECT_EQ(row.operation, zv::records::Operation::Connect);
    EXPECT_EQ(row.outcome, zv::records::Outcome::PortLost);
  }
  EXPECT_TRUE(peer->Frames().empty());
}

// A number the instrument refused is not in that unit: the unit's rows do
// not carry it, the front end is not told it as the unit's identity, and
// no other unit shares it in the record.
TEST_F(JobTest, ARefusedNumberIsNotTheUnitsIdentity) {
#ifdef ZV_RECORDS_WITHOUT_STORES
  GTEST_SKIP() << "this build keeps no production record";
#endif
  zv::records::Record* record = OpenRecord();
  ASSERT_TRUE(record);
  auto serials = Serials("005");
  bool refuse = true;  // the first unit refuses its number
  peer->SetRule([&refuse](const Bytes& f) {
    if (refuse && S(f).rfind("WRITEINFO", 0) == 0) return ScriptedPeer::Answer{std::string("Rexecu error\n")};
    return ScriptedPeer::DefaultRule(f);
  });
  {
    zv::job::Job job(session, sink, record, "/dev/ttyJOB-A");
    zv::job::Steps plan;
    plan.serials = serials;
    EXPECT_EQ(job.Run(plan).last.outcome, Outcome::Refused);
  }
  EXPECT_TRUE(sink.identities.empty());
  refuse = false;
  {
    zv::job::Job job(session, sink, record, "/dev/ttyJOB-B");
    zv::job::Steps plan;
    plan.serials = serials;
    EXPECT_TRUE(job.Run(plan).Ok());
  }
  ASSERT_EQ(sink.identities.size(), 1u);
  const std::string given = sink.identities[0].substr(sink.identities[0].find(' ') + 1);
  for (const zv::records::RowData& row : Rows()) {
    SCOPED_TRACE(row.port + " " + std::string(zv::records::Name(row.operation)));
    if (row.port == "/dev/ttyJOB-A") {
      EXPECT_EQ(row.serial, "");
    }
    if (row.serial == given) {
      EXPECT_EQ(row.port, "/dev/ttyJOB-B");
    }
  }
  peer->SetRule(ScriptedPeer::DefaultRule);
}

// The test runs after the serial number, on the unit just numbered, and
// its row carries that number; a plan for other models is not run at all.
TEST_F(JobTest, TheTestRunsAfterTheSerialNumberAndOnlyOnTheModelsItIsFor) {
  OpenRecord();
  auto read = [](const std::string& models) {
    auto r = zv::plan::ReadPlan("name: t\n" + models + "steps:\n  - mode: INDEPEND\n  - display: WAVE\n");
    EXPECT_TRUE(r.Ok()) << r.error;
    return std::make_shared<const zv::plan::TestPlan>(*r.plan);
  };
  zv::job::Steps plan;
  plan.serials = Serials("005");
  plan.test = read("models: [ZV2002]\n");
  zv::job::Result r = Run(plan, record.get());
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(Commands(), (std::vector<std::string>{":CONNECT ", "WRITEINFO ZV2002 09311234005 ", ":CONFIG:MODE INDEPEND",
                                                  ":DISP:MODE WAVE", ":SYSTEM:LOCAL "}));
  std::vector<zv::records::RowData> rows = Rows();
  ASSERT_FALSE(rows.empty());
  const zv::records::RowData& test = rows.back();
  EXPECT_EQ(test.operation, zv::records::Operation::Test);
  EXPECT_EQ(test.serial, "09311234005");
  ASSERT_TRUE(test.test);
  EXPECT_EQ(test.test->verdict, "pass");

  peer->ClearFrames();
  plan.serials = Serials("006");
  plan.test = read("models: [ZV4001]\n");
  r = Run(plan, record.get());
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.last.step, Step::Test);
  EXPECT_EQ(Commands(), (std::vector<std::string>{":CONNECT ", "WRITEINFO ZV2002 09311234006 ", ":SYSTEM:LOCAL "}));
}

}  // namespace
}  // namespace zvtest
