#include "station/Station.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include "job/FileRead.h"
#include "job/ProgressGate.h"
#include "job/UnitRunner.h"
#include "plan/PlanReader.h"
#include "records/RowFacts.h"
#include "session/TransferFile.h"
#include "texts/OutcomeText.h"
#include "texts/RecordText.h"
#include "texts/TestText.h"

namespace zv::station {
namespace {

// A slot's log keeps the lines of its last units, not of the whole day.
constexpr std::size_t kSlotLogLines = 500;
// Progress reaches the window at each whole percent, and at least this
// often so that the time left moves.
constexpr auto kProgressInterval = std::chrono::seconds(1);

using Kind = Station::Event::Kind;

}  // namespace

// Asks a slot's test prompts: the job's thread posts the question to the UI
// thread and waits for the operator's answer, or for the slot's stop.
class SlotPrompter final : public plan::Prompter {
 public:
  SlotPrompter(int id, std::function<void(Station::Event)> post) : id_(id), post_(std::move(post)) {}
  plan::Answer Ask(const plan::Step& step) override {
    std::unique_lock lock(mu_);
    if (stopped_) return plan::Answer::Unavailable;
    answer_.reset();
    lock.unlock();
    post_({Kind::Prompt, id_, SlotState::Testing, step.first, 0, 0});
    lock.lock();
    cv_.wait(lock, [this] { return answer_.has_value() || stopped_; });
    return answer_.value_or(plan::Answer::Unavailable);
  }
  void Answer(plan::Answer answer) {
    {
      std::lock_guard lock(mu_);
      answer_ = answer;
    }
    cv_.notify_all();
  }
  void Stop() {
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
    }
    cv_.notify_all();
  }

 private:
  int id_;
  std::function<void(Station::Event)> post_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<plan::Answer> answer_;
  bool stopped_ = false;
};

namespace {

SlotState StateOf(job::Step step) {
  switch (step) {
    case job::Step::Firmware: return SlotState::Upgrading;
    case job::Step::Picture: return SlotState::Picture;
    case job::Step::Serial: return SlotState::WritingSerial;
    case job::Step::Test: return SlotState::Testing;
    default: return SlotState::Connecting;
  }
}

// What a slot's job reports, posted to the UI thread.
class SlotSink final : public job::Sink {
 public:
  SlotSink(int id, const std::function<void(Station::Event)>& post) : id_(id), post_(post) {}
  void Line(std::string_view line) override { post_({Kind::Line, id_, SlotState::Idle, std::string(line), 0, 0}); }
  void StepStarted(job::Step step) override {
    progress_.Reset();
    post_({Kind::State, id_, StateOf(step), {}, 0, 0});
  }
  void Progress(job::Step, std::size_t sent, std::size_t total) override {
    // At each whole percent, and at least once a second so the time left moves.
    if (!progress_.Pass(sent, total, job::ProgressGate::Clock::now())) return;
    post_({Kind::Progress, id_, SlotState::Idle, {}, sent, total});
  }
  void Identity(const std::string& model, const std::string& serial) override {
    post_({Kind::Identity, id_, SlotState::Idle, model + "\t" + serial, 0, 0});
  }
  void RecordError(const std::string& why) override {
    post_({Kind::Server, 0, SlotState::Idle, text::kRecordRowFailed + why, 0, 0});
  }
  // The station's numbers come from its series, which passes over a number
  // the record holds for another unit: none is written again here, so no
  // rework is asked (the sink's answer is no).

 private:
  int id_;
  const std::function<void(Station::Event)>& post_;
  job::ProgressGate progress_{kProgressInterval};
};

// One unit's job, on the slot's own thread. It only posts events.
void RunJob(job::Job& job, int id, const PreparedSetup& prepared, std::optional<std::string> serial,
            const std::function<void(Station::Event)>& post, plan::Prompter* prompter) {
  job::Steps plan;
  plan.firmware = prepared.firmware;
  plan.picture = prepared.picture;
  plan.serials = prepared.serials;
  plan.test = prepared.test;
  plan.prompter = prompter;
  plan.serial = std::move(serial);
  const job::Result r = job.Run(plan);
  const SlotState end = r.Ok()                                              ? SlotState::Done
                        : r.stopped || r.last.outcome == Outcome::Cancelled ? SlotState::Cancelled
                                                                            : SlotState::Failed;
  post(
      {Kind::Finished, id, end, end == SlotState::Failed ? FailureCause(r, prepared.test.get()) : std::string(), 0, 0});
}

}  // namespace

// A slot's unit: its job on its own thread and line, what the job reports
// to, and its prompts; Cancel reaches the job and the prompt from the UI
// thread.
struct Station::Runner final : job::UnitRunner {
  Runner(LinkSetup setup, job::Unit unit, int id, std::function<void(Station::Event)> poster)
      : job::UnitRunner(std::move(setup), std::move(unit)),
        post(std::move(poster)),
        sink(id, post),
        prompter(std::make_unique<SlotPrompter>(id, post)) {}
  ~Runner() override { Join(); }  // before the sink and the prompter go
  void Stopping() override { prompter->Stop(); }
  std::function<void(Station::Event)> post;
  SlotSink sink;
  std::unique_ptr<SlotPrompter> prompter;
};

Station::Station(StationOptions options) : options_(std::move(options)), events_(std::make_shared<UiQueue>()) {
  // The record server's news reaches the operator of the station as it
  // reaches the window's: the line, on the UI thread.
  if (options_.record)
    serverListener_ = options_.record->AddServerListener([post = Poster()](records::ServerEvent e, const std::string&) {
      post({Kind::Server, 0, SlotState::Idle, records::ServerEventText(e), 0, 0});
    });
  if (options_.storePath.empty()) return;
  StoredStation stored = LoadStation(options_.storePath);
  setup_ = stored.setup;
  autoStart_ = stored.autoStart;
  for (const StoredSlot& s : stored.slotList) Add(s.byUsbSerial, s.key, s.path, {}, false);
}

Station::~Station() {
  if (options_.record) options_.record->RemoveServerListener(serverListener_);
  CancelAll();
  for (auto& [id, r] : runners_) r->Join();
  // What is still posted (a server's line on its way) has nobody to go to.
  events_->Close();
}

// The queue holds the events as tasks for this station, which alone takes
// them out (DeliverEvents) and closes the queue before it goes.
std::function<void(Station::Event)> Station::Poster() {
  return [queue = events_, this](Event e) { queue->Post([this, e = std::move(e)] { Handle(e); }); };
}

void Station::Stop(Runner& r) { r.Stop(); }

void Station::CancelAll() {
  for (auto& [id, r] : runners_) Stop(*r);
}

bool Station::AnyRunning() const {
  return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.Running(); });
}

const char* Slot::StartAction() const {
  if (Running()) return nullptr;
  if (state == SlotState::Failed || state == SlotState::Cancelled) return kRetryAction;
  if (state == SlotState::Done && unitPassed) return kNextUnitAction;
  return nullptr;
}

std::string Slot::LastLine() const {
  for (auto it = log.rbegin(); it != log.rend(); ++it)
    if (*it != text::kDisconnected) return *it;
  return {};
}

const Slot* Station::Find(int id) const {
  auto it = std::find_if(slots_.begin(), slots_.end(), [id](const Slot& s) { return s.id == id; });
  return it == slots_.end() ? nullptr : &*it;
}

Slot* Station::FindMutable(int id) { return const_cast<Slot*>(Find(id)); }

std::optional<int> Station::Add(bool byUsb, std::string key, std::string path, std::string adapter, bool present) {
  for (const Slot& s : slots_)
    if (s.byUsbSerial == byUsb && s.key == key) return std::nullopt;
  Slot slot;
  slot.id = nextId_++;
  slot.byUsbSerial = byUsb;
  slot.key = std::move(key);
  slot.path = std::move(path);
  slot.adapter = std::move(adapter);
  slot.present = present;
  slots_.push_back(std::move(slot));
  return slots_.back().id;
}

std::optional<int> Station::AddListed(const PortInfo& port) {
  // By the adapter's serial number, unless another listed port has it too.
  const bool shared = std::any_of(ports_.begin(), ports_.end(), [&port](const PortInfo& p) {
    return p.path != port.path && p.usbSerial == port.usbSerial;
  });
  const bool byUsb = !port.usbSerial.empty() && !shared;
  return Add(byUsb, byUsb ? port.usbSerial : port.path, port.path, port.description, true);
}

std::optional<int> Station::AddSlot(const PortInfo& port) {
  auto id = AddListed(port);
  if (id) {
    Save();
    if (view_) view_->SlotsChanged();
  }
  return id;
}

std::optional<int> Station::AddSlot(const std::string& path) {
  if (path.empty()) return std::nullopt;
  auto port = std::find_if(ports_.begin(), ports_.end(), [&path](const PortInfo& p) { return p.path == path; });
  if (port != ports_.end()) return AddSlot(*port);
  auto id = Add(false, path, path, {}, false);
  if (id) {
    Save();
    if (view_) view_->SlotsChanged();
  }
  return id;
}

std::size_t Station::AddAllSlots() {
  std::vector<PortInfo> ports = ports_;
  std::stable_sort(ports.begin(), ports.end(),
                   [](const PortInfo& a, const PortInfo& b) { return PortNameLess(a.path, b.path); });
  std::size_t added = 0;
  for (const PortInfo& port : ports)
    if (AddListed(port)) ++added;
  if (added) {
    Save();
    if (view_) view_->SlotsChanged();
  }
  return added;
}

bool Station::MoveSlot(int id, int by) {
  const Slot* s = Find(id);
  if (!s || (by != -1 && by != 1)) return false;
  const auto at = static_cast<std::ptrdiff_t>(s - slots_.data());
  const std::ptrdiff_t to = at + by;
  if (to < 0 || to >= static_cast<std::ptrdiff_t>(slots_.size())) return false;
  std::swap(slots_[static_cast<std::size_t>(at)], slots_[static_cast<std::size_t>(to)]);
  Save();
  if (view_) view_->SlotsChanged();
  return true;
}

void Station::RemoveSlot(int id) {
  const Slot* s = Find(id);
  if (!s || s->Running()) return;
  slots_.erase(slots_.begin() + (s - slots_.data()));
  Save();
  if (view_) view_->SlotsChanged();
}

void Station::SetSetup(const Setup& settings) {
  if (settings == setup_) return;
  // The numbers handed out so far stay valid while the operator keeps the
  // model, the middle field and the unit number the station moved on to.
  const bool sameSerials = pool_ && settings.writeSerial && settings.model == pool_->Model() &&
                           settings.middle == setup_.middle && settings.firstUnit == pool_->NextUnit();
  if (!sameSerials) pool_.reset();
  // Another picture is not the one read.
  if (settings.picturePath != setup_.picturePath) ShowPicture(nullptr);
  setup_ = settings;
  prepared_.reset();
  Save();
}

void Station::ShowPicture(std::shared_ptr<const job::Payload> picture) {
  if (picture == picture_) return;
  picture_ = std::move(picture);
  if (view_) view_->PictureChanged();
}

void Station::ReadPicture() {
  if (setup_.picturePath.empty()) return ShowPicture(nullptr);
  job::FileRead read = job::ReadForTransfer(TransferKind::Picture, setup_.picturePath, options_.images);
  ShowPicture(read.payload);
  if (read.Ok() || !view_) return;
  if (!read.description.empty()) view_->FileProblem(read.description);
  for (const std::string& l : read.lines) view_->StationMessage(l);
}

void Station::SetAutoStart(bool on) {
  if (autoStart_ == on) return;
  autoStart_ = on;
  Save();
}

bool Station::Prepare(const std::string& port) {
  auto fail = [this](const std::vector<std::string>& lines) {
    if (view_)
      for (const std::string& l : lines) view_->StationMessage(l);
    return false;
  };
  auto prepared = std::make_shared<PreparedSetup>();
  prepared->firmwarePath = setup_.firmwarePath;
  prepared->picturePath = setup_.picturePath;
  if (setup_.firmwarePath.empty()) return fail({text::TextsOf(TransferKind::Firmware).refused});
  // Read on the UI thread, once for every slot that starts with this setup.
  // A refused file is its row in the record.
  auto load = [this, &port](TransferKind kind, const std::string& path) {
    job::FileRead read = job::ReadForTransfer(kind, path, options_.images);
    if (!read.description.empty() && view_) view_->FileProblem(read.description);
    if (!read.Ok()) job::RecordRefused(options_.record, read, port, records::UsbIdsAt(ports_, port));
    return read;
  };
  job::FileRead firmware = load(TransferKind::Firmware, setup_.firmwarePath);
  if (!firmware.Ok()) return fail(firmware.lines);
  prepared->firmwareStamp = firmware.stamp;
  prepared->firmware = firmware.payload;
  if (!setup_.picturePath.empty()) {
    job::FileRead picture = load(TransferKind::Picture, setup_.picturePath);
    ShowPicture(picture.payload);
    if (!picture.Ok()) return fail(picture.lines);
    prepared->pictureStamp = picture.stamp;
    prepared->picture = picture.payload;
  }
  if (!setup_.testPlanPath.empty()) {
    // Read and checked once, before any unit is touched.
    prepared->testPath = setup_.testPlanPath;
    prepared->testStamp = StampOf(setup_.testPlanPath);
    plan::ReadResult read = plan::ReadPlanFile(setup_.testPlanPath);
    if (!read.Ok()) {
      if (view_) view_->FileProblem(read.Describe(setup_.testPlanPath));
      return fail({text::kPlanRefused + read.Describe(setup_.testPlanPath)});
    }
    prepared->test = std::make_shared<const plan::TestPlan>(std::move(*read.plan));
  }
  if (setup_.writeSerial) {
    if (!pool_) {
      auto pool = job::SerialPool::Make(setup_.model, setup_.middle, setup_.firstUnit, options_.record);
      if (!pool) return fail({kSerialFormatLine});
      pool_ = std::make_shared<job::SerialPool>(*pool);
    }
    prepared->serials = pool_;
  }
  prepared_ = std::move(prepared);
  return true;
}

bool Station::Prepared() const {
  if (!prepared_) return false;
  if (StampOf(prepared_->firmwarePath) != prepared_->firmwareStamp) return false;
  if (!prepared_->testPath.empty() && StampOf(prepared_->testPath) != prepared_->testStamp) return false;
  return prepared_->picturePath.empty() || StampOf(prepared_->picturePath) == prepared_->pictureStamp;
}

bool Station::RecordRefuses() {
  records::Record* j = options_.record;
  if (!j || j->State() != records::RecordState::Unwritable) return false;
  if (view_) view_->StationMessage(std::string(text::kRecordUnwritable) + j->Problem());
  return true;
}

bool Station::StartAll() {
  // No unit without its record: none is even connected.
  if (RecordRefuses()) return false;
  // A file refused before one unit names its port in the record.
  std::vector<const Slot*> starting;
  for (const Slot& s : slots_)
    if (s.present && !s.Running() && !s.unitPassed) starting.push_back(&s);
  if (!Prepare(starting.size() == 1 ? starting.front()->path : std::string())) return false;
  std::vector<Slot*> ready;
  std::size_t passed = 0;
  for (Slot& s : slots_) {
    if (!s.present || s.Running()) continue;
    // A unit that passed is not flashed again, nor given a second number.
    if (s.unitPassed)
      ++passed;
    else
      ready.push_back(&s);
  }
  if (passed > 0 && view_) view_->StationMessage(PassedLeftAloneLine(passed));
  // Units beyond the series would be flashed and then fail at their serial
  // number: they are not started, and the operator knows why first.
  const std::size_t numbers = std::min(ready.size(), NumbersLeft());
  if (numbers < ready.size()) SeriesShort(numbers, ready.size() - numbers);
  // In the order of the slots, each taking the next number as it starts.
  // One that cannot start (the series gave no number) says why; the
  // others would not start either.
  for (std::size_t i = 0; i < numbers; ++i)
    if (!Launch(*ready[i])) break;
  return true;
}

std::size_t Station::NumbersLeft() const {
  // A running slot has its number already.
  if (!prepared_ || !prepared_->serials) return SIZE_MAX;
  return prepared_->serials->Remaining();
}

void Station::NoteNextUnit() {
  // Kept as each number is taken, so a station opened again after a crash
  // gives none it gave before.
  if (!pool_ || !setup_.writeSerial || setup_.firstUnit == pool_->NextUnit()) return;
  setup_.firstUnit = pool_->NextUnit();
  Save();
  if (view_) view_->JobChanged();
}

void Station::SeriesEnded(const job::SerialPool::Drawn& drawn) {
  if (!view_) return;
  switch (drawn.why) {
    case job::SerialPool::Drawn::Why::BlockUsedUp: view_->StationMessage(text::kSerialBlockUsedUp); break;
    case job::SerialPool::Drawn::Why::Fault:
      view_->StationMessage(std::string(text::kSerialSeriesFailed) + drawn.error);
      break;
    default: view_->StationMessage(text::kSerialsUsedUp); break;
  }
}

void Station::SeriesShort(std::size_t started, std::size_t left) {
  if (!view_) return;
  view_->StationMessage(SeriesShortLine(started, left));
}

bool Station::Start(int id) {
  Slot* s = FindMutable(id);
  if (!s || s->Running()) return false;
  if (!s->present) {
    if (view_) view_->StationMessage(kRetryNoPort);
    return false;
  }
  if (RecordRefuses()) return false;
  // Each start reads the files again when they changed: an operator who
  // copies a new build over the same path gets the new image.
  if (!Prepared() && !Prepare(s->path)) return false;
  if (NumbersLeft() == 0) {
    SeriesShort(0, 1);
    return false;
  }
  return Launch(*s);
}

void Station::AnswerPrompt(int id, std::optional<bool> pass) {
  Slot* slot = FindMutable(id);
  auto it = runners_.find(id);
  if (!slot || !slot->question || it == runners_.end()) return;
  slot->question.reset();
  it->second->prompter->Answer(!pass ? plan::Answer::Unavailable : *pass ? plan::Answer::Pass : plan::Answer::Fail);
  Notify(id);
}

void Station::Cancel(int id) {
  auto it = runners_.find(id);
  if (it == runners_.end()) return;
  Stop(*it->second);
}

bool Station::Launch(Slot& slot) {
  std::optional<std::string> serial;
  if (prepared_->serials) {
    // The unit's number is the next of the series now, whenever it reaches
    // its write: numbers go out in the order the units were started. One
    // not sent, or declined, goes back for the next unit.
    job::SerialPool::Drawn drawn = prepared_->serials->Draw();
    if (!drawn.serial) {
      SeriesEnded(drawn);
      return false;
    }
    serial = std::move(drawn.serial);
    NoteNextUnit();
  }
  // The last unit passed: this is the next one in the socket.
  if (slot.unitPassed) slot.unitFailed = false;
  slot.unitPassed = false;
  slot.state = SlotState::Connecting;
  slot.model.clear();
  slot.serial.clear();
  slot.cause.clear();
  slot.percent = 0;
  slot.secondsLeft = -1;
  slot.jobStart = now_();
  auto post = Poster();
  slot.question.reset();
  auto runner = std::make_unique<Runner>(options_.link ? options_.link(slot.path) : LinkSetup{},
                                         job::Unit{options_.record, slot.path, records::UsbIdsAt(ports_, slot.path)},
                                         slot.id, post);
  Runner& r = *runner;
  const bool started = r.Start(r.sink, [id = slot.id, prepared = prepared_, serial, &r](job::Job& job) {
    RunJob(job, id, *prepared, serial, r.post, r.prompter.get());
  });
  if (!started) {
    if (serial) prepared_->serials->GiveBack(*serial);
    NoteNextUnit();
    slot.state = SlotState::Failed;
    slot.cause = text::kDownloadFailed;
    Log(slot, slot.cause);
    CountFailed(slot);
    return false;
  }
  runners_[slot.id] = std::move(runner);
  Notify(slot.id);
  return true;
}

void Station::CountFailed(Slot& slot) {
  if (!slot.unitFailed) ++counters_.failed;
  slot.unitFailed = true;
  if (view_) view_->CountersChanged();
}

void Station::Log(Slot& slot, const std::string& line) {
  slot.log.push_back(line);
  if (slot.log.size() > kSlotLogLines) slot.log.erase(slot.log.begin());
}

void Station::DeliverEvents() {
  for (UiQueue::Task& handle : events_->TakeAll()) handle();
}

void Station::Handle(const Event& e) {
  if (e.kind == Kind::Server) {
    if (view_) view_->StationMessage(e.text);
    return;
  }
  Slot* slot = FindMutable(e.slot);
  if (!slot) return;
  switch (e.kind) {
    case Kind::State:
      slot->state = e.state;
      if (e.state == SlotState::Upgrading || e.state == SlotState::Picture) {
        slot->percent = 0;
        slot->secondsLeft = -1;
        slot->transferLeft.Start(now_());
      }
      break;
    case Kind::Line: Log(*slot, e.text); break;
    case Kind::Progress: {
      slot->percent = e.total ? static_cast<int>(e.sent * 100 / e.total) : 100;
      if (const std::optional<int> left = slot->transferLeft.Seconds(now_(), e.sent, e.total))
        slot->secondsLeft = *left;
      break;
    }
    case Kind::Identity: {
      const auto tab = e.text.find('\t');
      slot->model = e.text.substr(0, tab);
      slot->serial = e.text.substr(tab + 1);
      break;
    }
    case Kind::Prompt:
      slot->question = e.text;
      Notify(slot->id);
      if (view_) view_->PromptAsked(slot->id);
      return;
    case Kind::Finished: {
      slot->question.reset();
      if (auto it = runners_.find(slot->id); it != runners_.end()) {
        it->second->Join();
        runners_.erase(it);
        // A number the job did not burn in went back to the series.
        NoteNextUnit();
      }
      slot->state = e.state;
      slot->cause = e.text;
      slot->secondsLeft = -1;
      if (e.state == SlotState::Done) {
        slot->percent = 100;
        slot->unitPassed = true;
        // A unit that failed and now passed on a retry is one unit, passed,
        // and not at its first run.
        if (slot->unitFailed)
          --counters_.failed;
        else
          ++counters_.firstPass;
        slot->unitFailed = false;
        ++counters_.passed;
        doneSeconds_ += std::chrono::duration<double>(now_() - slot->jobStart).count();
        counters_.averageSeconds = doneSeconds_ / counters_.passed;
        if (view_) view_->CountersChanged();
      } else if (e.state == SlotState::Failed) {
        CountFailed(*slot);
      }
      break;
    }
    case Kind::Server: break;
  }
  Notify(slot->id);
}

void Station::UpdatePorts(const std::vector<PortInfo>& ports) {
  ports_ = ports;
  bool save = false;
  for (Slot& slot : slots_) {
    // Clone adapters often share one serial number ("A50285BI", "0001"):
    // carried by more than one port it tells none of them apart, and the
    // slot keeps the port it was last seen on.
    if (slot.byUsbSerial &&
        std::count_if(ports.begin(), ports.end(), [&slot](const PortInfo& p) { return p.usbSerial == slot.key; }) > 1) {
      slot.byUsbSerial = false;
      slot.key = slot.path;
      save = true;
    }
    auto it = std::find_if(ports.begin(), ports.end(), [&slot](const PortInfo& p) {
      return slot.byUsbSerial ? p.usbSerial == slot.key : p.path == slot.key;
    });
    const bool was = slot.present;
    bool changed = false;
    slot.present = it != ports.end();
    if (slot.present && (slot.path != it->path || slot.adapter != it->description)) {
      save = save || slot.path != it->path;
      slot.path = it->path;
      slot.adapter = it->description;
      changed = true;
    }
    changed = changed || was != slot.present;
    if (was && !slot.present && !slot.Running()) {
      // The unit was taken off: the slot waits for the next one, which is
      // a unit of its own. Its verdict (passed, or failed and why) stays
      // up until the next unit is plugged in, so a pulled unit never looks
      // like an empty socket.
      slot.unitFailed = false;
      slot.unitPassed = false;
      changed = true;
    }
    if (!was && slot.present && !slot.Running() && scanned_) {
      // A unit plugged in: the last one's verdict goes.
      slot.state = SlotState::Idle;
      slot.percent = 0;
      slot.cause.clear();
      changed = true;
    }
    if (was && !slot.present && !slot.Running() && slot.LastLine() != kPortLostLine) Log(slot, kPortLostLine);
    // The port an idle slot waits for came (back): a unit was plugged in.
    // A slot seen for the first time only learns where its port is.
    if (scanned_ && !was && slot.present && autoStart_ && !slot.Running()) {
      if (Start(slot.id)) continue;
    }
    if (changed) Notify(slot.id);
  }
  scanned_ = true;
  // After the loop: what is remembered is where the slots are now.
  if (save) Save();
}

void Station::Save() const {
  if (options_.storePath.empty()) return;
  StoredStation s;
  s.setup = setup_;
  s.autoStart = autoStart_;
  for (const Slot& slot : slots_) s.slotList.push_back({slot.byUsbSerial, slot.key, slot.path});
  SaveStation(options_.storePath, s);
}

}  // namespace zv::station
