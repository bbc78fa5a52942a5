// The report over this station's record file. The file is opened to read
// only: the working tables live in the connection's temporary database, so
// a report never writes the record, and never creates one.
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/Utf8Path.h"
#include "report/Source.h"

namespace zv::report {
namespace {

// The tables and columns the report reads, for a station that has no record file yet.
constexpr const char* kEmptyRecord =
    "CREATE TABLE records (seq INTEGER PRIMARY KEY, id TEXT, started_ms INTEGER, ended_ms INTEGER, station TEXT, port "
    "TEXT, "
    "operation TEXT, file_name TEXT, file_sha256 TEXT, model TEXT, serial TEXT, outcome TEXT, pending INTEGER, "
    "run TEXT, serial_held INTEGER); "
    "CREATE TABLE runs (id TEXT, started_ms INTEGER, model TEXT, serial TEXT)";

// What every row of the period is read with; the rows of a record kept by a
// tool older than run ids have none.
constexpr const char* kPeriod =
    " WHERE r.pending <> 3 AND (CAST($1 AS INTEGER) IS NULL OR (r.started_ms >= CAST($1 AS INTEGER) AND "
    "r.ended_ms >= CAST($1 AS INTEGER))) AND (CAST($2 AS INTEGER) IS NULL OR r.started_ms < CAST($2 AS INTEGER)) "
    "AND ($3 = '' OR r.station = $3)";
constexpr const char* kRowColumns =
    "r.id, r.station, r.port, r.operation, r.outcome, r.started_ms, r.ended_ms, r.serial, r.model, r.file_name, "
    "r.file_sha256, r.seq AS ord";

// The station's local midnight that begins a day, in UTC ms.
std::int64_t LocalMidnightMs(const Day& d) {
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_isdst = -1;
  return std::int64_t(std::mktime(&tm)) * 1000;
}

class SqliteSource final : public Source {
 public:
  SqliteSource(sqlite3* db, bool runs, bool tests) : db_(db), runs_(runs), tests_(tests) {}
  ~SqliteSource() override { sqlite3_close(db_); }

  bool Begin(const ReportQuery&, std::string*) override { return true; }

  bool Run(const std::string& sql, const Params& params, Rows* rows, std::string* error) override {
    // Our statements number their parameters $1, $2 ... as PostgreSQL
    // does; SQLite's form for that is ?1, ?2 ...
    std::string text = sql;
    for (std::size_t at = 0; (at = text.find('$', at)) != std::string::npos;) text[at] = '?';
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), int(text.size()), &s, nullptr) != SQLITE_OK) {
      if (error) *error = std::string("cannot read the records: ") + sqlite3_errmsg(db_);
      return false;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (params[i]) {
        sqlite3_bind_text(s, int(i + 1), params[i]->data(), int(params[i]->size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(s, int(i + 1));
      }
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (!rows) continue;
      std::vector<Cell>& row = rows->emplace_back();
      for (int c = 0; c < sqlite3_column_count(s); ++c) {
        Cell cell;
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_NULL: break;
          case SQLITE_FLOAT: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(s, c));
            cell = {false, buf};
            break;
          }
          default: {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            cell = {false, p ? std::string(p, std::size_t(sqlite3_column_bytes(s, c))) : std::string()};
          }
        }
        row.push_back(std::move(cell));
      }
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok && error) *error = std::string("cannot read the records: ") + sqlite3_errmsg(db_);
    sqlite3_finalize(s);
    return ok;
  }

  // Rows still in progress (an operation running now) are left out: they
  // have no outcome yet.
  std::string RowsOfPeriod() const override {
    return std::string("SELECT ") + kRowColumns + (runs_ ? ", r.run" : ", '' AS run") + " FROM records r" + kPeriod;
  }
  std::string RunsTable() const override {
    return runs_ ? "runs" : "(SELECT '' AS id, '' AS model, '' AS serial WHERE 0 = 1)";
  }
  std::string MeasurementsOfPeriod() const override {
    if (!tests_) return "";
    return std::string(
               "SELECT m.idx, m.step, m.channel, m.quantity, m.unit, m.low, m.high, m.value FROM measurements m "
               "JOIN records r ON r.id = m.record_id") +
           kPeriod;
  }
  std::string FailingStepOf(const std::string& id) const override {
    return tests_ ? "(SELECT t.failing_step FROM tests t WHERE t.record_id = " + id + ")" : "NULL";
  }
  // Only for numbers that are not negative: a cast truncates toward zero.
  std::string WholePartOf(const std::string& x) const override { return "CAST(" + x + " AS INTEGER)"; }
  Params SourceParams(const ReportQuery& q) const override {
    Params p(3);
    if (q.since) p[0] = std::to_string(LocalMidnightMs(*q.since));
    if (q.until) p[1] = std::to_string(LocalMidnightMs(NextDay(*q.until)));
    p[2] = q.station;
    return p;
  }
  std::string DayOf(const std::string& ms) const override {
    return "strftime('%Y-%m-%d', " + ms + " / 1000, 'unixepoch', 'localtime')";
  }
  std::string HourOf(const std::string& ms) const override {
    return "CAST(strftime('%H', " + ms + " / 1000, 'unixepoch', 'localtime') AS INTEGER)";
  }
  // A run of the unit, or a row that holds its number (an older tool's row
  // carries the number known for its port).
  std::string EarlierRunOf(const std::string& serial, const std::string& ms) const override {
    if (!runs_)
      return "EXISTS (SELECT 1 FROM records e WHERE e.serial = " + serial + " AND e.started_ms < " + ms +
             " AND e.pending <> 3)";
    return "(EXISTS (SELECT 1 FROM runs e WHERE e.serial = " + serial + " AND e.serial <> '' AND e.started_ms < " + ms +
           ") OR EXISTS (SELECT 1 FROM records e WHERE e.serial = " + serial +
           " AND (e.serial_held = 1 OR e.run = '') AND e.started_ms < " + ms + " AND e.pending <> 3))";
  }
  std::string Zone() override { return ""; }

 private:
  sqlite3* db_;
  bool runs_, tests_;
};

// Whether a query finds a row: what the record's schema holds.
bool Finds(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) found = sqlite3_step(s) == SQLITE_ROW;
  sqlite3_finalize(s);
  return found;
}

}  // namespace

std::unique_ptr<Source> OpenSqliteSource(const std::string& path, std::string* error) {
  std::error_code ec;
  const bool there = std::filesystem::exists(PathFromUtf8(path), ec);
  sqlite3* db = nullptr;
  const int rc = there ? sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr)
                       : sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  // Another tool process may be committing a row: wait for it as the record does.
  sqlite3_busy_timeout(db, 5000);
  // The working tables are small next to the record; memory is the fastest place for them.
  sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  if (!there && sqlite3_exec(db, kEmptyRecord, nullptr, nullptr, nullptr) != SQLITE_OK) {
    if (error) *error = std::string("cannot set up an empty record: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return nullptr;
  }
  // Run ids came with one schema, the tests' measurements with a later one.
  return std::make_unique<SqliteSource>(db, Finds(db, "SELECT 1 FROM pragma_table_info('records') WHERE name = 'run'"),
                                        Finds(db,
                                              "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                                              "'measurements'"));
}

}  // namespace zv::report
