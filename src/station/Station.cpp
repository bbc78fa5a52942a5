#include "station/Station.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <system_error>
#include <utility>

#include "records/RecordFacts.h"
#include "session/TransferFile.h"
#include "texts/FileText.h"
#include "texts/OutcomeText.h"

namespace zv::station {
namespace {

// A slot's log keeps the lines of its last units, not of the whole day.
constexpr std::size_t kSlotLogLines = 500;
// Progress reaches the window at each whole percent, and at least this
// often so that the time left moves.
constexpr auto kProgressInterval = std::chrono::seconds(1);

using Kind = Station::Event::Kind;

}  // namespace

// Events from the jobs wait here for the UI thread. The wake-up goes out
// only when the queue turns non-empty: one per batch, not one per event.
class Station::Poster {
 public:
  explicit Poster(std::function<void()> wake) : wake_(std::move(wake)) {}

  void Post(Event e) {
    bool first;
    {
      std::lock_guard lock(mu_);
      first = queue_.empty();
      queue_.push_back(std::move(e));
    }
    if (first && wake_) wake_();
  }

  std::deque<Event> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(queue_, {});
  }

 private:
  std::function<void()> wake_;
  std::mutex mu_;
  std::deque<Event> queue_;
};

struct Station::Runner {
  std::atomic<bool> stop{false};
  std::thread thread;
};

namespace {

// One unit's job, on the slot's own thread. It only posts events.
void RunJob(int id, std::string path, std::shared_ptr<const PreparedJob> job, UnitFactory makeUnit,
            const std::function<void(Station::Event)>& post, const std::atomic<bool>& stop,
            records::Journal* journal, records::UsbIds usb) {
  auto state = [&](SlotState s) { post({Kind::State, id, s, {}, 0, 0}); };
  // One row per operation of the slot, written from this thread.
  records::Journal::Handle row = 0;
  // Lines from the shared tables (strings or literals), or a braced list.
  auto lines = [&]<typename Texts = std::vector<std::string>>(const Texts& texts) {
    for (const auto& text : texts) {
      const std::string l(text);
      // Into this slot's row alone: the window that shares the journal may
      // have a row open on the same port (one the slot failed to open).
      if (journal) journal->LogInto(l, {row});
      post({Kind::Line, id, SlotState::Idle, l, 0, 0});
    }
  };
  auto finish = [&](SlotState s) { post({Kind::Finished, id, s, {}, 0, 0}); };
  auto begin = [&](records::Operation op) {
    if (journal) row = journal->Begin(op, path, usb);
  };
  auto endRow = [&](records::Outcome o) { records::EndRow(journal, row, o); };

  std::unique_ptr<Unit> unit = makeUnit();
  state(SlotState::Connecting);
  begin(records::Operation::Connect);
  ConnectResult connected = unit->Connect(path);
  lines(text::ConnectLines(connected));
  endRow(records::RecordOutcome(connected.outcome));
  if (connected.outcome != Outcome::Success) return finish(SlotState::Failed);
  auto end = [&](SlotState s) {
    unit->Disconnect();
    finish(s);
  };

  int lastPercent = -1;
  SteadyClock::time_point lastPost;
  const ProgressFn progress = [&](std::size_t sent, std::size_t total) {
    const int percent = total ? static_cast<int>(sent * 100 / total) : 100;
    const auto now = SteadyClock::now();
    if (percent == lastPercent && now - lastPost < kProgressInterval) return;
    lastPercent = percent;
    lastPost = now;
    post({Kind::Progress, id, SlotState::Idle, {}, sent, total});
  };
  // nullopt: the transfer went through.
  auto transfer = [&](TransferKind kind, SlotState s, std::span<const std::uint8_t> data) -> std::optional<SlotState> {
    if (stop) return SlotState::Cancelled;
    state(s);
    const bool firmware = kind == TransferKind::Firmware;
    begin(firmware ? records::Operation::Firmware : records::Operation::Picture);
    if (journal && row) {
      // The size the file had when these bytes were read from it.
      const std::optional<FileStamp>& stamp = firmware ? job->firmwareStamp : job->pictureStamp;
      records::RecordFile(*journal, row, firmware ? job->firmwarePath : job->picturePath,
                          stamp ? std::optional<std::int64_t>(static_cast<std::int64_t>(stamp->size)) : std::nullopt,
                          data);
    }
    lines({TransferStartLine(kind)});
    lastPercent = -1;
    TransferResult r = unit->Transfer(kind, data, progress, stop);
    lines(text::TransferLines(kind, r));
    if (journal && row) records::RecordFrames(*journal, row, r);
    endRow(records::RecordOutcome(r.outcome));
    if (r.outcome == Outcome::Success) return std::nullopt;
    return r.outcome == Outcome::Cancelled ? SlotState::Cancelled : SlotState::Failed;
  };

  if (auto r = transfer(TransferKind::Firmware, SlotState::Upgrading, job->firmware)) return end(*r);
  if (!job->picture.empty())
    if (auto r = transfer(TransferKind::Picture, SlotState::Picture, job->picture)) return end(*r);
  if (job->serials) {
    if (stop) return end(SlotState::Cancelled);
    state(SlotState::WritingSerial);
    begin(records::Operation::Serial);
    std::optional<std::string> serial = job->serials->Take();
    if (!serial) {
      lines({kSerialFormatLine});
      endRow(records::Outcome::FileError);
      return end(SlotState::Failed);
    }
    Outcome o = unit->WriteInfo(job->serials->Model(), *serial);
    if (o == Outcome::Success && journal) journal->NoteUnit(path, job->serials->Model(), *serial);
    lines(text::WriteInfoLines(o));
    endRow(records::RecordOutcome(o));
    // Refused, the number was not burned in: the next unit gets it.
    if (o == Outcome::Refused) job->serials->GiveBack(*serial);
    if (o != Outcome::Success) return end(SlotState::Failed);
    post({Kind::Identity, id, SlotState::Idle, job->serials->Model() + "\t" + *serial, 0, 0});
  }
  end(SlotState::Done);
}

}  // namespace

Station::Station(StationOptions options) : options_(std::move(options)) {
  if (!options_.units) options_.units = &MakeSerialUnit;
  poster_ = std::make_shared<Poster>(options_.wake);
  // The record server's news reaches the operator of the station as it
  // reaches the window's: the line, on the UI thread.
  if (options_.journal)
    serverListener_ = options_.journal->AddServerListener([poster = poster_](records::ServerEvent e, const std::string&) {
      poster->Post({Kind::Server, 0, SlotState::Idle, records::ServerEventText(e), 0, 0});
    });
  if (options_.storePath.empty()) return;
  StoredStation stored = LoadStation(options_.storePath);
  settings_ = stored.job;
  autoStart_ = stored.autoStart;
  for (const StoredSlot& s : stored.slotList) Add(s.byUsbSerial, s.key, s.path, {}, false);
}

Station::~Station() {
  if (options_.journal) options_.journal->RemoveServerListener(serverListener_);
  for (auto& [id, r] : runners_) r->stop = true;
  for (auto& [id, r] : runners_)
    if (r->thread.joinable()) r->thread.join();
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

std::optional<int> Station::AddSlot(const PortInfo& port) {
  const bool shared = std::any_of(ports_.begin(), ports_.end(), [&port](const PortInfo& p) {
    return p.path != port.path && p.usbSerial == port.usbSerial;
  });
  const bool byUsb = !port.usbSerial.empty() && !shared;
  auto id = Add(byUsb, byUsb ? port.usbSerial : port.path, port.path, port.description, true);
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

void Station::RemoveSlot(int id) {
  const Slot* s = Find(id);
  if (!s || s->Running()) return;
  slots_.erase(slots_.begin() + (s - slots_.data()));
  Save();
  if (view_) view_->SlotsChanged();
}

void Station::SetJob(const JobSettings& settings) {
  if (settings == settings_) return;
  // The numbers handed out so far stay valid while the operator keeps the
  // model, the middle field and the unit number the station moved on to.
  const bool sameSerials = pool_ && settings.writeSerial && settings.model == pool_->Model() &&
                           settings.middle == settings_.middle && settings.firstUnit == pool_->NextUnit();
  if (!sameSerials) pool_.reset();
  settings_ = settings;
  job_.reset();
  Save();
}

void Station::SetAutoStart(bool on) {
  if (autoStart_ == on) return;
  autoStart_ = on;
  Save();
}

bool Station::Prepare() {
  auto fail = [this](const std::vector<std::string>& lines) {
    if (view_)
      for (const std::string& l : lines) view_->JobMessage(l);
    return false;
  };
  auto job = std::make_shared<PreparedJob>();
  job->firmwarePath = settings_.firmwarePath;
  job->picturePath = settings_.picturePath;
  if (settings_.firmwarePath.empty()) return fail({text::TextsOf(TransferKind::Firmware).refused});
  // Read on the UI thread, once for every slot that starts with this job.
  auto load = [this](TransferKind kind, const std::string& path) {
    TransferFile file = LoadTransferFile(kind, path, options_.images);
    if (!file.description.empty()) std::cerr << "zvtool: " << file.description << "\n";
    return file;
  };
  TransferFile firmware = load(TransferKind::Firmware, settings_.firmwarePath);
  if (!firmware.Ok()) return fail(text::FileLines(firmware));
  job->firmware = std::move(firmware.data);
  job->firmwareStamp = firmware.stamp;
  if (!settings_.picturePath.empty()) {
    TransferFile picture = load(TransferKind::Picture, settings_.picturePath);
    if (!picture.Ok()) return fail(text::FileLines(picture));
    job->picture = std::move(picture.data);
    job->pictureStamp = picture.stamp;
  }
  if (settings_.writeSerial) {
    if (!pool_) {
      auto pool = SerialPool::Make(settings_.model, settings_.middle, settings_.firstUnit);
      if (!pool) return fail({kSerialFormatLine});
      pool_ = std::make_shared<SerialPool>(*pool);
    }
    job->serials = pool_;
  }
  job_ = std::move(job);
  return true;
}

bool Station::Prepared() const {
  if (!job_) return false;
  if (StampOf(job_->firmwarePath) != job_->firmwareStamp) return false;
  return job_->picturePath.empty() || StampOf(job_->picturePath) == job_->pictureStamp;
}

bool Station::StartAll() {
  if (!Prepare()) return false;
  for (Slot& s : slots_)
    if (s.present && !s.Running()) Launch(s);
  return true;
}

bool Station::Start(int id) {
  Slot* s = FindMutable(id);
  if (!s || s->Running()) return false;
  // Each start reads the files again when they changed: an operator who
  // copies a new build over the same path gets the new image.
  if (!Prepared() && !Prepare()) return false;
  return Launch(*s);
}

void Station::Cancel(int id) {
  auto it = runners_.find(id);
  if (it != runners_.end()) it->second->stop = true;
}

bool Station::Launch(Slot& slot) {
  auto runner = std::make_unique<Runner>();
  slot.state = SlotState::Connecting;
  slot.model.clear();
  slot.serial.clear();
  slot.percent = 0;
  slot.secondsLeft = -1;
  slot.jobStart = now_();
  auto post = [poster = poster_](Event e) { poster->Post(std::move(e)); };
  try {
    runner->thread = std::thread(RunJob, slot.id, slot.path, job_, options_.units, post, std::cref(runner->stop),
                                 options_.journal, records::UsbIdsAt(ports_, slot.path));
  } catch (const std::system_error&) {
    slot.state = SlotState::Failed;
    Log(slot, "下载失败");
    ++counters_.failed;
    if (view_) view_->CountersChanged();
    return false;
  }
  runners_[slot.id] = std::move(runner);
  Notify(slot.id);
  return true;
}

void Station::Log(Slot& slot, const std::string& line) {
  slot.log.push_back(line);
  if (slot.log.size() > kSlotLogLines) slot.log.erase(slot.log.begin());
}

void Station::DeliverEvents() {
  for (const Event& e : poster_->Take()) Handle(e);
}

void Station::Handle(const Event& e) {
  if (e.kind == Kind::Server) {
    if (view_) view_->JobMessage(e.text);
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
        slot->transferStart = now_();
      }
      break;
    case Kind::Line:
      Log(*slot, e.text);
      break;
    case Kind::Progress: {
      slot->percent = e.total ? static_cast<int>(e.sent * 100 / e.total) : 100;
      const double elapsed = std::chrono::duration<double>(now_() - slot->transferStart).count();
      if (e.sent > 0)
        slot->secondsLeft = static_cast<int>(elapsed * static_cast<double>(e.total - e.sent) / static_cast<double>(e.sent) + 0.5);
      break;
    }
    case Kind::Identity: {
      const auto tab = e.text.find('\t');
      slot->model = e.text.substr(0, tab);
      slot->serial = e.text.substr(tab + 1);
      // The next number is remembered, so a restart goes on from it.
      if (pool_ && settings_.writeSerial && settings_.firstUnit != pool_->NextUnit()) {
        settings_.firstUnit = pool_->NextUnit();
        Save();
        if (view_) view_->JobChanged();
      }
      break;
    }
    case Kind::Finished: {
      if (auto it = runners_.find(slot->id); it != runners_.end()) {
        it->second->thread.join();
        runners_.erase(it);
      }
      slot->state = e.state;
      slot->secondsLeft = -1;
      if (e.state == SlotState::Done) {
        slot->percent = 100;
        ++counters_.done;
        doneSeconds_ += std::chrono::duration<double>(now_() - slot->jobStart).count();
        counters_.averageSeconds = doneSeconds_ / counters_.done;
      } else if (e.state == SlotState::Failed) {
        ++counters_.failed;
      }
      if (view_) view_->CountersChanged();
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
    if (slot.byUsbSerial && std::count_if(ports.begin(), ports.end(), [&slot](const PortInfo& p) {
                              return p.usbSerial == slot.key;
                            }) > 1) {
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
    if (!slot.present && !slot.Running() && slot.state != SlotState::Idle) {
      // The unit was taken off: the slot waits for the next one.
      slot.state = SlotState::Idle;
      slot.percent = 0;
      changed = true;
    }
    if (was && !slot.present && !slot.Running() && slot.LastLine() != kPortLostLine) Log(slot, kPortLostLine);
    // The port an idle slot waits for came (back): a unit was plugged in.
    // A slot seen for the first time only learns where its port is.
    if (scanned_ && !was && slot.present && autoStart_ && slot.state == SlotState::Idle) {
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
  s.job = settings_;
  s.autoStart = autoStart_;
  for (const Slot& slot : slots_) s.slotList.push_back({slot.byUsbSerial, slot.key, slot.path});
  SaveStation(options_.storePath, s);
}

}  // namespace zv::station
