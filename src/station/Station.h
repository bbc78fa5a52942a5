// The station: several slots (a slot is a port), each running the same job
// (connect, upgrade, boot screen, serial number) on its own thread with its
// own unit. Everything here runs on the UI thread except the jobs, which
// only post events; DeliverEvents takes them in on the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "job/Job.h"
#include "job/SerialPool.h"
#include "job/TimeLeft.h"
#include "platform/PortList.h"
#include "platform/UiQueue.h"
#include "production/ImageLoader.h"
#include "records/Record.h"
#include "session/Session.h"
#include "session/TransferFile.h"
#include "station/Store.h"
#include "station/Texts.h"

namespace zv::station {

using SteadyClock = std::chrono::steady_clock;

struct Slot {
  int id = 0;  // stable while the station runs
  bool byUsbSerial = false;
  std::string key;      // USB serial number or port path
  std::string path;     // current port path (last seen when absent)
  std::string adapter;  // what the port list says of it
  bool present = false;
  SlotState state = SlotState::Idle;
  std::string model, serial;  // known once written
  int percent = 0;
  int secondsLeft = -1;  // -1: not known
  // A test plan's prompt waiting for the operator (Station::AnswerPrompt).
  std::optional<std::string> question;
  std::vector<std::string> log;
  // Why the unit failed, kept (as the verdict) until the slot's next start.
  std::string cause;
  SteadyClock::time_point jobStart;
  job::TimeLeft transferLeft;  // the transfer in progress
  // The unit in the slot failed and is counted so; passed on a retry it
  // counts once, as passed (not at the first pass). A new unit in the slot
  // starts afresh.
  bool unitFailed = false;
  // The unit in the slot passed since it was plugged in (on a port that
  // cannot tell a new unit: since the slot's last start). "全部开始" leaves
  // it alone.
  bool unitPassed = false;

  bool Running() const {
    return state == SlotState::Connecting || state == SlotState::Upgrading || state == SlotState::Picture ||
           state == SlotState::WritingSerial || state == SlotState::Testing;
  }
  // The line the row shows: the last of the unit's job, not its release.
  std::string LastLine() const;
  // The slot's own start (Station::Start), as its button says it: the
  // same unit again after a failure or a cancel (kRetryAction), or the next
  // unit in a socket whose unit passed (kNextUnitAction). Null: none
  // offered (running, or nothing run yet, which "全部开始" starts).
  const char* StartAction() const;
};

// Units, not runs: a unit that failed and then passed on a retry is one
// unit passed, and not a first pass.
struct Counters {
  int passed = 0;
  int failed = 0;             // units that failed and have not passed since
  int firstPass = 0;          // units that passed at their first run
  double averageSeconds = 0;  // per unit passed, its passing run
  std::string Text() const { return CountersLine(passed, failed, firstPass, averageSeconds); }
};

class StationView {
 public:
  virtual ~StationView() = default;
  virtual void SlotChanged(int id) = 0;
  virtual void SlotsChanged() = 0;  // added or removed
  virtual void CountersChanged() = 0;
  virtual void JobChanged() = 0;  // the next serial number moved on
  virtual void StationMessage(const std::string& line) = 0;
  // A refused file's fault in the tool's own words (for standard error).
  virtual void FileProblem(const std::string&) {}
  // A slot's test plan asks its operator (the slot's `question`): the view
  // asks PASS/FAIL, outside this call, and gives the answer to
  // Station::AnswerPrompt. The slot's job waits meanwhile.
  virtual void PromptAsked(int /*id*/) {}
  // The job's picture was read, refused or put aside (Station::Picture).
  virtual void PictureChanged() {}
};

struct StationOptions {
  // How each slot's session makes its port and waits (tests: a scripted
  // instrument per path). Empty: the system's port, the usual time-outs.
  std::function<LinkSetup(const std::string& path)> link;
  ImageLoader* images = nullptr;
  std::string storePath;  // empty: nothing is remembered
  // Each slot operation adds a row when it ends; null keeps no record.
  // Outlives the station (its jobs write from their threads). Its server's
  // news goes to the view's StationMessage.
  records::Record* record = nullptr;
};

// What a job sends, prepared once on the UI thread and then only read.
struct PreparedSetup {
  std::shared_ptr<const job::Payload> firmware;
  std::shared_ptr<const job::Payload> picture;  // RGB565, null: none
  std::shared_ptr<job::SerialPool> serials;     // null: no serial number
  std::shared_ptr<const plan::TestPlan> test;   // null: no functional test
  std::string firmwarePath, picturePath, testPath;
  std::optional<FileStamp> firmwareStamp, pictureStamp, testStamp;  // the files when they were read
};

class Station {
 public:
  explicit Station(StationOptions options);
  // Cancels every running job and waits for its thread.
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  void SetView(StationView* view) { view_ = view; }

  const std::vector<Slot>& Slots() const { return slots_; }
  const Slot* Find(int id) const;
  const Counters& GetCounters() const { return counters_; }
  const Setup& CurrentSetup() const { return setup_; }
  bool AutoStart() const { return autoStart_; }
  records::Record* Record() const { return options_.record; }

  // A slot for a listed port (by its adapter's USB serial number when it
  // has one) or for a typed path. Nothing when the port has a slot already.
  std::optional<int> AddSlot(const PortInfo& port);
  std::optional<int> AddSlot(const std::string& path);
  void RemoveSlot(int id);  // not while it runs
  // "添加全部": a slot for every listed port that has none, in the ports'
  // order. How many were added.
  std::size_t AddAllSlots();
  // One place up (by -1) or down (by 1): the slots' order is what the
  // numbering and the record follow, and is remembered. False at an end.
  bool MoveSlot(int id, int by);

  void SetSetup(const Setup& settings);
  // Reads the setup's picture now (chosen, or remembered from the last time),
  // as a start would: taken, it is the station's Picture; refused, the
  // operator is told why and there is none.
  void ReadPicture();
  // The job's picture as the units will get it (RGB565, the bytes the
  // transfer sends), once read; null: none chosen, not read since it was
  // chosen, or refused.
  const std::shared_ptr<const job::Payload>& Picture() const { return picture_; }
  void SetAutoStart(bool on);

  // "全部开始": the job on every slot whose port is there, that is not
  // running and whose unit has not passed (the operator is told how many
  // passed units were left alone). False when the setup's inputs are wrong
  // (the reason was logged). With serial numbers, each unit takes its
  // number as it starts, in the order of the slots, and only as many units
  // start as the series has numbers left; the operator is told why the
  // others wait.
  bool StartAll();
  // One slot alone (a retry, or the next unit in the socket). False when it
  // cannot start.
  bool Start(int id);
  // Stops the slot's job: the wait in progress ends at once.
  void Cancel(int id);
  // The operator's answer to the slot's question: PASS (true) or FAIL;
  // nullopt: closed unanswered, which fails the step. Nothing when the slot
  // asks nothing.
  void AnswerPrompt(int id, std::optional<bool> pass);
  // Every running slot, as a signal or a confirmed close stops them.
  void CancelAll();
  bool AnyRunning() const;

  // The ports the machine has now. A slot's port that appears while auto-
  // start is on starts the job; one that goes away leaves the slot waiting.
  void UpdatePorts(const std::vector<PortInfo>& ports);

  // Takes in what the jobs posted. UI thread.
  void DeliverEvents();
  // Where the jobs' events wait: a UI loop watches its Fd() or, on Windows,
  // has it NotifyWindow() the station's window, and then calls DeliverEvents.
  UiQueue& Events() { return *events_; }

  // Test hook: a clock for the time left and the average.
  void SetClock(std::function<SteadyClock::time_point()> now) { now_ = std::move(now); }

  struct Event {
    // Server: a line of the record server's (no slot's), for the job's message.
    // Prompt: the slot's test asks `text` of the operator.
    enum class Kind { State, Line, Progress, Identity, Finished, Server, Prompt } kind;
    int slot = 0;
    SlotState state = SlotState::Idle;
    std::string text;
    std::size_t sent = 0, total = 0;
  };

 private:
  struct Runner;

  // What the jobs' threads post their events with.
  std::function<void(Event)> Poster();
  Slot* FindMutable(int id);
  std::optional<int> AddListed(const PortInfo& port);
  std::optional<int> Add(bool byUsb, std::string key, std::string path, std::string adapter, bool present);
  // `port`: the one slot about to start, if one (a refused file's row names it).
  bool Prepare(const std::string& port);
  bool Prepared() const;  // the job is read, and its files are as they were then
  // The record cannot be written: the operator is told, and nothing starts.
  bool RecordRefuses();
  void Stop(Runner& runner);
  bool Launch(Slot& slot);
  void Handle(const Event& e);
  void Log(Slot& slot, const std::string& line);
  void CountFailed(Slot& slot);
  // Serial numbers the series can still give to units not yet running.
  std::size_t NumbersLeft() const;
  // The next number the series gives, as the setup shows and keeps it.
  void NoteNextUnit();
  // The operator's line: the series ran short, `left` units did not start.
  void SeriesShort(std::size_t started, std::size_t left);
  // The operator's line: the series gave no number (`drawn` says why).
  void SeriesEnded(const job::SerialPool::Drawn& drawn);
  void Save() const;
  void ShowPicture(std::shared_ptr<const job::Payload> picture);
  void Notify(int id) {
    if (view_) view_->SlotChanged(id);
  }

  StationOptions options_;
  StationView* view_ = nullptr;
  std::vector<Slot> slots_;
  std::map<int, std::unique_ptr<Runner>> runners_;
  int nextId_ = 1;
  Setup setup_;
  bool autoStart_ = false;
  std::shared_ptr<const PreparedSetup> prepared_;
  std::shared_ptr<const job::Payload> picture_;  // the setup's picture as last read
  std::shared_ptr<job::SerialPool> pool_;
  Counters counters_;
  double doneSeconds_ = 0;
  std::function<SteadyClock::time_point()> now_ = [] { return SteadyClock::now(); };

  // Shared with the jobs' threads and the record server's listener; closed
  // as the station goes.
  std::shared_ptr<UiQueue> events_;
  int serverListener_ = 0;       // its id in the record
  std::vector<PortInfo> ports_;  // the last port list
  bool scanned_ = false;         // the first port list is where slots are, not a plug-in
};

}  // namespace zv::station
