#include "records/Recorder.h"

#include <optional>

#include "platform/Host.h"
#include "platform/Utf8.h"
#include "records/PgStore.h"
#include "records/SqliteStore.h"

namespace zv::records {
namespace {

// Every store takes the text as UTF-8; a server in particular refuses, or
// misreads, anything else.
Record WithValidText(Record r) {
  for (std::string* t : {&r.id, &r.station, &r.port, &r.usbVendor, &r.usbProduct, &r.usbSerial, &r.fileName,
                         &r.fileSha256, &r.model, &r.serial})
    *t = ValidUtf8(*t);
  for (std::string& line : r.log) line = ValidUtf8(line);
  return r;
}

}  // namespace

bool Recorder::Built() { return true; }

std::unique_ptr<Recorder> Recorder::Open(Options options, std::string* error) {
  auto local = SqliteStore::Open(options.databasePath, error);
  if (!local) return nullptr;
  // Operations a killed tool left begun are in the record as interrupted,
  // and go to the line's server as such.
  std::string ignored;
  local->AdoptAbandoned(&ProcessRuns, !options.serverUrl.empty(), &ignored);
  std::unique_ptr<SqliteStore> delivery;
  if (!options.serverUrl.empty()) {
    delivery = SqliteStore::Open(options.databasePath, error);
    if (!delivery) return nullptr;
  }
  return std::unique_ptr<Recorder>(new Recorder(std::move(options), std::move(local), std::move(delivery)));
}

Recorder::Recorder(Options options, std::unique_ptr<SqliteStore> local, std::unique_ptr<SqliteStore> delivery)
    : options_(std::move(options)), local_(std::move(local)), delivery_(std::move(delivery)) {
  // Rows left pending by an earlier run are sent on from the start.
  if (delivery_) {
    work_ = true;
    thread_ = std::thread([this] { DeliveryLoop(); });
  }
}

Recorder::~Recorder() {
  {
    std::unique_lock lock(mutex_);
    // A connection under way is given the grace too: rows added just now
    // are on their way to a server that answers.
    if (delivery_)
      idleChanged_.wait_for(lock, options_.closeGrace, [this] { return (idle_ && !work_) || unreachable_; });
    stop_ = true;
  }
  leaving_ = true;
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool Recorder::Add(const Record& row, std::string* error) {
  const Record clean = WithValidText(row);  // outside the lock: readers wait on it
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

bool Recorder::Begin(const Record& row, std::string* error) {
  const Record clean = WithValidText(row);
  std::lock_guard lock(localMutex_);
  return local_->Begin(clean, ProcessId(), error);
}

bool Recorder::Discard(const std::string& id, std::string* error) {
  std::lock_guard lock(localMutex_);
  return local_->Discard(id, error);
}

std::vector<Record> Recorder::Query(const Filter& filter, std::string* error) {
  std::lock_guard lock(localMutex_);
  return local_->Query(filter, error);
}

std::int64_t Recorder::PendingCount() {
  std::lock_guard lock(localMutex_);
  return local_->PendingCount();
}

bool Recorder::WaitDelivered(std::chrono::milliseconds timeout) {
  if (!delivery_) return true;
  std::unique_lock lock(mutex_);
  return idleChanged_.wait_for(lock, timeout, [this] { return idle_ && !work_; });
}

void Recorder::DeliveryLoop() {
  std::unique_ptr<PgStore> server;
  // Why the server takes no rows, as last told; nothing told while it takes them.
  bool told = false;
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
    if (!error.empty()) {
      if (!pause()) return;
      continue;
    }
    if (batch.empty()) {
      if (told) {
        told = false;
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
    if (!server) {
      PgStore::ConnectFailure why{};
      server = PgStore::Connect(options_.serverUrl, options_.connectTimeoutSeconds, &error, &why, &leaving_);
      if (!server && why == PgStore::ConnectFailure::LoginRefused) down = ServerEvent::LoginRefused;
      if (server && !server->EnsureSchema(&error)) server.reset();
    }
    std::vector<Record> rows;
    std::vector<std::int64_t> seqs;
    for (auto& p : batch) {
      seqs.push_back(p.seq);
      rows.push_back(std::move(p.row));
    }
    std::optional<std::size_t> refused;
    const bool inserted = server && server->Insert(rows, &error, &refused);
    {
      std::lock_guard lock(mutex_);
      unreachable_ = !inserted && !refused;
      if (unreachable_) idleChanged_.notify_all();
    }
    if (inserted) {
      // A crash before this mark sends the batch again: harmless, the
      // server skips ids it has.
      if (delivery_->MarkDelivered(seqs, &error)) continue;
    } else if (refused) {
      // Sending it again would be refused again, and hold up every row
      // after it. Nothing of the batch was kept: the rows before it go
      // again, first, in the next one.
      const std::int64_t seq = seqs[*refused];
      if (seq != lastRefused) {
        lastRefused = seq;
        event(ServerEvent::RowRefused, "record " + rows[*refused].id + ": " + error);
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
