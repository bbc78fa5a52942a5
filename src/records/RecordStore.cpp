#include "records/RecordStore.h"

#include <optional>

#include "platform/Host.h"
#include "platform/Utf8.h"
#include "records/PgStore.h"
#include "records/SqliteStore.h"

namespace zv::records {
namespace {

// Every store takes the text as UTF-8; a server in particular refuses, or
// misreads, anything else.
RowData WithValidText(RowData r) {
  for (std::string* t : {&r.id, &r.station, &r.port, &r.usbVendor, &r.usbProduct, &r.usbSerial, &r.fileName,
                         &r.fileSha256, &r.model, &r.serial, &r.run})
    *t = ValidUtf8(*t);
  for (std::string& line : r.log) line = ValidUtf8(line);
  if (r.test) {
    for (std::string* t : {&r.test->plan, &r.test->failingStep}) *t = ValidUtf8(*t);
    for (MeasurementRow& m : r.test->measurements) m.step = ValidUtf8(m.step);
  }
  return r;
}

}  // namespace

bool CheckServerSetting(const std::string& setting, std::string* why, bool* password) {
  if (password) *password = false;
  return setting.empty() || PgStore::CheckSetting(setting, why, password);
}

bool RecordStore::Built() { return true; }

std::unique_ptr<RecordStore> RecordStore::Open(Options options, std::string* error) {
  auto local = SqliteStore::Open(options.databasePath, error);
  if (!local) return nullptr;
  // No unit without its record: a file that cannot take a row is found
  // now, before any port is touched, not after the unit was flashed.
  if (!local->Probe(options.lockWait, options.onLockWait, error)) return nullptr;
  // Operations a killed tool left begun are in the record as interrupted,
  // and go to the line's server as such.
  std::string ignored;
  local->AdoptAbandoned(&ProcessRuns, !options.serverUrl.empty(), &ignored);
  std::unique_ptr<SqliteStore> delivery;
  if (!options.serverUrl.empty()) {
    delivery = SqliteStore::Open(options.databasePath, error);
    if (!delivery) return nullptr;
  }
  const bool backlog = delivery && local->PendingCount() > 0;
  return std::unique_ptr<RecordStore>(
      new RecordStore(std::move(options), std::move(local), std::move(delivery), backlog));
}

RecordStore::RecordStore(Options options, std::unique_ptr<SqliteStore> local, std::unique_ptr<SqliteStore> delivery,
                         bool backlog)
    : options_(std::move(options)), local_(std::move(local)), delivery_(std::move(delivery)), backlog_(backlog) {
  recordId_ = local_->RecordId();
  // Rows left pending by an earlier run are sent on from the start.
  if (delivery_) {
    work_ = true;
    thread_ = std::thread([this] { DeliveryLoop(); });
  }
}

RecordStore::~RecordStore() {
  {
    std::unique_lock lock(mutex_);
    // A connection under way is given the grace too: rows added just now
    // are on their way to a server that answers.
    if (delivery_)
      idleChanged_.wait_for(lock, options_.closeGrace, [this] { return (idle_ && !work_) || unreachable_; });
    stop_ = true;
  }
  leaving_ = true;
  viewStop_ = true;
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool RecordStore::Add(const RowData& row, std::string* error) {
  const RowData clean = WithValidText(row);  // outside the lock: readers wait on it
  {
    std::lock_guard lock(localMutex_);
    if (!local_->Add(clean, delivery_ != nullptr, error)) return false;
  }
  if (delivery_) {
    {
      std::lock_guard lock(mutex_);
      work_ = true;
      idle_ = false;
    }
    wake_.notify_all();
  }
  return true;
}

void RecordStore::Wake() {
  if (!delivery_) return;
  {
    std::lock_guard lock(mutex_);
    work_ = true;
    idle_ = false;
  }
  wake_.notify_all();
}

bool RecordStore::PutRun(const Run& run, std::string* error) {
  Run clean = run;
  for (std::string* t : {&clean.id, &clean.station, &clean.port, &clean.usbVendor, &clean.usbProduct, &clean.usbSerial,
                         &clean.operatorName, &clean.model, &clean.serial})
    *t = ValidUtf8(*t);
  {
    std::lock_guard lock(localMutex_);
    if (!local_->PutRun(clean, delivery_ != nullptr, clean.endedMs ? 0 : ProcessId(), error)) return false;
  }
  Wake();
  return true;
}

std::vector<Run> RecordStore::Runs(const std::vector<std::string>& ids, std::string* error) {
  std::lock_guard lock(localMutex_);
  return local_->Runs(ids, error);
}

PgStore* RecordStore::Line(std::string* error) {
  if (options_.serverUrl.empty()) return nullptr;
  if (line_ && line_->Broken()) line_.reset();
  if (!line_) {
    line_ = PgStore::Connect(options_.serverUrl, options_.connectTimeoutSeconds, error, nullptr, &leaving_);
    if (line_ && !line_->EnsureSchema(error)) line_.reset();
  }
  return line_.get();
}

PgStore* RecordStore::ViewLine(std::string* error) {
  if (options_.serverUrl.empty()) return nullptr;
  if (viewLine_ && viewLine_->Broken()) viewLine_.reset();
  if (!viewLine_) {
    viewLine_ = PgStore::Connect(options_.serverUrl, options_.connectTimeoutSeconds, error, nullptr, &viewStop_);
    if (viewLine_ &&
        (!viewLine_->Bound(options_.statementTimeout, &viewStop_, error) || !viewLine_->EnsureSchema(error)))
      viewLine_.reset();
  }
  return viewLine_.get();
}

SerialLookUp RecordStore::LookUpSerial(const std::string& serial, const std::string& exceptRun) {
  SerialLookUp result;
  {
    std::lock_guard lock(localMutex_);
    result.holder = local_->FindSerial(serial, exceptRun, &result.error);
  }
  if (options_.serverUrl.empty()) return result;
  std::lock_guard lock(lineMutex_);
  std::string error;
  PgStore* line = Line(&error);
  std::optional<SerialHolder> there;
  bool asked = false;
  if (line) {
    there = line->FindSerial(serial, exceptRun, recordId_, &asked, &error);
    if (!asked) line_.reset();
  }
  result.lineAsked = asked;
  result.lineUnreachable = !asked;
  if (!asked) result.error = error;
  // The line's word wins where it has one: it knows every station's rows.
  if (there && (!result.holder || (result.holder->maybe && !there->maybe))) result.holder = there;
  return result;
}

SeriesDraw RecordStore::DrawUnit(const std::string& prefix, int fromUnit, const std::string& station,
                                 const std::string& operatorName) {
  SeriesDraw d;
  auto taken = [&](std::optional<int> unit, const std::string& error) {
    if (unit) {
      d.status = SeriesDraw::Status::Ok;
      d.unit = *unit;
    } else {
      d.status = error.empty() ? SeriesDraw::Status::UsedUp : SeriesDraw::Status::Fault;
      d.error = error;
    }
    return d;
  };
  std::string error;
  if (options_.serverUrl.empty()) {
    std::lock_guard lock(localMutex_);
    return taken(local_->TakeUnit(prefix, fromUnit, &error), error);
  }
  d.fromBlock = true;
  {
    std::lock_guard lock(localMutex_);
    std::optional<int> unit = local_->TakeFromBlock(prefix, fromUnit, &error);
    if (unit || !error.empty()) return taken(unit, error);
  }
  // The block is used up (or none is held yet): the line's server hands
  // out the next one, in one transaction of its own.
  std::lock_guard lineLock(lineMutex_);
  PgStore* line = Line(&error);
  std::optional<PgStore::Block> block;
  bool reached = false;
  if (line) {
    block = line->DrawBlock(prefix, fromUnit, options_.serialBlock, recordId_, station, operatorName, &reached, &error);
    if (!reached) line_.reset();
  }
  if (!reached) {
    d.status = SeriesDraw::Status::BlockUsedUp;
    d.error = error;
    return d;
  }
  if (!block) return taken(std::nullopt, error);
  d.newBlock = true;
  d.blockFirst = block->first;
  d.blockLast = block->last;
  std::lock_guard lock(localMutex_);
  if (!local_->AddBlock(prefix, block->first, block->last, &error)) return taken(std::nullopt, error);
  return taken(local_->TakeFromBlock(prefix, fromUnit, &error), error);
}

bool RecordStore::Begin(const RowData& row, std::string* error) {
  const RowData clean = WithValidText(row);
  std::lock_guard lock(localMutex_);
  return local_->Begin(clean, ProcessId(), error);
}

bool RecordStore::Discard(const std::string& id, std::string* error) {
  std::lock_guard lock(localMutex_);
  return local_->Discard(id, error);
}

std::vector<RowData> RecordStore::Query(const Filter& filter, std::string* error) {
  std::lock_guard lock(localMutex_);
  return local_->Query(filter, error);
}

void RecordStore::ArmViewStop(const std::atomic<bool>* cancel) {
  // The flag first, then the cancel: a view that raises its cancel and then
  // CutViewReadsShort() is seen by one or the other, whatever the order.
  viewStop_ = leaving_.load();
  if (cancel && *cancel) viewStop_ = true;
}

std::vector<RowData> RecordStore::Read(const Filter& filter, bool askLine, bool* fromLine, std::string* lineError,
                                       std::string* error, const std::atomic<bool>* cancel) {
  if (fromLine) *fromLine = false;
  if (askLine && !options_.serverUrl.empty()) {
    std::lock_guard lock(viewMutex_);
    ArmViewStop(cancel);
    std::string why;
    PgStore* line = viewStop_ ? nullptr : ViewLine(&why);
    if (line) {
      std::vector<RowData> rows = line->Query(filter, &why);
      if (why.empty()) {
        if (fromLine) *fromLine = true;
        return rows;
      }
      viewLine_.reset();
    }
    if (lineError) *lineError = why;
  }
  return Query(filter, error);
}

std::vector<Run> RecordStore::ReadRuns(const std::vector<std::string>& ids, bool fromLine, std::string* error,
                                       const std::atomic<bool>* cancel) {
  if (fromLine && !options_.serverUrl.empty()) {
    std::lock_guard lock(viewMutex_);
    ArmViewStop(cancel);
    PgStore* line = viewStop_ ? nullptr : ViewLine(error);
    if (!line) {
      if (error && error->empty()) *error = "cancelled";
      return {};
    }
    std::vector<Run> runs = line->Runs(ids, error);
    if (error && !error->empty()) viewLine_.reset();
    return runs;
  }
  return Runs(ids, error);
}

std::int64_t RecordStore::PendingCount() {
  std::lock_guard lock(localMutex_);
  return local_->PendingCount();
}

bool RecordStore::WaitDelivered(std::chrono::milliseconds timeout) {
  if (!delivery_) return true;
  std::unique_lock lock(mutex_);
  return idleChanged_.wait_for(lock, timeout, [this] { return idle_ && !work_; });
}

bool RecordStore::WaitSettled(std::chrono::milliseconds timeout) {
  if (!delivery_) return true;
  std::unique_lock lock(mutex_);
  return idleChanged_.wait_for(lock, timeout, [this] { return (idle_ && !work_) || unreachable_; });
}

namespace {

// One try of a batch: its runs, then its rows (none without a server).
struct Sent {
  bool inserted = false;
  std::optional<std::size_t> refused;  // the row the server refused
  std::string error;
};

Sent Send(PgStore* server, SqliteStore& delivery, const std::vector<SqliteStore::PendingRun>& runs,
          const std::vector<RowData>& rows) {
  Sent sent;
  // The runs as they stand first (a later revision replaces an earlier
  // one on the server, never the other way round), then the rows.
  std::vector<Run> runRows;
  std::vector<std::int64_t> revisions;
  for (const auto& p : runs) {
    runRows.push_back(p.run);
    revisions.push_back(p.revision);
  }
  const bool runsSent = server && (runRows.empty() || server->PutRuns(runRows, revisions, &sent.error));
  if (runsSent) {
    for (const auto& p : runs)
      if (!delivery.MarkRunDelivered(p.seq, p.revision, &sent.error)) break;
  }
  sent.inserted = runsSent && (rows.empty() || server->Insert(rows, &sent.error, &sent.refused));
  return sent;
}

}  // namespace

std::unique_ptr<PgStore> RecordStore::ConnectServer(ServerEvent* down, std::string* error) {
  PgStore::ConnectFailure why{};
  auto server = PgStore::Connect(options_.serverUrl, options_.connectTimeoutSeconds, error, &why, &leaving_);
  if (!server && why == PgStore::ConnectFailure::LoginRefused) *down = ServerEvent::LoginRefused;
  if (!server && why == PgStore::ConnectFailure::CertificateRefused) *down = ServerEvent::CertificateRefused;
  if (server && !server->Bound(options_.statementTimeout, &leaving_, error)) server.reset();
  if (server && !server->EnsureSchema(error)) server.reset();
  return server;
}

void RecordStore::DeliveryLoop() {
  std::unique_ptr<PgStore> server;
  // Why the server takes no rows, as last told; nothing told while it takes them.
  bool told = false;
  // Rows kept on the station before this run or while the server took none:
  // their arrival is said once.
  bool owed = backlog_;
  ServerEvent toldWhy = ServerEvent::Unreachable;
  std::int64_t lastRefused = -1;  // told once, also when marking it must be tried again
  auto event = [&](ServerEvent e, const std::string& detail) {
    if (options_.onServerEvent) options_.onServerEvent(e, detail);
  };
  // Sleeps for the retry interval unless told to stop; false when stopping.
  auto pause = [&] {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, options_.retryInterval, [this] { return stop_; });
  };

  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      work_ = false;
    }
    std::string error;
    auto batch = delivery_->Pending(options_.batchSize, &error);
    auto runs =
        error.empty() ? delivery_->PendingRuns(options_.batchSize, &error) : std::vector<SqliteStore::PendingRun>{};
    if (!error.empty()) {
      if (!pause()) return;
      continue;
    }
    if (batch.empty() && runs.empty()) {
      if (told || owed) {
        told = owed = false;
        event(ServerEvent::BacklogDelivered, {});
      }
      std::unique_lock lock(mutex_);
      if (work_) continue;
      idle_ = true;
      idleChanged_.notify_all();
      wake_.wait(lock, [this] { return stop_ || work_; });
      continue;
    }

    if (server && server->Broken()) server.reset();
    ServerEvent down = ServerEvent::Unreachable;
    if (!server) server = ConnectServer(&down, &error);
    std::vector<RowData> rows;
    std::vector<std::int64_t> seqs;
    for (auto& p : batch) {
      seqs.push_back(p.seq);
      rows.push_back(std::move(p.row));
    }
    Sent sent = Send(server.get(), *delivery_, runs, rows);
    if (!sent.error.empty()) error = std::move(sent.error);
    // A try the closing cut short tells no one: the rows simply stay.
    if (!sent.inserted && leaving_) return;
    {
      std::lock_guard lock(mutex_);
      unreachable_ = !sent.inserted && !sent.refused;
      if (unreachable_) idleChanged_.notify_all();
    }
    if (sent.inserted) {
      // A crash before this mark sends the batch again: harmless, the
      // server skips ids it has.
      if (seqs.empty() || delivery_->MarkDelivered(seqs, &error)) continue;
    } else if (sent.refused) {
      // Sending it again would be refused again, and hold up every row
      // after it. Nothing of the batch was kept: the rows before it go
      // again, first, in the next one.
      const std::int64_t seq = seqs[*sent.refused];
      if (seq != lastRefused) {
        lastRefused = seq;
        event(ServerEvent::RowRefused, "record " + rows[*sent.refused].id + ": " + error);
      }
      if (delivery_->MarkRefused(seq, &error)) continue;
    } else {
      server.reset();
      if (!told || toldWhy != down) {
        told = true;
        toldWhy = down;
        event(down, error);
      }
    }
    if (!pause()) return;
  }
}

}  // namespace zv::records
