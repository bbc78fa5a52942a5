#include "records/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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

constexpr const char* kCreateSchema = R"sql(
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
    "file_size, file_sha256, frames_sent, frames_acked, model, serial, outcome, log, run, serial_held";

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

// Schema 3: a unit's runs, the serial numbers a unit holds, the series.
// A row's `run` names its run; `serial_held` marks a serial row whose
// number is in the unit, or may be (sent and never confirmed). Rows of
// older tools keep what they hold; their successful serial writes hold
// their numbers.
constexpr const char* kSchemaTo3 = R"sql(
ALTER TABLE records ADD COLUMN run TEXT NOT NULL DEFAULT '';
ALTER TABLE records ADD COLUMN serial_held INTEGER NOT NULL DEFAULT 0;
UPDATE records SET serial_held = 1 WHERE operation = 'serial' AND outcome = 'success' AND serial <> '';
CREATE INDEX records_run ON records(run) WHERE run <> '';
CREATE TABLE runs (
  seq          INTEGER PRIMARY KEY AUTOINCREMENT,
  id           TEXT NOT NULL UNIQUE,
  started_ms   INTEGER NOT NULL,
  ended_ms     INTEGER,
  station      TEXT NOT NULL,
  port         TEXT NOT NULL,
  usb_vendor   TEXT NOT NULL,
  usb_product  TEXT NOT NULL,
  usb_serial   TEXT NOT NULL,
  operator     TEXT NOT NULL,
  model        TEXT NOT NULL,
  serial       TEXT NOT NULL,
  outcome      TEXT NOT NULL,
  revision     INTEGER NOT NULL DEFAULT 1,
  pending      INTEGER NOT NULL DEFAULT 0,
  owner        INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX runs_serial ON runs(serial) WHERE serial <> '';
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE series (prefix TEXT PRIMARY KEY, next_unit INTEGER NOT NULL);
CREATE TABLE series_blocks (
  prefix     TEXT NOT NULL,
  first_unit INTEGER NOT NULL,
  last_unit  INTEGER NOT NULL,
  next_unit  INTEGER NOT NULL,
  PRIMARY KEY (prefix, first_unit)
);
)sql";

// Schema 4: a test row's plan and verdict, and its measurements, kept
// beside the row under its id and delivered with it.
constexpr const char* kSchemaTo4 = R"sql(
CREATE TABLE tests (
  record_id    TEXT PRIMARY KEY,
  plan         TEXT NOT NULL,
  verdict      TEXT NOT NULL,
  failing_step TEXT NOT NULL
);
CREATE TABLE measurements (
  record_id TEXT NOT NULL,
  idx       INTEGER NOT NULL,
  step      TEXT NOT NULL,
  channel   TEXT NOT NULL,
  quantity  TEXT NOT NULL,
  value     REAL NOT NULL,
  unit      TEXT NOT NULL,
  low       REAL NOT NULL,
  high      REAL NOT NULL,
  verdict   TEXT NOT NULL,
  time_ms   INTEGER NOT NULL,
  PRIMARY KEY (record_id, idx)
);
)sql";

// Each step takes the file from the version before it to its own: a new
// table or column is one more step at the end of this list.
struct SchemaStep {
  int version;
  const char* sql;
};
constexpr SchemaStep kSchemaSteps[] = {
    {1, kCreateSchema},
    {2, "ALTER TABLE records ADD COLUMN owner INTEGER NOT NULL DEFAULT 0"},
    {3, kSchemaTo3},
    {4, kSchemaTo4},
};
static_assert(std::size(kSchemaSteps) == SqliteStore::kSchemaVersion);

// A row as the queries read it: its own columns, the run's number where
// the run wrote one, and the run's operator (RowFromColumns' order).
const char* const kJoinedColumns =
    "r.id, r.started_ms, r.ended_ms, r.station, r.port, r.usb_vendor, r.usb_product, r.usb_serial, r.operation, "
    "r.file_name, r.file_size, r.file_sha256, r.frames_sent, r.frames_acked, "
    "CASE WHEN u.serial <> '' THEN u.model ELSE r.model END, CASE WHEN u.serial <> '' THEN u.serial ELSE r.serial END, "
    "r.outcome, r.log, r.run, r.serial_held, coalesce(u.operator, '')";
const char* const kJoin = " FROM records r LEFT JOIN runs u ON r.run <> '' AND u.id = r.run";

const char* const kRunColumns =
    "id, started_ms, ended_ms, station, port, usb_vendor, usb_product, usb_serial, operator, model, serial, outcome";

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
  void bindDouble(int i, double v) { sqlite3_bind_double(s_, i, v); }
  double real(int col) { return sqlite3_column_double(s_, col); }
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
  // A new file is made as any file is (the umask decides), not with
  // SQLite's own 0644: in the machine's folder every account of its group
  // writes the record, and SQLite gives its journal the file's own mode.
  // An empty file is an empty database.
  if (!std::filesystem::exists(PathFromUtf8(path), ec)) std::ofstream(PathFromUtf8(path), std::ios::app);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    SetError(error, "cannot open " + path, db);
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<SqliteStore> store(new SqliteStore(db));
  store->busyWait_ = busyWait;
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
  // A file at this tool's version needs no write to be opened: another
  // program holding its lock is then the probe's to wait for and to say.
  {
    Stmt v(db, "PRAGMA user_version");
    if (v.step() == SQLITE_ROW && v.int64(0) == kSchemaVersion) return store;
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
        // In one transaction: a file is at one version or the next, never between.
        for (const SchemaStep& step : kSchemaSteps) {
          if (step.version <= version) continue;
          if (int r = sqlite3_exec(db, step.sql, nullptr, nullptr, nullptr); r != SQLITE_OK) return r;
        }
        Stmt id(db, "INSERT OR IGNORE INTO meta (key, value) VALUES ('record_id', ?1)");
        id.bind(1, NewRecordId());
        if (int r = id.step(); r != SQLITE_DONE) return r;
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

bool SqliteStore::Add(const RowData& row, bool pending, std::string* error) {
  return Put(row, pending ? kPending : kDelivered, 0, error);
}

bool SqliteStore::Probe(std::chrono::milliseconds wait, const std::function<void()>& onWait, std::string* error) {
  // A write as a row makes it: the same lock, the same journal, the same
  // pages. Tried once without waiting, so that a wait can be said first.
  auto write = [&]() -> int {
    Stmt s(db_,
           "INSERT INTO meta (key, value) VALUES ('probe', ?1) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (s.prepareResult() != SQLITE_OK) return s.prepareResult();
    s.bind(1, std::to_string(NowUtcMs()));
    return s.step();
  };
  auto attempt = [&](std::string* why) {
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      rc = write();
      if (rc == SQLITE_DONE) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
      *why = sqlite3_errmsg(db_);
      if (why->empty() || *why == "not an error") *why = sqlite3_errstr(rc);
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return rc;
  };
  std::string why;
  sqlite3_busy_timeout(db_, 0);
  int rc = attempt(&why);
  if (IsBusy(rc)) {
    if (onWait) onWait();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    sqlite3_busy_timeout(
        db_, static_cast<int>(std::min<std::chrono::milliseconds>(wait, std::chrono::milliseconds(500)).count()));
    while (IsBusy(rc) && std::chrono::steady_clock::now() < deadline) {
      rc = attempt(&why);
      if (IsBusy(rc)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  sqlite3_busy_timeout(db_, static_cast<int>(busyWait_.count()));
  if (rc == SQLITE_OK) return true;
  if (error) {
    *error = IsBusy(rc) ? "cannot write the records: " + why + " (another program has held the file's lock for " +
                              std::to_string(wait.count()) + " ms)"
                        : "cannot write the records: " + why;
  }
  return false;
}

std::string SqliteStore::RecordId() {
  Stmt s(db_, "SELECT value FROM meta WHERE key = 'record_id'");
  return s.step() == SQLITE_ROW ? s.text(0) : std::string();
}

bool SqliteStore::Begin(const RowData& row, long owner, std::string* error) {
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
  if (!dead.empty() && !SetPending(dead, owed ? kPending : kDelivered, error)) return false;
  // Runs a dead process left open end as interrupted, where their last row ended.
  std::vector<std::int64_t> open;
  {
    Stmt s(db_, "SELECT seq, owner FROM runs WHERE ended_ms IS NULL");
    if (s.prepareResult() != SQLITE_OK) {
      SetError(error, "cannot read the records", db_);
      return false;
    }
    while (s.step() == SQLITE_ROW)
      if (!runs(static_cast<long>(s.int64(1)))) open.push_back(s.int64(0));
  }
  if (open.empty()) return true;
  return WriteTransaction(
      [&]() -> int {
        Stmt u(db_,
               "UPDATE runs SET ended_ms = max(started_ms, coalesce((SELECT max(ended_ms) FROM records WHERE run = "
               "runs.id), 0)), outcome = 'interrupted', revision = revision + 1, pending = ?2 WHERE seq = ?1");
        if (u.prepareResult() != SQLITE_OK) return u.prepareResult();
        u.bind(2, std::int64_t(owed ? 1 : 0));
        for (std::int64_t seq : open) {
          u.bind(1, seq);
          if (int rc = u.step(); rc != SQLITE_DONE) return rc;
          u.reset();
        }
        return SQLITE_OK;
      },
      error);
}

// The row as it stands: its start (in progress) or its end, which replaces
// the row its start wrote.
bool SqliteStore::Put(const RowData& row, std::int64_t pending, long owner, std::string* error) {
  return WriteTransaction(
      [&]() -> int {
        Stmt s(db_, std::string("INSERT INTO records (") + kColumns +
                        ", pending, owner) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
                        " ON CONFLICT(id) DO UPDATE SET ended_ms = excluded.ended_ms, file_name = excluded.file_name,"
                        " file_size = excluded.file_size, file_sha256 = excluded.file_sha256,"
                        " frames_sent = excluded.frames_sent, frames_acked = excluded.frames_acked,"
                        " model = excluded.model, serial = excluded.serial, outcome = excluded.outcome,"
                        " log = excluded.log, run = excluded.run, serial_held = excluded.serial_held,"
                        " pending = excluded.pending, owner = excluded.owner");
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
        s.bind(c++, row.run);
        s.bind(c++, std::int64_t(row.serialHeld ? 1 : 0));
        s.bind(c++, pending);
        s.bind(c++, static_cast<std::int64_t>(owner));
        if (int rc = s.step(); rc != SQLITE_DONE || !row.test) return rc;
        return PutTest(row.id, *row.test);
      },
      error);
}

// A test row's plan, verdict and measurements, in the row's transaction.
int SqliteStore::PutTest(const std::string& id, const TestFacts& t) {
  Stmt test(db_, "INSERT OR REPLACE INTO tests (record_id, plan, verdict, failing_step) VALUES (?1, ?2, ?3, ?4)");
  if (test.prepareResult() != SQLITE_OK) return test.prepareResult();
  test.bind(1, id);
  test.bind(2, t.plan);
  test.bind(3, t.verdict);
  test.bind(4, t.failingStep);
  if (int rc = test.step(); rc != SQLITE_DONE) return rc;
  Stmt clear(db_, "DELETE FROM measurements WHERE record_id = ?1");
  if (clear.prepareResult() != SQLITE_OK) return clear.prepareResult();
  clear.bind(1, id);
  if (int rc = clear.step(); rc != SQLITE_DONE) return rc;
  Stmt m(db_,
         "INSERT INTO measurements (record_id, idx, step, channel, quantity, value, unit, low, high, verdict, time_ms)"
         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  if (m.prepareResult() != SQLITE_OK) return m.prepareResult();
  for (std::size_t i = 0; i < t.measurements.size(); ++i) {
    const MeasurementRow& r = t.measurements[i];
    m.bind(1, id);
    m.bind(2, static_cast<std::int64_t>(i));
    m.bind(3, r.step);
    m.bind(4, r.channel);
    m.bind(5, r.quantity);
    m.bindDouble(6, r.value);
    m.bind(7, r.unit);
    m.bindDouble(8, r.low);
    m.bindDouble(9, r.high);
    m.bind(10, std::string(r.pass ? "pass" : "fail"));
    m.bind(11, r.timeMs);
    if (int rc = m.step(); rc != SQLITE_DONE) return rc;
    m.reset();
  }
  return SQLITE_DONE;
}

void SqliteStore::LoadTests(std::vector<RowData*> rows) {
  Stmt test(db_, "SELECT plan, verdict, failing_step FROM tests WHERE record_id = ?1");
  Stmt m(db_,
         "SELECT step, channel, quantity, value, unit, low, high, verdict, time_ms FROM measurements "
         "WHERE record_id = ?1 ORDER BY idx");
  if (test.prepareResult() != SQLITE_OK || m.prepareResult() != SQLITE_OK) return;
  for (RowData* r : rows) {
    if (r->operation != Operation::Test) continue;
    test.bind(1, r->id);
    if (test.step() == SQLITE_ROW) {
      TestFacts t{test.text(0), test.text(1), test.text(2), {}};
      m.bind(1, r->id);
      while (m.step() == SQLITE_ROW) {
        MeasurementRow row;
        row.step = m.text(0);
        row.channel = m.text(1);
        row.quantity = m.text(2);
        row.value = m.real(3);
        row.unit = m.text(4);
        row.low = m.real(5);
        row.high = m.real(6);
        row.pass = m.text(7) == "pass";
        row.timeMs = m.int64(8);
        t.measurements.push_back(std::move(row));
      }
      m.reset();
      r->test = std::move(t);
    }
    test.reset();
  }
}

std::vector<RowData> SqliteStore::Query(const Filter& f, std::string* error) {
  // The newest `limit` rows, returned oldest first.
  // A serial number finds its own rows and every row of a run that wrote
  // it; the part of one (the window's filter) the same way.
  Stmt s(db_,
         std::string("SELECT * FROM (SELECT r.seq, ") + kJoinedColumns + kJoin +
             " WHERE (?1 = '' OR (CASE WHEN ?6 THEN instr(r.serial, ?1) > 0 OR instr(coalesce(u.serial, ''), ?1) > 0"
             " ELSE r.serial = ?1 OR u.serial = ?1 END)) AND "
             "(?2 IS NULL OR r.ended_ms >= ?2)"
             " AND (?3 = '' OR r.port = ?3) AND (?4 = 0 OR r.outcome <> 'success')"
             " AND (?7 IS NULL OR r.started_ms >= ?7) AND (?8 IS NULL OR r.started_ms < ?8)"
             " AND (?9 = '' OR (CASE WHEN u.serial <> '' THEN u.model ELSE r.model END) = ?9)"
             " AND (?10 = '' OR r.station = ?10) AND (?11 = '' OR r.run = ?11)"
             " ORDER BY r.ended_ms DESC, r.seq DESC LIMIT ?5) ORDER BY 4, 1");  // ended_ms, seq
  std::vector<RowData> rows;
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
  for (auto [at, ms] : {std::pair{7, &f.fromMs}, std::pair{8, &f.toMs}}) {
    if (*ms) {
      s.bind(at, **ms);
    } else {
      s.bindNull(at);
    }
  }
  s.bind(9, f.model);
  s.bind(10, f.station);
  s.bind(11, f.run);
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) rows.push_back(RowFromColumns(s, 1));
  if (rc != SQLITE_DONE) SetError(error, "cannot read the records", db_);
  std::vector<RowData*> all;
  for (RowData& r : rows) all.push_back(&r);
  LoadTests(all);
  return rows;
}

std::vector<SqliteStore::PendingRow> SqliteStore::Pending(std::size_t limit, std::string* error) {
  Stmt s(db_,
         std::string("SELECT seq, ") + kColumns + ", ''" + " FROM records WHERE pending = 1 ORDER BY seq LIMIT ?1");
  std::vector<PendingRow> rows;
  if (s.prepareResult() != SQLITE_OK) {
    SetError(error, "cannot read the records", db_);
    return rows;
  }
  s.bind(1, std::int64_t(limit));
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) rows.push_back({s.int64(0), RowFromColumns(s, 1)});
  if (rc != SQLITE_DONE) SetError(error, "cannot read the records", db_);
  std::vector<RowData*> all;
  for (PendingRow& r : rows) all.push_back(&r.row);
  LoadTests(all);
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

namespace zv::records {
namespace {

template <class Columns>
Run RunFromColumns(Columns& s, int c = 0) {
  Run r;
  r.id = s.text(c++);
  r.startedMs = s.int64(c++);
  if (!s.isNull(c)) r.endedMs = s.int64(c);
  ++c;
  r.station = s.text(c++);
  r.port = s.text(c++);
  r.usbVendor = s.text(c++);
  r.usbProduct = s.text(c++);
  r.usbSerial = s.text(c++);
  r.operatorName = s.text(c++);
  r.model = s.text(c++);
  r.serial = s.text(c++);
  r.outcome = ParseOutcome(s.text(c++)).value_or(Outcome::Interrupted);
  return r;
}

}  // namespace

bool SqliteStore::PutRun(const Run& run, bool pending, long owner, std::string* error) {
  return WriteTransaction(
      [&]() -> int {
        Stmt s(db_, std::string("INSERT INTO runs (") + kRunColumns +
                        ", pending, owner) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
                        " ON CONFLICT(id) DO UPDATE SET ended_ms = excluded.ended_ms, operator = excluded.operator,"
                        " model = excluded.model, serial = excluded.serial, outcome = excluded.outcome,"
                        " revision = runs.revision + 1, pending = excluded.pending, owner = excluded.owner");
        if (s.prepareResult() != SQLITE_OK) return s.prepareResult();
        int c = 1;
        s.bind(c++, run.id);
        s.bind(c++, run.startedMs);
        if (run.endedMs) {
          s.bind(c++, *run.endedMs);
        } else {
          s.bindNull(c++);
        }
        s.bind(c++, run.station);
        s.bind(c++, run.port);
        s.bind(c++, run.usbVendor);
        s.bind(c++, run.usbProduct);
        s.bind(c++, run.usbSerial);
        s.bind(c++, run.operatorName);
        s.bind(c++, run.model);
        s.bind(c++, run.serial);
        s.bind(c++, Name(run.outcome));
        s.bind(c++, std::int64_t(pending ? 1 : 0));
        s.bind(c++, static_cast<std::int64_t>(owner));
        return s.step();
      },
      error);
}

std::vector<Run> SqliteStore::Runs(const std::vector<std::string>& ids, std::string* error) {
  std::vector<Run> runs;
  Stmt s(db_, std::string("SELECT ") + kRunColumns + " FROM runs WHERE id = ?1");
  if (s.prepareResult() != SQLITE_OK) {
    SetError(error, "cannot read the runs", db_);
    return runs;
  }
  for (const std::string& id : ids) {
    s.bind(1, id);
    if (s.step() == SQLITE_ROW) runs.push_back(RunFromColumns(s));
    s.reset();
  }
  return runs;
}

std::vector<SqliteStore::PendingRun> SqliteStore::PendingRuns(std::size_t limit, std::string* error) {
  std::vector<PendingRun> runs;
  Stmt s(db_,
         std::string("SELECT seq, revision, ") + kRunColumns + " FROM runs WHERE pending = 1 ORDER BY seq LIMIT ?1");
  if (s.prepareResult() != SQLITE_OK) {
    SetError(error, "cannot read the runs", db_);
    return runs;
  }
  s.bind(1, std::int64_t(limit));
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) runs.push_back({s.int64(0), s.int64(1), RunFromColumns(s, 2)});
  if (rc != SQLITE_DONE) SetError(error, "cannot read the runs", db_);
  return runs;
}

bool SqliteStore::MarkRunDelivered(std::int64_t seq, std::int64_t revision, std::string* error) {
  return WriteTransaction(
      [&]() -> int {
        Stmt s(db_, "UPDATE runs SET pending = 0 WHERE seq = ?1 AND revision = ?2");
        if (s.prepareResult() != SQLITE_OK) return s.prepareResult();
        s.bind(1, seq);
        s.bind(2, revision);
        return s.step();
      },
      error);
}

std::optional<SerialHolder> SqliteStore::FindSerial(const std::string& serial, const std::string& exceptRun,
                                                    std::string* error) {
  // A confirmed write before an unconfirmed one, the oldest first.
  Stmt s(db_,
         "SELECT r.station, r.port, r.ended_ms, r.outcome <> 'success', coalesce(u.operator, '') FROM records r "
         "LEFT JOIN runs u ON r.run <> '' AND u.id = r.run WHERE r.serial = ?1 AND r.serial_held = 1 AND "
         "(?2 = '' OR r.run <> ?2) ORDER BY r.outcome <> 'success', r.ended_ms LIMIT 1");
  if (s.prepareResult() != SQLITE_OK) {
    SetError(error, "cannot read the records", db_);
    return std::nullopt;
  }
  s.bind(1, serial);
  s.bind(2, exceptRun);
  int rc = s.step();
  if (rc == SQLITE_ROW) {
    SerialHolder h;
    h.serial = serial;
    h.station = s.text(0);
    h.port = s.text(1);
    h.whenMs = s.int64(2);
    h.maybe = s.int64(3) != 0;
    h.operatorName = s.text(4);
    return h;
  }
  if (rc != SQLITE_DONE) SetError(error, "cannot read the records", db_);
  return std::nullopt;
}

std::optional<int> SqliteStore::TakeUnit(const std::string& prefix, int fromUnit, std::string* error) {
  std::optional<int> unit;
  bool ok = WriteTransaction(
      [&]() -> int {
        unit.reset();
        Stmt q(db_, "SELECT next_unit FROM series WHERE prefix = ?1");
        if (q.prepareResult() != SQLITE_OK) return q.prepareResult();
        q.bind(1, prefix);
        int next = fromUnit;
        int rc = q.step();
        if (rc == SQLITE_ROW) {
          next = std::max(next, static_cast<int>(q.int64(0)));
        } else if (rc != SQLITE_DONE) {
          return rc;
        }
        if (next > 999) return SQLITE_OK;
        Stmt u(db_,
               "INSERT INTO series (prefix, next_unit) VALUES (?1, ?2) ON CONFLICT(prefix) DO UPDATE SET next_unit = "
               "excluded.next_unit");
        if (u.prepareResult() != SQLITE_OK) return u.prepareResult();
        u.bind(1, prefix);
        u.bind(2, std::int64_t(next + 1));
        rc = u.step();
        if (rc == SQLITE_DONE) unit = next;
        return rc;
      },
      error);
  return ok ? unit : std::nullopt;
}

std::optional<int> SqliteStore::TakeFromBlock(const std::string& prefix, int fromUnit, std::string* error) {
  std::optional<int> unit;
  bool ok = WriteTransaction(
      [&]() -> int {
        unit.reset();
        Stmt q(db_,
               "SELECT first_unit, max(next_unit, ?2) FROM series_blocks WHERE prefix = ?1 AND max(next_unit, ?2) <= "
               "last_unit ORDER BY first_unit LIMIT 1");
        if (q.prepareResult() != SQLITE_OK) return q.prepareResult();
        q.bind(1, prefix);
        q.bind(2, std::int64_t(fromUnit));
        int rc = q.step();
        if (rc == SQLITE_DONE) return SQLITE_OK;
        if (rc != SQLITE_ROW) return rc;
        const std::int64_t first = q.int64(0);
        const int next = static_cast<int>(q.int64(1));
        Stmt u(db_, "UPDATE series_blocks SET next_unit = ?3 WHERE prefix = ?1 AND first_unit = ?2");
        if (u.prepareResult() != SQLITE_OK) return u.prepareResult();
        u.bind(1, prefix);
        u.bind(2, first);
        u.bind(3, std::int64_t(next + 1));
        rc = u.step();
        if (rc == SQLITE_DONE) unit = next;
        return rc;
      },
      error);
  return ok ? unit : std::nullopt;
}

bool SqliteStore::AddBlock(const std::string& prefix, int first, int last, std::string* error) {
  return WriteTransaction(
      [&]() -> int {
        Stmt s(
            db_,
            "INSERT OR IGNORE INTO series_blocks (prefix, first_unit, last_unit, next_unit) VALUES (?1, ?2, ?3, ?2)");
        if (s.prepareResult() != SQLITE_OK) return s.prepareResult();
        s.bind(1, prefix);
        s.bind(2, std::int64_t(first));
        s.bind(3, std::int64_t(last));
        return s.step();
      },
      error);
}

}  // namespace zv::records
