/*
 * Keeps operations and port runs in memory while they last and hands them to the store as they
 * begin, change and end. A row is filed under a handle by Begin, gathers facts and log lines
 * through the setters, and leaves the map in End or Abandon. It is tied to its run by the run id
 * copied from the port, so BeginRun has to come before Begin, and End before EndRun for a failed
 * operation to count in the run's outcome. The open rows, runs and operator name share one mutex;
 * the store and the daily log are called after it is released, so a slow disk does not hold up the
 * other ports.
 */
#include "records/Record.h"

#include <string_view>

#include "records/Settings.h"

namespace zv::records {

RecordConfig DefaultRecordConfig(std::string serverUrl, std::string station) {
  if (!RecordStore::Built()) return {};
  return {DefaultDatabasePath(), DefaultLogDir(), std::move(serverUrl), std::move(station)};
}

// A given `serverUrl` beats the settings both ways: with records off in the settings, a server URL
// passed here still turns the record on.
RecordConfig RecordConfigFrom(const Settings& settings, const std::optional<std::string>& serverUrl,
                              std::string station) {
  const bool off = serverUrl ? IsRecordsOff(*serverUrl) : settings.recordsOff;
  RecordConfig config =
      DefaultRecordConfig(off ? std::string() : serverUrl.value_or(settings.recordsUrl), std::move(station));
  // The database path stays filled in even when the record is off, so this flag is what keeps Open
  // from making a store.
  config.off = off;
  config.operatorName = settings.operatorName;
  config.serialBlock = settings.serialBlock;
  config.lockWait = std::chrono::milliseconds(settings.lockWaitMs);
  // The settings' station replaces the caller's, which serves only as the fallback.
  if (!settings.station.empty()) config.station = settings.station;
  return config;
}

// The relay is made before the store and shared with its callback, so server events have somewhere
// to go before the Record exists.
std::unique_ptr<Record> Record::Open(const RecordConfig& config, std::string* error) {
  auto relay = std::make_shared<Relay>();
  std::unique_ptr<RecordStore> store;
  std::string problem;
  if (!config.databasePath.empty() && !config.off) {
    RecordStore::Options o;
    o.databasePath = config.databasePath;
    o.serverUrl = config.serverUrl;
    o.closeGrace = config.closeGrace;
    o.lockWait = config.lockWait;
    o.onLockWait = config.onLockWait;
    o.serialBlock = config.serialBlock;
    // Listeners run with the relay's mutex held, so removing one waits for a call in progress. A
    // listener must not add or remove listeners itself, as that would lock the same mutex twice.
    o.onServerEvent = [relay](ServerEvent e, const std::string& detail) {
      std::lock_guard lock(relay->mutex);
      // Kept for the first listener, a few at most: the news of a start.
      if (relay->listeners.empty() && relay->unheard.size() < 16) relay->unheard.emplace_back(e, detail);
      for (auto& [id, listener] : relay->listeners) listener(e, detail);
    };
    store = RecordStore::Open(std::move(o), &problem);
    // The constructor tells Unwritable from Off by a non-empty problem, so a failed open needs
    // some text even when the store gave none.
    if (!store && problem.empty()) problem = "the record cannot be opened";
    if (error) *error = problem;
  }
  std::unique_ptr<LogFile> logFile;
  if (!config.logDir.empty()) logFile = std::make_unique<LogFile>(config.logDir);
  auto record = std::make_unique<Record>(std::move(store), std::move(logFile), config.station, problem);
  // Replaces the relay the constructor made with the one the store's callback holds; otherwise
  // listeners would be added where no event arrives.
  record->relay_ = std::move(relay);
  record->operator_ = config.operatorName;
  record->serialBlock_ = config.serialBlock;
  return record;
}

// Earlier events are replayed on the caller's thread, before this returns the id. Holding the lock
// across replay and insertion means no event is missed or heard twice in between.
int Record::AddServerListener(ServerListener listener) {
  std::lock_guard lock(relay_->mutex);
  const int id = relay_->next++;
  for (const auto& [e, detail] : relay_->unheard) listener(e, detail);
  relay_->unheard.clear();
  relay_->listeners.emplace(id, std::move(listener));
  return id;
}

void Record::RemoveServerListener(int id) {
  std::lock_guard lock(relay_->mutex);
  relay_->listeners.erase(id);
}

Record::Record(std::unique_ptr<RecordStore> store, std::unique_ptr<LogFile> logFile, std::string station,
               std::string problem)
    : store_(std::move(store)), logFile_(std::move(logFile)), station_(std::move(station)) {
  state_ = store_ ? RecordState::Kept : problem.empty() ? RecordState::Off : RecordState::Unwritable;
  problem_ = std::move(problem);
}

// Takes no lock, so no other thread may still be using the record. The runs are written while the
// store, a member, still exists.
Record::~Record() {
  const std::int64_t now = NowUtcMs();
  for (auto& [port, run] : runs_) {
    run.endedMs = now;
    PutRun(run);
  }
}

void Record::SetOperator(std::string name) {
  // As typed or scanned into a field: the blanks around the name are not
  // part of it.
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  // "  Ann B \r\n" has its first non-blank at 2 and its last at 6, so 5 characters are kept: "Ann
  // B". A name of blanks only becomes empty.
  const std::size_t first = name.find_first_not_of(kBlanks);
  name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(kBlanks) - first + 1);
  std::lock_guard lock(mutex_);
  operator_ = std::move(name);
}

std::string Record::Operator() const {
  std::lock_guard lock(mutex_);
  return operator_;
}

void Record::PutRun(const Run& run) {
  std::string ignored;  // a row of the run that cannot be written says so at its end
  if (store_) store_->PutRun(run, &ignored);
}

std::string Record::BeginRun(const std::string& port, UsbIds usb) {
  Run run;
  run.id = NewRecordId();
  run.startedMs = NowUtcMs();
  run.station = station_;
  run.port = port;
  run.usbVendor = std::move(usb.vendor);
  run.usbProduct = std::move(usb.product);
  run.usbSerial = std::move(usb.serial);
  std::optional<Run> earlier;
  {
    std::lock_guard lock(mutex_);
    run.operatorName = operator_;
    // Old and new run are swapped under one lock, so another thread never finds the port without a
    // run in between.
    if (auto it = runs_.find(port); it != runs_.end()) earlier = std::move(it->second);
    runs_[port] = run;
  }
  if (earlier) {
    // The earlier run ends at the moment the new one starts, so the two do not overlap. One that
    // had already failed keeps its own outcome.
    earlier->endedMs = run.startedMs;
    if (earlier->outcome == Outcome::Success) earlier->outcome = Outcome::Interrupted;
    PutRun(*earlier);
  }
  PutRun(run);
  return run.id;
}

void Record::EndRun(const std::string& port, Outcome how) {
  Run run;
  {
    std::lock_guard lock(mutex_);
    auto it = runs_.find(port);
    if (it == runs_.end()) return;
    run = std::move(it->second);
    runs_.erase(it);
  }
  run.endedMs = NowUtcMs();
  // The first failure stands, except that a lost port overrides it. A run at Interrupted stays so
  // when ended with Success, but becomes PortLost when ended with PortLost.
  if (how != Outcome::Success && (run.outcome == Outcome::Success || how == Outcome::PortLost)) run.outcome = how;
  PutRun(run);
}

std::string Record::RunOf(const std::string& port) {
  std::lock_guard lock(mutex_);
  auto it = runs_.find(port);
  return it == runs_.end() ? std::string() : it->second.id;
}

void Record::SetSerial(Handle h, std::string model, std::string serial, bool held) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(h);
  if (it == open_.end()) return;
  it->second.model = std::move(model);
  it->second.serial = std::move(serial);
  it->second.serialHeld = held;
}

Record::Handle Record::Begin(Operation op, const std::string& port, UsbIds usb, bool ofRun) {
  RowData r;
  r.id = NewRecordId();
  r.startedMs = NowUtcMs();
  r.station = station_;
  r.port = port;
  r.usbVendor = std::move(usb.vendor);
  r.usbProduct = std::move(usb.product);
  r.usbSerial = std::move(usb.serial);
  r.operation = op;
  r.endedMs = r.startedMs;
  r.outcome = Outcome::Interrupted;
  {
    std::lock_guard lock(mutex_);
    // With `ofRun` false the run id stays empty, which later keeps End from giving the row the
    // unit's model and serial.
    if (auto run = runs_.find(port); ofRun && run != runs_.end()) {
      r.run = run->second.id;
      r.model = run->second.model;
      r.serial = run->second.serial;
    }
  }
  // In the file from its start: a unit left mid-flash shows as interrupted,
  // not missing. The operation goes on should this fail; its end says why.
  std::string ignored;
  if (store_) store_->Begin(r, &ignored);
  std::lock_guard lock(mutex_);
  // Handles count up from 1, leaving 0 free to mean no operation.
  Handle h = next_++;
  open_.emplace(h, std::move(r));
  return h;
}

void Record::SetFile(Handle h, std::string name, std::optional<std::int64_t> size, std::string sha256) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(h);
  if (it == open_.end()) return;
  it->second.fileName = std::move(name);
  it->second.fileSize = size;
  it->second.fileSha256 = std::move(sha256);
}

void Record::SetTest(Handle h, TestFacts test) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(h);
  if (it == open_.end()) return;
  it->second.test = std::move(test);
}

void Record::SetFrames(Handle h, std::int64_t sent, std::int64_t acked) {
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

// Reads the runs, so the caller must hold the mutex. On port COM3 with serial A17 the line "OK"
// becomes "COM3 (A17): OK"; before the serial is known it is "COM3: OK".
std::string Record::DailyLine(std::string_view line, const std::string& port) const {
  if (port.empty()) return std::string(line);
  // With several units at once the day's file must say whose line it is.
  std::string tagged = port;
  if (auto u = runs_.find(port); u != runs_.end() && !u->second.serial.empty()) tagged += " (" + u->second.serial + ")";
  return tagged + ": " + std::string(line);
}

void Record::Log(std::string_view line, std::string_view port) {
  line = WithoutLineEnd(line);
  std::string logFile;
  {
    std::lock_guard lock(mutex_);
    for (auto& [h, r] : open_) {
      if (port.empty() || r.port == port) r.log.emplace_back(line);
    }
    logFile = DailyLine(line, std::string(port));
  }
  if (logFile_) logFile_->Append(logFile);
}

void Record::LogInto(std::string_view line, std::initializer_list<Handle> rows) {
  line = WithoutLineEnd(line);
  std::string port;
  std::string logFile;
  {
    std::lock_guard lock(mutex_);
    for (Handle h : rows) {
      if (auto it = open_.find(h); it != open_.end()) {
        it->second.log.emplace_back(line);
        // The first handle still open names the port for the daily line; with none open, the line
        // goes to the file untagged.
        if (port.empty()) port = it->second.port;
      }
    }
    logFile = DailyLine(line, port);
  }
  if (logFile_) logFile_->Append(logFile);
}

void Record::LogFor(std::string_view line, const std::string& port) {
  line = WithoutLineEnd(line);
  std::string logFile;
  {
    std::lock_guard lock(mutex_);
    logFile = DailyLine(line, port);
  }
  if (logFile_) logFile_->Append(logFile);
}

void Record::NoteUnit(const std::string& port, std::string model, std::string serial) {
  Run run;
  {
    std::lock_guard lock(mutex_);
    auto it = runs_.find(port);
    if (it == runs_.end()) return;
    it->second.model = std::move(model);
    it->second.serial = std::move(serial);
    // Copied under the lock so that the store gets a consistent run after it is released.
    run = it->second;
  }
  PutRun(run);
}

// An unknown or already ended handle returns true without writing. The row leaves the map before
// the store takes it, so a failure is reported by this call only and cannot be retried with the
// same handle.
bool Record::End(Handle h, Outcome outcome, std::string* error) {
  RowData r;
  {
    std::lock_guard lock(mutex_);
    auto it = open_.find(h);
    if (it == open_.end()) return true;
    r = std::move(it->second);
    open_.erase(it);
    // A row of the run that knows its unit by now names it (a serial row
    // keeps the number it sent); the earlier rows answer to it through the run.
    if (auto u = runs_.find(r.port); u != runs_.end() && u->second.id == r.run && !r.run.empty()) {
      if (r.operation != Operation::Serial && !u->second.serial.empty()) {
        r.model = u->second.model;
        r.serial = u->second.serial;
      }
      // The first failed operation marks the run, and a later success does not clear it. The mark
      // reaches the store with the run's next write, at the latest when it ends.
      if (outcome != Outcome::Success && u->second.outcome == Outcome::Success) u->second.outcome = outcome;
    }
  }
  r.endedMs = NowUtcMs();
  r.outcome = outcome;
  if (!store_) return true;
  return store_->Add(r, error);
}

// Removes the row that Begin already wrote to the store; lines already in the daily log stay
// there.
void Record::Abandon(Handle h) {
  std::string id;
  {
    std::lock_guard lock(mutex_);
    auto it = open_.find(h);
    if (it == open_.end()) return;
    id = it->second.id;
    open_.erase(it);
  }
  std::string ignored;
  if (store_) store_->Discard(id, &ignored);
}

bool Record::InProgress(Handle h) {
  std::lock_guard lock(mutex_);
  return open_.count(h) != 0;
}

}  // namespace zv::records
