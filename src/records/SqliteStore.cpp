#include "records/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/Utf8Path.h"

namespace zv::records {
namespace {

// Another tool process committing its row holds the lock for a millisecond
// or two; a long wait means something unusual (a backup, a person in the
// sqlite3 shell), so with SQLite's own wait of five seconds in each round we
// keep trying for a minute before calling it a fault.
constexpr int kBusyRounds = 12;

const char* const kCreateSchema = R"sql(
CREATE TABLE records (
  seq          INTEGER PRIMARY KEY AUTOINCREMENT,
  id           TEXT NOT NULL UNIQUE,
  started_ms   INTEGER NOT NULL,
  ended_ms     INTEGER NOT NULL,
  station      TEXT NOT NULL,
  port         TEXT NOT NULL,
  usb_vendor   TEXT NOT NULL,
  usb_product  TEXT NOT NULL,
  usb_serial   TEXT NOT NULL,
  operation    TEXT NOT NULL,
  file_name    TEXT NOT NULL,
  file_size    INTEGER,
  file_sha256  TEXT NOT NULL,
  frames_sent  INTEGER NOT NULL,
  frames_acked INTEGER NOT NULL,
  model        TEXT NOT NULL,
  serial       TEXT NOT NULL,
  outcome      TEXT NOT NULL,
  log          TEXT NOT NULL,
  pending      INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX records_serial ON records(serial);
CREATE INDEX records_ended ON records(ended_ms);
CREATE INDEX records_pending ON records(seq) WHERE pending = 1;
)sql";

const char* const kColumns =
    "id, started_ms, ended_ms, station, port, usb_vendor, usb_product, usb_serial, operation, file_name, "
    "file_size, file_sha256, frames_sent, frames_acked, model, serial, outcome, log";

// The pending column: 1 while the row is owed to the shared server; 0 once
// it has it, or when none is configured; 2 when the server refused the row
// for its content (kept here only, never sent again).
constexpr std::int64_t kDelivered = 0;
constexpr std::int64_t kPending = 1;
constexpr std::int64_t kRefused = 2;
// Begun, not ended: its row says "interrupted" until the end replaces it.
// Owed to no one while its process runs; a process that died with it
// leaves it owed, as it stands.
constexpr std::int64_t kInProgress = 3;

// Schema 2: the process that has a row in progress.
const char* const kSchemaTo2 = "ALTER TABLE records ADD COLUMN owner INTEGER NOT NULL DEFAULT 0";

bool IsBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// SQLite answers some lock conflicts at once, without its busy handler (a
// second process setting up the same new file, a read lock that would have
// to be upgraded, a log being recovered): a retry waits a little longer
// each round, about 1.5 s in all, so that the other side can finish.
void PauseBeforeRetry(int round) { std::this_thread::sleep_for(std::chrono::milliseconds(20 * (round + 1))); }

// A prepared statement that finalizes itself.
class Stmt {
 public:
  Stmt(sqlite3* db, const std::string& sql) {
    rc_ = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &s_, nullptr);
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  int prepareResult() const { return rc_; }
  void bind(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
  void bind(int i, std::string_view v) { sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
  void bind(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); }
  void bindNull(int i) { sqlite3_bind_null(s_, i); }
  int step() { return sqlite3_step(s_); }
  void reset() { sqlite3_reset(s_); }
  std::int64_t int64(int col) { return sqlite3_column_int64(s_, col); }
  bool isNull(int col) { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
  std::string text(int col) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(s_, col))) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  int rc_;
};

void SetError(std::string* error, const std::string& what, sqlite3* db) {
  if (error) *error = what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, std::string* error,
                                               std::chrono::milliseconds busyWait) {
  std::error_code ec;
  auto parent = PathFromUtf8(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    SetError(error, "cannot open " + path, db);
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<SqliteStore> store(new SqliteStore(db));
  sqlite3_busy_timeout(db, static_cast<int>(busyWait.count()));
  // WAL lets readers (a `zvtool records` query) run beside a writer, and
  // makes each commit one append; FULL syncs that append, so a power cut
  // loses at most the operation in progress, not the last few committed.
  for (int round = 0;; ++round) {
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (!IsBusy(rc) || round == kBusyRounds) break;
    PauseBeforeRetry(round);
  }
  if (rc != SQLITE_OK || sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK) {
    SetError(error, "cannot set up " + path, db);
    return nullptr;
  }
  std::string why;
  bool ok = store->WriteTransaction(
      [&]() -> int {
        Stmt v(db, "PRAGMA user_version");
        if (v.step() != SQLITE_ROW) return sqlite3_errcode(db);
        std::int64_t version = v.int64(0);
        if (version == kSchemaVersion) return SQLITE_OK;
        if (version > kSchemaVersion) {
          why = path + " holds records of a newer tool (schema " + std::to_string(version) + ")";
          return SQLITE_ERROR;
        }
        int r = SQLITE_OK;
        if (version == 0) r = sqlite3_exec(db, kCreateSchema, nullptr, nullptr, nullptr);
        if (r == SQLITE_OK) r = sqlite3_exec(db, kSchemaTo2, nullptr, nullptr, nullptr);
        if (r != SQLITE_OK) return r;
        return sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), nullptr, nullptr,
                            nullptr);
      },
      error);
  if (!ok) {
    if (error && !why.empty()) *error = why;
    return nullptr;
  }
  return store;
}

SqliteStore::~SqliteStore() { sqlite3_close(db_); }

template <class Body>
bool SqliteStore::WriteTransaction(Body&& body, std::string* error) {
  int rc = SQLITE_OK;
  std::string failure;
  for (int round = 0; round <= kBusyRounds; ++round) {
    // IMMEDIATE takes the write lock up front, where the busy handler can
    // wait for it; a deferred transaction that upgrades later can fail at
    // once with SQLITE_BUSY to avoid a deadlock.
    rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      rc = body();
      if (rc == SQLITE_OK || rc == SQLITE_DONE) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) return true;
    }
    // SQLite's words for it, before the rollback replaces them with its own
    // ("not an error").
    failure = sqlite3_errmsg(db_);
    if (failure.empty() || failure == "not an error") failure = sqlite3_errstr(rc);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (!IsBusy(rc)) break;
    if (round < kBusyRounds) PauseBeforeRetry(round);
  }
  if (error) *error = "cannot write the records: " + failure;
  return false;
}

bool SqliteStore::Add(const Record& row, bool pending, std::string* error) {
  return Put(row, pending ? kPending : kDelivered, 0, error);
}

bool SqliteStore::Begin(const Record& row, long owner, std::string* error) {
  return Put(row, kInProgress, owner, error);
}

bool SqliteStore::Discard(const std::string& id, std::string* error) {
  return WriteTransaction(
      [&]() -> int {
        Stmt s(db_, "DELETE FROM records WHERE id = ?1 AND pending = " + std::to_string(kInProgress));
        if (s.prepareResult() != SQLITE_OK) return s.prepareResult();
        s.bind(1, id);
        return s.step();
      },
      error);
}

bool SqliteStore::AdoptAbandoned(const std::function<bool(long)>& runs, bool owed, std::string* error) {
  std::vector<std::int64_t> dead;
  {
    Stmt s(db_, "SELECT seq, owner FROM records WHERE pending = " + std::to_string(kInProgress));
    if (s.prepareResult() != SQLITE_OK) {
      SetError(error, "cannot read the records", db_);
      return false;
    }
    while (s.step() == SQLITE_ROW)
      if (!runs(static_cast<long>(s.int64(1)))) dead.push_back(s.int64(0));
  }
  return dead.empty() || SetPending(dead, owed ? kPending : kDelivered, error);
}

// The row as it stands: its start (in progress) or its end, which replaces
// the row its start wrote.
bool SqliteStore::Put(const Record& row, std::int64_t pending, long owner, std::string* error) {
  return WriteTransaction(
      [&]() -> int {
        Stmt s(db_, std::string("INSERT INTO records (") + kColumns +
                        ", pending, owner) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
                        " ON CONFLICT(id) DO UPDATE SET ended_ms = excluded.ended_ms, file_name = excluded.file_name,"
                        " file_size = excluded.file_size, file_sha256 = excluded.file_sha256,"
                        " frames_sent = excluded.frames_sent, frames_acked = excluded.frames_acked,"
                        " model = excluded.model, serial = excluded.serial, outcome = excluded.outcome,"
                        " log = excluded.log, pending = excluded.pending, owner = excluded.owner");
        if (s.prepareResult() != SQLITE_OK) return s.prepareResult();
        int c = 1;
        s.bind(c++, row.id);
        s.bind(c++, row.startedMs);
        s.bind(c++, row.endedMs);
        s.bind(c++, row.station);
        s.bind(c++, row.port);
        s.bind(c++, row.usbVendor);
        s.bind(c++, row.usbProduct);
        s.bind(c++, row.usbSerial);
        s.bind(c++, Name(row.operation));
        s.bind(c++, row.fileName);
        if (row.fileSize) {
          s.bind(c++, *row.fileSize);
        } else {
          s.bindNull(c++);
        }
        s.bind(c++, row.fileSha256);
        s.bind(c++, row.framesSent);
        s.bind(c++, row.framesAcked);
        s.bind(c++, row.model);
        s.bind(c++, row.serial);
        s.bind(c++, Name(row.outcome));
        s.bind(c++, JoinLog(row.log));
        s.bind(c++, pending);
        s.bind(c++, static_cast<std::int64_t>(owner));
        return s.step();
      },
      error);
}

std::vector<Record> SqliteStore::Query(const Filter& f, std::string* error) {
  // The newest `limit` rows, returned oldest first.
  Stmt s(db_, std::string("SELECT * FROM (SELECT seq, ") + kColumns +
                  " FROM records WHERE (?1 = '' OR (CASE WHEN ?6 THEN instr(serial, ?1) > 0 ELSE serial = ?1 END)) AND "
                  "(?2 IS NULL OR ended_ms >= ?2)"
                  " AND (?3 = '' OR port = ?3) AND (?4 = 0 OR outcome <> 'success')"
                  " ORDER BY ended_ms DESC, seq DESC LIMIT ?5) ORDER BY 4, 1");  // ended_ms, seq
  std::vector<Record> rows;
  if (s.prepareResult() != SQLITE_OK) {
    SetError(error, "cannot read the records", db_);
    return rows;
  }
  s.bind(1, f.serial);
  if (f.sinceMs) {
    s.bind(2, *f.sinceMs);
  } else {
    s.bindNull(2);
  }
  s.bind(3, f.port);
  s.bind(4, std::int64_t(f.failedOnly ? 1 : 0));
  s.bind(5, f.limit ? std::int64_t(f.limit) : std::int64_t(-1));
  s.bind(6, std::int64_t(f.serialContains ? 1 : 0));
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) rows.push_back(RecordFromColumns(s, 1));
  if (rc != SQLITE_DONE) SetError(error, "cannot read the records", db_);
  return rows;
}

std::vector<SqliteStore::PendingRow> SqliteStore::Pending(std::size_t limit, std::string* error) {
  Stmt s(db_, std::string("SELECT seq, ") + kColumns + " FROM records WHERE pending = 1 ORDER BY seq LIMIT ?1");
  std::vector<PendingRow> rows;
  if (s.prepareResult() != SQLITE_OK) {
    SetError(error, "cannot read the records", db_);
    return rows;
  }
  s.bind(1, std::int64_t(limit));
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) rows.push_back({s.int64(0), RecordFromColumns(s, 1)});
  if (rc != SQLITE_DONE) SetError(error, "cannot read the records", db_);
  return rows;
}

bool SqliteStore::MarkDelivered(const std::vector<std::int64_t>& seqs, std::string* error) {
  return SetPending(seqs, kDelivered, error);
}

bool SqliteStore::MarkRefused(std::int64_t seq, std::string* error) { return SetPending({seq}, kRefused, error); }

bool SqliteStore::SetPending(const std::vector<std::int64_t>& seqs, std::int64_t value, std::string* error) {
  return WriteTransaction(
      [&]() -> int {
        Stmt s(db_, "UPDATE records SET pending = ?2 WHERE seq = ?1");
        if (s.prepareResult() != SQLITE_OK) return s.prepareResult();
        s.bind(2, value);
        for (std::int64_t seq : seqs) {
          s.bind(1, seq);
          int rc = s.step();
          if (rc != SQLITE_DONE) return rc;
          s.reset();
        }
        return SQLITE_OK;
      },
      error);
}

std::int64_t SqliteStore::PendingCount() {
  Stmt s(db_, "SELECT count(*) FROM records WHERE pending = 1");
  return s.step() == SQLITE_ROW ? s.int64(0) : -1;
}

}  // namespace zv::records
