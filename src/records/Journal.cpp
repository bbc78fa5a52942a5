/*
 * Follows each operation from Begin to End or Abandon. Begin hands a provisional row to the
 * recorder and keeps a working copy in open_; the setters and log calls change only that copy, and
 * End takes it out, completes it and hands it to the recorder. mutex_ guards open_, units_ and
 * next_, and is not held during recorder and daily file calls. Server events take a separate path,
 * through the Relay shared with the recorder's callback.
 */
#include "records/Journal.h"

#include "records/Settings.h"

namespace zv::records {

JournalConfig DefaultJournalConfig(std::string serverUrl, std::string station) {
  // With both paths empty, Open creates neither recorder nor daily log.
  if (!Recorder::Built()) return {};
  return {DefaultDatabasePath(), DefaultLogDir(), std::move(serverUrl), std::move(station)};
}

std::unique_ptr<Journal> Journal::Open(const JournalConfig& config, std::string* error) {
  auto relay = std::make_shared<Relay>();
  std::unique_ptr<Recorder> recorder;
  if (!config.databasePath.empty()) {
    Recorder::Options o;
    o.databasePath = config.databasePath;
    o.serverUrl = config.serverUrl;
    o.closeGrace = config.closeGrace;
    // The callback holds the relay, not the journal, which does not exist yet. Listeners run with
    // relay->mutex held, so RemoveServerListener waits for a call under way on another thread; a
    // listener must not add or remove listeners from within its call, as the mutex is not
    // recursive.
    o.onServerEvent = [relay](ServerEvent e, const std::string& detail) {
      std::lock_guard lock(relay->mutex);
      for (auto& [id, listener] : relay->listeners) listener(e, detail);
    };
    recorder = Recorder::Open(std::move(o), error);
  }
  std::unique_ptr<DailyLog> daily;
  if (!config.logDir.empty()) daily = std::make_unique<DailyLog>(config.logDir);
  auto journal = std::make_unique<Journal>(std::move(recorder), std::move(daily), config.station);
  // Replaces the relay the constructor made; without this, listeners would register where the
  // callback never looks.
  journal->relay_ = std::move(relay);
  return journal;
}

int Journal::AddServerListener(ServerListener listener) {
  std::lock_guard lock(relay_->mutex);
  const int id = relay_->next++;
  relay_->listeners.emplace(id, std::move(listener));
  return id;
}

void Journal::RemoveServerListener(int id) {
  std::lock_guard lock(relay_->mutex);
  relay_->listeners.erase(id);
}

Journal::Journal(std::unique_ptr<Recorder> recorder, std::unique_ptr<DailyLog> daily, std::string station)
    : recorder_(std::move(recorder)), daily_(std::move(daily)), station_(std::move(station)) {}

Journal::Handle Journal::Begin(Operation op, const std::string& port, UsbIds usb) {
  Record r;
  r.id = NewRecordId();
  r.startedMs = NowUtcMs();
  r.station = station_;
  r.port = port;
  r.usbVendor = std::move(usb.vendor);
  r.usbProduct = std::move(usb.product);
  r.usbSerial = std::move(usb.serial);
  r.operation = op;
  r.endedMs = r.startedMs;
  // End overwrites both values; until then the row reads as an operation cut off at its start
  // time.
  r.outcome = Outcome::Interrupted;
  // In the file from its start: a unit left mid-flash shows as interrupted,
  // not missing. The operation goes on should this fail; its end says why.
  std::string ignored;
  if (recorder_) recorder_->Begin(r, &ignored);
  std::lock_guard lock(mutex_);
  // Handles start at 1, so 0 can stand for no operation.
  Handle h = next_++;
  open_.emplace(h, std::move(r));
  return h;
}

void Journal::SetFile(Handle h, std::string name, std::optional<std::int64_t> size, std::string sha256) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(h);
  if (it == open_.end()) return;
  it->second.fileName = std::move(name);
  it->second.fileSize = size;
  it->second.fileSha256 = std::move(sha256);
}

void Journal::SetFrames(Handle h, std::int64_t sent, std::int64_t acked) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(h);
  if (it == open_.end()) return;
  it->second.framesSent = sent;
  it->second.framesAcked = acked;
}

namespace {
// An instrument's reply shown as a line keeps its line end; a stored line
// has none, so the row's lines and the file's lines are the lines shown.
std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}
}  // namespace

// Reads units_, so the caller holds mutex_. Port COM3 with serial 0941ABCD001 turns "Done" into
// "COM3 (0941ABCD001): Done".
std::string Journal::DailyLine(std::string_view line, const std::string& port) const {
  if (port.empty()) return std::string(line);
  // With several units at once the day's file must say whose line it is.
  std::string tagged = port;
  if (auto u = units_.find(port); u != units_.end() && !u->second.second.empty())
    tagged += " (" + u->second.second + ")";
  return tagged + ": " + std::string(line);
}

void Journal::Log(std::string_view line, std::string_view port) {
  line = WithoutLineEnd(line);
  std::string daily;
  {
    std::lock_guard lock(mutex_);
    for (auto& [h, r] : open_) {
      if (port.empty() || r.port == port) r.log.emplace_back(line);
    }
    daily = DailyLine(line, std::string(port));
  }
  // Written after mutex_ is released, so a slow disk does not hold up other threads' operations.
  if (daily_) daily_->Append(daily);
}

void Journal::LogInto(std::string_view line, std::initializer_list<Handle> rows) {
  line = WithoutLineEnd(line);
  std::string port;
  std::string daily;
  {
    std::lock_guard lock(mutex_);
    for (Handle h : rows) {
      if (auto it = open_.find(h); it != open_.end()) {
        it->second.log.emplace_back(line);
        // The first handle still in progress names the port for the daily line; if none is, the
        // line goes there untagged.
        if (port.empty()) port = it->second.port;
      }
    }
    daily = DailyLine(line, port);
  }
  if (daily_) daily_->Append(daily);
}

void Journal::LogFor(std::string_view line, const std::string& port) {
  line = WithoutLineEnd(line);
  std::string daily;
  {
    std::lock_guard lock(mutex_);
    daily = DailyLine(line, port);
  }
  if (daily_) daily_->Append(daily);
}

void Journal::NoteUnit(const std::string& port, std::string model, std::string serial) {
  std::lock_guard lock(mutex_);
  units_[port] = {std::move(model), std::move(serial)};
}

bool Journal::End(Handle h, Outcome outcome, std::string* error) {
  Record r;
  {
    std::lock_guard lock(mutex_);
    auto it = open_.find(h);
    // A second End, or one after Abandon, finds no row and counts as success.
    if (it == open_.end()) return true;
    r = std::move(it->second);
    open_.erase(it);
    // Looked up at the end, so a NoteUnit made during the operation still reaches its row.
    if (auto u = units_.find(r.port); u != units_.end()) {
      r.model = u->second.first;
      r.serial = u->second.second;
    }
  }
  r.endedMs = NowUtcMs();
  r.outcome = outcome;
  if (!recorder_) return true;
  return recorder_->Add(r, error);
}

void Journal::Abandon(Handle h) {
  std::string id;
  {
    std::lock_guard lock(mutex_);
    auto it = open_.find(h);
    if (it == open_.end()) return;
    // Copied before erase destroys the record, as Discard runs after the lock is gone.
    id = it->second.id;
    open_.erase(it);
  }
  std::string ignored;
  if (recorder_) recorder_->Discard(id, &ignored);
}

bool Journal::InProgress(Handle h) {
  std::lock_guard lock(mutex_);
  return open_.count(h) != 0;
}

}  // namespace zv::records
