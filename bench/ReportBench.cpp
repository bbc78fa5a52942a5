// The line report's cost over a large record: a generator writes ROWS rows
// (a million by default) of a line's month into an SQLite record and, when
// a server is named, into PostgreSQL; then the report over all of them is
// timed against a plain SELECT count(*) over the same rows.
//   ReportBench [ROWS]                          SQLite only
//   scripts/with-postgres ReportBench [ROWS]    also the throw-away server
//   ReportBench --write FILE [ROWS [DAYS]]      only write the SQLite record (a
//                                               simulated line, e.g. for a picture)
// The line: 4 stations of 8 ports, a unit a run of five steps (connect,
// firmware, picture, serial number, a functional test of three
// measurements), from 08:00 to 20:00 in UTC+8; about one run in ten fails, a
// failed test is tested again later, and the firmware changes half-way.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/PgStore.h"
#include "records/SqliteStore.h"
#include "report/PgSource.h"
#include "report/Source.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Ends the whole process with status 1. Callers can therefore use what they have just checked
// without an error path of their own.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "ReportBench: %s\n", what.c_str());
  std::exit(1);
}

// One measured value of a test row. recordId repeats the id of the GenRow that holds it, and idx
// counts from 0 in plan order.
struct GenMeasurement {
  std::string recordId, step, channel, quantity, unit;
  int idx;
  double value, low, high;
  std::int64_t atMs;
};
// One step of a run, as one row of the record. Times are milliseconds since the Unix epoch.
// serialHeld is true only on a serial row that succeeded, and measurements and failingStep are
// filled only on a test row.
struct GenRow {
  std::string id, run;
  std::int64_t startedMs, endedMs;
  std::string station, port, operation, fileName, fileSha, model, serial, outcome;
  bool serialHeld;
  std::vector<GenMeasurement> measurements;  // a test row's
  std::string failingStep;
};
// The summary of one run. Its outcome is that of the step that ended it, and its serial is empty
// unless the serial step succeeded.
struct GenRun {
  std::string id;
  std::int64_t startedMs, endedMs;
  std::string station, port, model, serial, outcome;
};

// The result depends on the argument alone, so a draw can be made from a run or row number with no
// generator state to carry. The unsigned arithmetic wraps by definition.
std::uint64_t Mix(std::uint64_t x) {  // splitmix64: the same line on every run
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// A normal deviate from two draws (Box-Muller).
double Normal(std::uint64_t seed) {
  // The shift keeps 53 bits, as many as a double holds exactly. Adding 1 keeps u1 above 0, where
  // the logarithm would be infinite, and u1 never exceeds 1, so the square root's argument is
  // never negative.
  const double u1 = (double(Mix(seed) >> 11) + 1.0) / 9007199254740993.0;
  // The XOR turns the same seed into a second draw. Zero is allowed here because u2 only goes into
  // the cosine.
  const double u2 = double(Mix(seed ^ 0x5bd1e995ULL) >> 11) / 9007199254740992.0;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// Builds a repeatable id from a counter. The kind keeps run and row ids apart when their counters
// are equal: Uuid(2, 5) gives 00000000-0000-7000-8002-000000000005. A kind must fit in three hex
// digits to keep the 36-character layout.
std::string Uuid(std::uint64_t kind, std::uint64_t n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%08llx-0000-7000-8%03llx-%012llx", (unsigned long long)(n >> 20),
                (unsigned long long)kind, (unsigned long long)n);
  return buf;
}

// Writes rows until `rows` are made, over `days` days from 2027-01-04.
void Generate(std::int64_t rows, int days, const std::function<void(const GenRow&)>& row,
              const std::function<void(const GenRun&)>& run) {
  constexpr std::int64_t kStartUtc = 1798934400000 + 86400000;  // 2027-01-04 00:00 UTC = 08:00 in UTC+8
  // An estimate from five rows a run, used for the pacing and for the half-way point; the loop
  // below stops on the rows made instead. With 1,000,000 rows and 30 days it is 200001 runs, 6667
  // a day, one every 6479 ms.
  const std::int64_t runsPlanned = rows / 5 + 1;
  // days must be positive since it divides here. The added 1 keeps perDay above zero for the
  // divisions that follow.
  const std::int64_t perDay = runsPlanned / days + 1;
  const std::int64_t spacing = 12LL * 3600 * 1000 / perDay;
  // Two distinct file hashes of 64 hex digits, one for each firmware version; the numbers in the
  // names count versions, not hash algorithms.
  const std::string sha1(64, 'a'), sha2(64, 'b');
  // Serial numbers whose functional test failed, waiting for another run. The one added last is
  // taken first.
  std::vector<std::string> retests;
  std::int64_t made = 0, nextUnit = 1;
  for (std::int64_t r = 0; made < rows; ++r) {
    const std::uint64_t h = Mix(std::uint64_t(r));
    GenRun u;
    u.id = Uuid(1, std::uint64_t(r));
    // The station changes with each run and the port after every fourth, so a station and port
    // pair comes back after 32 runs. Run 37 is on line-2 and /dev/ttyUSB1.
    u.station = "line-" + std::to_string(r % 4 + 1);
    u.port = "/dev/ttyUSB" + std::to_string((r / 4) % 8);
    // The quotient picks the day and the remainder the slot within its 12 hours, plus up to 999 ms
    // of scatter. At 6667 runs a day, run 6668 falls on the second day, one spacing after 08:00.
    u.startedMs = kStartUtc + (r / perDay) * 86400000 + (r % perDay) * spacing + std::int64_t(h % 1000);
    u.model = "ZV4001";
    // Only every fifth run may take a waiting unit, which puts other runs between most failures
    // and their retests.
    const bool retest = !retests.empty() && r % 5 == 0;
    std::string serial;
    // A retest reuses the serial number and leaves nextUnit alone, so the report sees a second run
    // of the same unit rather than a new one.
    if (retest) {
      serial = retests.back();
      retests.pop_back();
    } else {
      char buf[16];
      // Four fixed digits and seven counted ones make 11 characters. The modulo holds the counter
      // to seven digits, so the text always fits the buffer.
      std::snprintf(buf, sizeof buf, "0921%07lld", (long long)(nextUnit++ % 10000000));
      serial = buf;
    }
    // Multiplying r instead of halving runsPlanned avoids rounding. With 200001 runs planned, run
    // 100001 is the first of the second half.
    const bool secondHalf = r * 2 >= runsPlanned;
    // Where the run fails, if it does: per thousand runs.
    const int fate = int(h % 1000);
    // Both stay null for a run with no planned failure. The bounds below are cumulative: 0 to 14
    // fails at connect, 85 to 94 at picture, 95 to 104 at serial, and 105 or more passes these
    // four steps.
    const char* failStep = nullptr;
    const char* failOutcome = nullptr;
    if (fate < 15) {
      failStep = "connect", failOutcome = "no_reply";
    } else if (fate < 55 + (secondHalf ? 15 : 0)) {
      // The second half widens this band from 40 to 55 per thousand. The 15 come out of the
      // port_lost band that follows, so the firmware step fails equally often in both halves but
      // for different causes.
      failStep = "firmware", failOutcome = "no_reply";
    } else if (fate < 85) {
      failStep = "firmware", failOutcome = "port_lost";
    } else if (fate < 95) {
      failStep = "picture", failOutcome = "refused";
    } else if (fate < 105) {
      failStep = "serial", failOutcome = "refused";
    }
    // The steps in the order a run takes them, each with its shortest duration in milliseconds.
    const struct {
      const char* op;
      std::int64_t ms;
    } steps[] = {{"connect", 900}, {"firmware", 52000}, {"picture", 8000}, {"serial", 700}, {"test", 6000}};
    // Moves forward through the run: each step starts at the millisecond the one before it ended.
    std::int64_t at = u.startedMs;
    u.outcome = "success";
    for (const auto& step : steps) {
      GenRow g;
      // made has not been incremented yet, so row ids count from 0 without gaps across all runs.
      g.id = Uuid(2, std::uint64_t(made));
      g.run = u.id;
      g.station = u.station;
      g.port = u.port;
      g.operation = step.op;
      g.startedMs = at;
      // Adds up to a quarter of the base time; firmware takes 52000 to 65000 ms. The 1 makes the
      // full quarter reachable and keeps the modulus above zero.
      const std::int64_t took = step.ms + std::int64_t(Mix(h + std::uint64_t(made)) % std::uint64_t(step.ms / 4 + 1));
      at += took;
      g.endedMs = at;
      // The null test must come first, as a std::string cannot be built from a null pointer. No
      // planned failure names the test step; its outcome is decided by the measurements below.
      g.outcome = failStep && std::string(failStep) == step.op ? failOutcome : "success";
      if (g.operation == "test") {
        // The functional test: three measurements against the plan's limits.
        const struct {
          const char *step, *channel, *quantity, *unit;
          double mean, sd, low, high;
        } plan[] = {{"ch1-output", "CH1", "V", "V", 5.000, 0.012, 4.95, 5.05},
                    {"ch2-output", "CH2", "V", "V", 12.004, 0.025, 11.90, 12.10},
                    {"ch2-load", "CH2", "I", "A", 1.004, 0.007, 0.98, 1.02}};
        for (int i = 0; i < 3; ++i) {
          // Each measurement has its own seed, so the three values vary independently of one
          // another in effect while staying the same on every run of the program.
          const double v = plan[i].mean + plan[i].sd * Normal(h * 7 + std::uint64_t(i));
          // Rounded to four decimals before the limits are checked. The writers store this value
          // and compare it again for each measurement's verdict, so both checks must see the same
          // number.
          const double value = std::round(v * 10000) / 10000;
          g.measurements.push_back({g.id, plan[i].step, plan[i].channel, plan[i].quantity, plan[i].unit, i, value,
                                    plan[i].low, plan[i].high, at});
          // A value on a limit passes, and only the first step out of limits is kept. A ch2-load
          // current of 1.0213 A is above 1.02 and fails the test.
          if ((value < plan[i].low || value > plan[i].high) && g.failingStep.empty()) g.failingStep = plan[i].step;
        }
        if (!g.failingStep.empty()) g.outcome = "failed";
      }
      if (g.operation == "firmware") {
        g.fileName = secondHalf ? "ZV40_v2.hex" : "ZV40_v1.hex";
        g.fileSha = secondHalf ? sha2 : sha1;
      }
      g.serialHeld = false;
      if (g.operation == "serial") {
        // Only the serial row carries model and serial number. A refused one still shows the
        // number that was tried, but the run takes it over only on success.
        g.model = u.model;
        g.serial = serial;
        g.serialHeld = g.outcome == "success";
        if (g.serialHeld) u.serial = serial;
      }
      // Rows are handed over before the run they belong to, whose end and outcome are known only
      // after its last step.
      row(g);
      ++made;
      // The first failure gives the run its outcome and ends it, so a run that fails at connect
      // has a single row. Only a failed test sends the unit back for a retest.
      if (g.outcome != "success") {
        u.outcome = g.outcome;
        if (g.operation == "test") retests.push_back(serial);
        break;
      }
      // The row limit can fall in the middle of a run. That run is still passed on below, with the
      // outcome it has so far.
      if (made == rows) break;
    }
    u.endedMs = at;
    // A run whose serial number was not stored reports no model either.
    if (u.serial.empty()) u.model.clear();
    run(u);
  }
}

// Writes a timestamp with an explicit +00 offset, which the server reads the same way in any
// session time zone. gmtime_r is needed because main sets a local zone. Adding 1000 and dropping
// the first digit pads the milliseconds: 7 becomes 1007, then 007. Expects ms not to be negative.
std::string UtcText(std::int64_t ms) {
  const std::time_t s = std::time_t(ms / 1000);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char buf[48];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return std::string(buf) + "." + std::to_string(1000 + ms % 1000).substr(1) + "+00";
}

// --- SQLite ---

void Exec(sqlite3* db, const char* sql) {
  // Without a callback the rows of a SELECT are stepped through and dropped, which is all the
  // timed count needs.
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(std::string(sql) + ": " + sqlite3_errmsg(db));
}

// Replaces the file at path with a generated record. SqliteStore creates the tables, then a plain
// connection fills them from Generate's callbacks in one transaction.
void WriteSqlite(const std::string& path, std::int64_t rows, int days) {
  std::filesystem::remove(path);
  std::string error;
  if (!zv::records::SqliteStore::Open(path, &error)) Fail(error);  // the record's own schema
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Fail("cannot open " + path);
  // Skips waiting for the disk, which generated data can do without. It has to come before BEGIN
  // because SQLite does not change this setting inside a transaction.
  Exec(db, "PRAGMA synchronous=OFF");
  Exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* insRun = nullptr;
  // The constant columns take no parameter, so the ?n numbers, not the column positions, are what
  // the bind calls below must match.
  sqlite3_prepare_v2(db,
                     "INSERT INTO records (id, started_ms, ended_ms, station, port, usb_vendor, usb_product, "
                     "usb_serial, operation, file_name, file_size, file_sha256, frames_sent, frames_acked, model, "
                     "serial, outcome, log, run, serial_held) VALUES (?1, ?2, ?3, ?4, ?5, '0403', '6001', '', ?6, ?7, "
                     "NULL, ?8, 0, 0, ?9, ?10, ?11, '', ?12, ?13)",
                     -1, &ins, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO runs (id, started_ms, ended_ms, station, port, usb_vendor, usb_product, usb_serial, "
                     "operator, model, serial, outcome) VALUES (?1, ?2, ?3, ?4, ?5, '0403', '6001', '', 'op1', ?6, ?7, "
                     "?8)",
                     -1, &insRun, nullptr);
  sqlite3_stmt* insTest = nullptr;
  sqlite3_stmt* insM = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO tests (record_id, plan, verdict, failing_step) VALUES (?1, 'zv4001-final', ?2, ?3)",
                     -1, &insTest, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO measurements (record_id, idx, step, channel, quantity, value, unit, low, high, "
                     "verdict, time_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                     -1, &insM, nullptr);
  // A failed prepare leaves its statement null, so one check here covers all four.
  if (!ins || !insRun || !insTest || !insM) Fail(sqlite3_errmsg(db));
  auto text = [](sqlite3_stmt* s, int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive the call. An
    // empty string is stored as empty text, not as NULL.
    sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
  };
  Generate(
      rows, days,
      [&](const GenRow& g) {
        text(ins, 1, g.id);
        sqlite3_bind_int64(ins, 2, g.startedMs);
        sqlite3_bind_int64(ins, 3, g.endedMs);
        text(ins, 4, g.station);
        text(ins, 5, g.port);
        text(ins, 6, g.operation);
        text(ins, 7, g.fileName);
        text(ins, 8, g.fileSha);
        text(ins, 9, g.model);
        text(ins, 10, g.serial);
        text(ins, 11, g.outcome);
        text(ins, 12, g.run);
        sqlite3_bind_int(ins, 13, g.serialHeld ? 1 : 0);
        if (sqlite3_step(ins) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
        // A statement must be reset before it is bound and stepped again. Bindings survive the
        // reset, so every parameter is set anew for each row.
        sqlite3_reset(ins);
        // Only a test row has entries in the tests and measurements tables.
        if (g.operation != "test") return;
        text(insTest, 1, g.id);
        text(insTest, 2, g.failingStep.empty() ? "pass" : "fail");
        text(insTest, 3, g.failingStep);
        if (sqlite3_step(insTest) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
        sqlite3_reset(insTest);
        for (const GenMeasurement& m : g.measurements) {
          text(insM, 1, m.recordId);
          sqlite3_bind_int(insM, 2, m.idx);
          text(insM, 3, m.step);
          text(insM, 4, m.channel);
          text(insM, 5, m.quantity);
          sqlite3_bind_double(insM, 6, m.value);
          text(insM, 7, m.unit);
          sqlite3_bind_double(insM, 8, m.low);
          sqlite3_bind_double(insM, 9, m.high);
          text(insM, 10, m.value < m.low || m.value > m.high ? "fail" : "pass");
          sqlite3_bind_int64(insM, 11, m.atMs);
          if (sqlite3_step(insM) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
          sqlite3_reset(insM);
        }
      },
      [&](const GenRun& u) {
        text(insRun, 1, u.id);
        sqlite3_bind_int64(insRun, 2, u.startedMs);
        sqlite3_bind_int64(insRun, 3, u.endedMs);
        text(insRun, 4, u.station);
        text(insRun, 5, u.port);
        text(insRun, 6, u.model);
        text(insRun, 7, u.serial);
        text(insRun, 8, u.outcome);
        if (sqlite3_step(insRun) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
        sqlite3_reset(insRun);
      });
  // The statements go before the connection, since sqlite3_close refuses to close while any of
  // them is left.
  sqlite3_finalize(ins);
  sqlite3_finalize(insRun);
  sqlite3_finalize(insTest);
  sqlite3_finalize(insM);
  Exec(db, "COMMIT");
  // Collects the planner's statistics once all rows are in, so that the queries timed later are
  // planned for the table's real size.
  Exec(db, "ANALYZE");
  sqlite3_close(db);
}

// Opening and closing stay outside the measured time. Each call uses a new connection and so
// starts without cached pages of its own.
double SqliteCount(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const auto t0 = Clock::now();
  Exec(db, "SELECT count(*) FROM records");
  const double s = Seconds(Clock::now() - t0);
  sqlite3_close(db);
  return s;
}

// --- PostgreSQL ---

void PgExec(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  const auto st = PQresultStatus(r);
  // Both statuses count as success because this serves commands as well as the SELECT in PgCount.
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail(sql + ": " + PQerrorMessage(c));
  PQclear(r);
}

// COPY's text form: tab between columns; our texts hold no tab, newline or backslash.
void Copy(PGconn* c, const std::string& sql, const std::function<void(const std::function<void(std::string)>&)>& body) {
  // Runs one COPY from start to end: the server must first answer that it is ready for data, then
  // body hands over lines, which are sent in blocks of a little over 1 MiB.
  PGresult* r = PQexec(c, sql.c_str());
  if (PQresultStatus(r) != PGRES_COPY_IN) Fail(sql + ": " + PQerrorMessage(c));
  PQclear(r);
  std::string buffer;
  auto flush = [&] {
    if (PQputCopyData(c, buffer.data(), int(buffer.size())) != 1) Fail(PQerrorMessage(c));
    buffer.clear();
  };
  body([&](std::string line) {
    buffer += line;
    buffer += '\n';
    if (buffer.size() > (1 << 20)) flush();
  });
  // Sends what is left below the block size.
  flush();
  if (PQputCopyEnd(c, nullptr) != 1) Fail(PQerrorMessage(c));
  // Sending the data does not show whether the server accepted it. Errors in the rows, such as a
  // duplicate key, arrive with this result.
  r = PQgetResult(c);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(sql + ": " + PQerrorMessage(c));
  PQclear(r);
}

// Writes the same generated line as WriteSqlite, but with one COPY per table. The connection comes
// from store, so store has to live until the last statement.
void WritePg(const std::string& url, std::int64_t rows, int days) {
  std::string error;
  auto store = zv::records::PgStore::Connect(url, 10, &error);
  if (!store || !store->EnsureSchema(&error)) Fail(error);
  PGconn* c = store->Connection();
  // A connection carries one COPY at a time, while Generate mixes rows and runs. The runs and the
  // test rows are therefore held in memory until the records are written.
  std::vector<GenRun> runs;
  std::vector<GenRow> tests;
  Copy(c,
       "COPY zvtool_records (id, started_at, ended_at, station, port, usb_vendor, usb_product, usb_serial, operation, "
       "file_name, file_sha256, frames_sent, frames_acked, model, serial, outcome, log, run, serial_held) FROM STDIN",
       [&](const std::function<void(std::string)>& line) {
         Generate(
             rows, days,
             [&](const GenRow& g) {
               // The fields must follow the column list exactly. Two tabs in a row give an empty
               // text; COPY's text form writes NULL as a backslash and N instead.
               line(g.id + "\t" + UtcText(g.startedMs) + "\t" + UtcText(g.endedMs) + "\t" + g.station + "\t" + g.port +
                    "\t0403\t6001\t\t" + g.operation + "\t" + g.fileName + "\t" + g.fileSha + "\t0\t0\t" + g.model +
                    "\t" + g.serial + "\t" + g.outcome + "\t\t" + g.run + "\t" + (g.serialHeld ? "t" : "f"));
               if (g.operation == "test") tests.push_back(g);
             },
             [&](const GenRun& u) { runs.push_back(u); });
       });
  Copy(c,
       "COPY zvtool_runs (id, started_at, ended_at, station, port, usb_vendor, usb_product, usb_serial, operator, "
       "model, serial, outcome, revision) FROM STDIN",
       [&](const std::function<void(std::string)>& line) {
         for (const GenRun& u : runs)
           line(u.id + "\t" + UtcText(u.startedMs) + "\t" + UtcText(u.endedMs) + "\t" + u.station + "\t" + u.port +
                "\t0403\t6001\t\top1\t" + u.model + "\t" + u.serial + "\t" + u.outcome + "\t1");
       });
  Copy(c, "COPY zvtool_tests (record_id, plan, verdict, failing_step) FROM STDIN",
       [&](const std::function<void(std::string)>& line) {
         for (const GenRow& g : tests)
           line(g.id + "\tzv4001-final\t" + (g.failingStep.empty() ? "pass" : "fail") + "\t" + g.failingStep);
       });
  Copy(c,
       "COPY zvtool_measurements (record_id, idx, step, channel, quantity, value, unit, low, high, verdict, "
       "measured_at) FROM STDIN",
       [&](const std::function<void(std::string)>& line) {
         char v[64], lo[64], hi[64];
         for (const GenRow& g : tests) {
           for (const GenMeasurement& m : g.measurements) {
             // Seventeen significant digits bring a double back unchanged, so the server holds the
             // same values and limits as the SQLite file.
             std::snprintf(v, sizeof v, "%.17g", m.value);
             std::snprintf(lo, sizeof lo, "%.17g", m.low);
             std::snprintf(hi, sizeof hi, "%.17g", m.high);
             line(m.recordId + "\t" + std::to_string(m.idx) + "\t" + m.step + "\t" + m.channel + "\t" + m.quantity +
                  "\t" + v + "\t" + m.unit + "\t" + lo + "\t" + hi + "\t" +
                  (m.value < m.low || m.value > m.high ? "fail" : "pass") + "\t" + UtcText(m.atMs));
           }
         }
       });
  PgExec(c, "ANALYZE");
}

double PgCount(const std::string& url) {
  PGconn* c = PQconnectdb(url.c_str());
  const auto t0 = Clock::now();
  PgExec(c, "SELECT count(*) FROM zvtool_records");
  const double s = Seconds(Clock::now() - t0);
  PQfinish(c);
  return s;
}

// The best of three: the first run also warms the caches.
template <class F>
double Best(F&& f) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) best = std::min(best, f());
  return best;
}

// Times opening the source and computing the report together; closing it happens after the time is
// taken. open is a plain function pointer, so the lambdas passed in cannot capture anything.
double TimeReport(std::unique_ptr<zv::report::Source> (*open)(const std::string&), const std::string& where,
                  zv::report::Report* out) {
  const auto t0 = Clock::now();
  auto source = open(where);
  std::string error;
  if (!source || !zv::report::ComputeReport(*source, {}, out, &error)) Fail("the report failed: " + error);
  return Seconds(Clock::now() - t0);
}

void Print(const char* what, std::int64_t rows, double write, double count, double report,
           const zv::report::Report& r) {
  std::printf("%-10s %9lld rows written in %5.1f s; count(*) %7.4f s; report %6.2f s; ratio %6.0f\n", what,
              (long long)rows, write, count, report, report / count);
  std::printf(
      "%-10s %lld runs, %lld units, first-pass yield %.1f%%, %zu causes, %zu ports, %zu days, %zu measurements"
      " (%lld values)\n",
      "", (long long)r.totals.runs, (long long)r.totals.units,
      100.0 * zv::report::Share(r.totals.firstPassed, r.totals.firstRuns), r.causes.size(), r.ports.size(),
      r.days.size(), r.measurements.size(), (long long)(r.measurements.empty() ? 0 : r.measurements[0].n));
}

}  // namespace

int main(int argc, char** argv) {
  // The station's days are UTC+8, as the generated line's.
  setenv("TZ", "CST-8", 1);
  // In a POSIX zone the number is what must be added to local time to reach UTC, so -8 means eight
  // hours ahead. tzset makes the C library take up the new value.
  tzset();
  if (argc >= 3 && std::string(argv[1]) == "--write") {
    const std::int64_t rows = argc > 3 ? std::atoll(argv[3]) : 20000;
    const int days = argc > 4 ? std::atoi(argv[4]) : 7;
    // A file already at this path is deleted first.
    WriteSqlite(argv[2], rows, days);
    std::printf("%lld rows over %d days written to %s\n", (long long)rows, days, argv[2]);
    return 0;
  }
  const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const int days = 30;

  // The process id keeps the files of benchmarks running at the same time apart.
  const std::string dir = std::filesystem::temp_directory_path() / ("zvreportbench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/records.sqlite";
  auto t0 = Clock::now();
  WriteSqlite(path, rows, days);
  const double written = Seconds(Clock::now() - t0);
  zv::report::Report r;
  const double count = Best([&] { return SqliteCount(path); });
  // Each of the three rounds opens the file again and fills r; Print shows the last one's totals,
  // with the shortest time.
  const double report = Best([&] {
    return TimeReport(
        [](const std::string& p) {
          std::string e;
          return zv::report::OpenSqliteSource(p, &e);
        },
        path, &r);
  });
  Print("SQLite", rows, written, count, report, r);
  std::filesystem::remove_all(dir);

  const char* admin = std::getenv("ZV_TEST_PG_URL");
  if (!admin || !*admin) {
    std::printf("PostgreSQL: no server (run under scripts/with-postgres)\n");
    return 0;
  }
  std::string url = admin;
  const auto slash = url.rfind("/postgres");
  if (slash == std::string::npos) Fail("ZV_TEST_PG_URL names no postgres database");
  const std::string name = "zvreportbench_" + std::to_string(getpid());
  // Replaces the nine characters of "/postgres" and keeps what follows, so a URL ending in
  // /postgres?a=b ends in /zvreportbench_4711?a=b for process 4711.
  url.replace(slash, 9, "/" + name);
  // Stays connected to the original database for the whole measurement, because PostgreSQL cannot
  // drop the database a session is connected to.
  PGconn* a = PQconnectdb(admin);
  PgExec(a, "CREATE DATABASE " + name);
  t0 = Clock::now();
  WritePg(url, rows, days);
  const double pgWritten = Seconds(Clock::now() - t0);
  const double pgCount = Best([&] { return PgCount(url); });
  zv::report::ReportQuery q;
  const double pgReport = Best([&] {
    return TimeReport(
        [](const std::string& u) {
          std::string e;
          return zv::report::OpenPgSource(u, &e);
        },
        url, &r);
  });
  Print("PostgreSQL", rows, pgWritten, pgCount, pgReport, r);
  // FORCE ends sessions still connected to the benchmark's database, which would otherwise make
  // the drop fail.
  PgExec(a, "DROP DATABASE " + name + " WITH (FORCE)");
  PQfinish(a);
  return 0;
}
