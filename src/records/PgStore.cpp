/*
 * Keeps production rows, unit runs and serial number blocks in a PostgreSQL database, over one
 * libpq connection per store. Connect() makes the store, Bound() sets how long a statement may
 * take, and the tables that EnsureSchema() sets up must exist before anything is read or written.
 * Statements are sent without blocking and collected by Await(), which watches the stop flag and
 * the deadline. Once it gives up, the connection counts as abandoned: later statements fail and
 * Broken() tells the caller to connect anew. Writes run in transactions and may be sent again,
 * because rows, tests and runs are keyed by their ids.
 */
#include "records/PgStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/SocketWait.h"
#include "records/Settings.h"

namespace zv::records {
namespace {

// Ties schema creation of stations starting together to one of them.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7920414661271)";

// Only the version table may be there already, for instance empty. The other statements fail if
// their table exists, so it is the recorded version that keeps this step from running twice.
constexpr const char* kCreateSchema = R"sql(
CREATE TABLE IF NOT EXISTS zvtool_schema (
  version    integer PRIMARY KEY,
  applied_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE zvtool_records (
  line_seq     bigserial PRIMARY KEY,
  id           uuid NOT NULL UNIQUE,
  started_at   timestamptz NOT NULL,
  ended_at     timestamptz NOT NULL,
  station      text NOT NULL,
  port         text NOT NULL,
  usb_vendor   text NOT NULL,
  usb_product  text NOT NULL,
  usb_serial   text NOT NULL,
  operation    text NOT NULL,
  file_name    text NOT NULL,
  file_size    bigint,
  file_sha256  text NOT NULL,
  frames_sent  bigint NOT NULL,
  frames_acked bigint NOT NULL,
  model        text NOT NULL,
  serial       text NOT NULL,
  outcome      text NOT NULL,
  log          text NOT NULL,
  received_at  timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX zvtool_records_serial ON zvtool_records (serial);
CREATE INDEX zvtool_records_ended ON zvtool_records (ended_at);
)sql";

// Schema 2: a unit's runs, the serial numbers a unit holds, the line's
// series and the blocks of it each station holds. Rows of older tools keep
// what they hold; their successful serial writes hold their numbers.
constexpr const char* kSchemaTo2 = R"sql(
ALTER TABLE zvtool_records ADD COLUMN run text NOT NULL DEFAULT '';
ALTER TABLE zvtool_records ADD COLUMN serial_held boolean NOT NULL DEFAULT false;
UPDATE zvtool_records SET serial_held = true WHERE operation = 'serial' AND outcome = 'success' AND serial <> '';
CREATE INDEX zvtool_records_run ON zvtool_records (run) WHERE run <> '';
CREATE TABLE zvtool_runs (
  id          text PRIMARY KEY,
  started_at  timestamptz NOT NULL,
  ended_at    timestamptz,
  station     text NOT NULL,
  port        text NOT NULL,
  usb_vendor  text NOT NULL,
  usb_product text NOT NULL,
  usb_serial  text NOT NULL,
  operator    text NOT NULL,
  model       text NOT NULL,
  serial      text NOT NULL,
  outcome     text NOT NULL,
  revision    bigint NOT NULL,
  received_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX zvtool_runs_serial ON zvtool_runs (serial) WHERE serial <> '';
CREATE TABLE zvtool_series (
  prefix    text PRIMARY KEY,
  next_unit integer NOT NULL
);
CREATE TABLE zvtool_serial_blocks (
  prefix     text NOT NULL,
  first_unit integer NOT NULL,
  last_unit  integer NOT NULL,
  holder     text NOT NULL,
  station    text NOT NULL,
  operator   text NOT NULL,
  drawn_at   timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (prefix, first_unit)
);
)sql";

// Each step takes the database from the version before it to its own, in
// the schema check's transaction: a new table or column is one more step at
// the end of this list.
struct SchemaStep {
  // The version the database has once `sql` has run; EnsureSchema() skips a step whose version is
  // not above the stored one.
  int version;
  // May hold several statements, since Exec() sends it through the simple query protocol.
  const char* sql;
};
// Schema 3: a test row's plan and verdict, and its measurements, beside the
// row under its id; they arrive in the row's own transaction.
constexpr const char* kSchemaTo3 = R"sql(
CREATE TABLE zvtool_tests (
  record_id    uuid PRIMARY KEY,
  plan         text NOT NULL,
  verdict      text NOT NULL,
  failing_step text NOT NULL
);
CREATE TABLE zvtool_measurements (
  record_id uuid NOT NULL,
  idx       integer NOT NULL,
  step      text NOT NULL,
  channel   text NOT NULL,
  quantity  text NOT NULL,
  value     double precision NOT NULL,
  unit      text NOT NULL,
  low       double precision NOT NULL,
  high      double precision NOT NULL,
  verdict   text NOT NULL,
  measured_at timestamptz NOT NULL,
  PRIMARY KEY (record_id, idx)
);
)sql";

// EnsureSchema() runs the steps in this order, so versions must rise along the list: step 2 alters
// a table that step 1 creates.
constexpr SchemaStep kSchemaSteps[] = {{1, kCreateSchema}, {2, kSchemaTo2}, {3, kSchemaTo3}};
// A step added without raising kSchemaVersion does not compile. Otherwise a tool would bring a
// database to version 4, say, and refuse it at the next start as that of a newer tool.
static_assert(std::size(kSchemaSteps) == PgStore::kSchemaVersion);

// Times travel as whole milliseconds since the epoch, so neither side's time zone or date format
// matters: 1500 becomes the epoch plus 1.5 s. A row whose id is already stored is skipped without
// an error, which lets a batch be sent again. The parameters are positional and must stay in step
// with the array in Insert().
constexpr const char* kInsert =
    "INSERT INTO zvtool_records (id, started_at, ended_at, station, port, usb_vendor, usb_product, usb_serial, "
    "operation, file_name, file_size, file_sha256, frames_sent, frames_acked, model, serial, outcome, log, run, "
    "serial_held) "
    "VALUES ($1::uuid, timestamptz 'epoch' + $2::bigint * interval '1 millisecond', "
    "timestamptz 'epoch' + $3::bigint * interval '1 millisecond', $4, $5, $6, $7, $8, $9, $10, $11::bigint, $12, "
    "$13::bigint, $14::bigint, $15, $16, $17, $18, $19, $20::boolean) ON CONFLICT (id) DO NOTHING";

// A row delivered twice (its commit's answer lost) keeps its first facts.
constexpr const char* kInsertTest =
    "INSERT INTO zvtool_tests (record_id, plan, verdict, failing_step) VALUES ($1::uuid, $2, $3, $4) "
    "ON CONFLICT (record_id) DO NOTHING";
// `idx` is the measurement's place in its test, so a second delivery meets the same keys and adds
// nothing.
constexpr const char* kInsertMeasurement =
    "INSERT INTO zvtool_measurements (record_id, idx, step, channel, quantity, value, unit, low, high, verdict, "
    "measured_at) VALUES ($1::uuid, $2::integer, $3, $4, $5, $6::double precision, $7, $8::double precision, "
    "$9::double precision, $10, timestamptz 'epoch' + $11::bigint * interval '1 millisecond') "
    "ON CONFLICT (record_id, idx) DO NOTHING";
constexpr const char* kSelectTest = "SELECT plan, verdict, failing_step FROM zvtool_tests WHERE record_id = $1::uuid";
// LoadTests() reads these columns by position, and the order by idx gives the measurements back in
// the sequence in which they were sent.
constexpr const char* kSelectMeasurements =
    "SELECT step, channel, quantity, value, unit, low, high, verdict, "
    "(extract(epoch FROM measured_at) * 1000)::bigint FROM zvtool_measurements WHERE record_id = $1::uuid ORDER BY idx";

// A run is sent again as it changes, and only a higher revision replaces what is stored. With
// revision 5 stored, a late revision 4 or a repeated 5 changes no row and still counts as success.
// The start, station, port and USB fields keep the values of the first delivery, as the update
// leaves them out.
constexpr const char* kPutRun =
    "INSERT INTO zvtool_runs (id, started_at, ended_at, station, port, usb_vendor, usb_product, usb_serial, "
    "operator, model, serial, outcome, revision) VALUES ($1, timestamptz 'epoch' + $2::bigint * interval '1 "
    "millisecond', timestamptz 'epoch' + $3::bigint * interval '1 millisecond', $4, $5, $6, $7, $8, $9, $10, $11, "
    "$12, $13::bigint) ON CONFLICT (id) DO UPDATE SET ended_at = excluded.ended_at, operator = excluded.operator, "
    "model = excluded.model, serial = excluded.serial, outcome = excluded.outcome, revision = excluded.revision "
    "WHERE zvtool_runs.revision < excluded.revision";

// A run that has not ended has a NULL ended_at, and the conversion to milliseconds leaves it NULL;
// Runs() tests for that before it reads the number.
constexpr const char* kSelectRun =
    "SELECT id, (extract(epoch FROM started_at) * 1000)::bigint, (extract(epoch FROM ended_at) * 1000)::bigint, "
    "station, port, usb_vendor, usb_product, usb_serial, operator, model, serial, outcome FROM zvtool_runs "
    "WHERE id = $1";

// A confirmed write before an unconfirmed one, the oldest first.
constexpr const char* kFindSerial =
    "SELECT r.station, r.port, (extract(epoch FROM r.ended_at) * 1000)::bigint, r.outcome <> 'success', "
    "coalesce(u.operator, '') FROM zvtool_records r LEFT JOIN zvtool_runs u ON r.run <> '' AND u.id = r.run "
    "WHERE r.serial = $1 AND r.serial_held AND ($2 = '' OR r.run <> $2) "
    "ORDER BY r.outcome <> 'success', r.ended_at LIMIT 1";

// A block held by the asking holder is no obstacle, so it is left out. Both ends of a block belong
// to it.
constexpr const char* kFindBlock =
    "SELECT station, operator, (extract(epoch FROM drawn_at) * 1000)::bigint FROM zvtool_serial_blocks "
    "WHERE prefix = $1 AND $2::integer BETWEEN first_unit AND last_unit AND holder <> $3 LIMIT 1";

// Millisecond times read back exactly: extract() gives a numeric, not a float.
constexpr const char* kSelect =
    "SELECT r.id::text, (extract(epoch FROM r.started_at) * 1000)::bigint, (extract(epoch FROM r.ended_at) * "
    "1000)::bigint, "
    "r.station, r.port, r.usb_vendor, r.usb_product, r.usb_serial, r.operation, r.file_name, r.file_size, "
    "r.file_sha256, r.frames_sent, r.frames_acked, CASE WHEN u.serial <> '' THEN u.model ELSE r.model END, "
    "CASE WHEN u.serial <> '' THEN u.serial ELSE r.serial END, r.outcome, r.log, r.run, r.serial_held::integer, "
    "coalesce(u.operator, '') FROM zvtool_records r LEFT JOIN zvtool_runs u ON r.run <> '' AND u.id = r.run "
    "WHERE ($1 = '' OR (CASE WHEN $6::boolean THEN strpos(r.serial, $1) > 0 OR strpos(coalesce(u.serial, ''), $1) > 0 "
    "ELSE r.serial = $1 OR u.serial = $1 END)) "
    "AND ($2::bigint IS NULL OR r.ended_at >= timestamptz 'epoch' + $2::bigint * interval '1 millisecond') "
    "AND ($3 = '' OR r.port = $3) AND (NOT $4::boolean OR r.outcome <> 'success') "
    "AND ($7::bigint IS NULL OR r.started_at >= timestamptz 'epoch' + $7::bigint * interval '1 millisecond') "
    "AND ($8::bigint IS NULL OR r.started_at < timestamptz 'epoch' + $8::bigint * interval '1 millisecond') "
    "AND ($9 = '' OR (CASE WHEN u.serial <> '' THEN u.model ELSE r.model END) = $9) "
    "AND ($10 = '' OR r.station = $10) AND ($11 = '' OR r.run = $11) "
    "ORDER BY r.ended_at DESC, r.line_seq DESC LIMIT $5::bigint";

// A result that clears itself.
struct Result {
  // Takes ownership of the result, which may be null when Await() failed.
  explicit Result(PGresult* r) : r(r) {}
  ~Result() { PQclear(r); }
  // A copy would clear the same PGresult twice.
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  // A null result is not ok either: libpq reports it as a fatal error. Callers therefore test ok()
  // first and look at `r` only to choose where the message comes from.
  bool ok() const {
    auto s = PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
  PGresult* r;
};

// libpq ends its messages with a newline, which would break a line put together from them. A null
// message gives an empty string.
std::string Trimmed(const char* msg) {
  std::string s = msg ? msg : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// SQLSTATE class 22 (data exception) or 23 (integrity constraint
// violation): the row itself is wrong for this database, whoever sends it.
bool RefusedForContent(const PGresult* r) {
  // The field is null for a result that carries no error. As examples, 23505 (unique violation) is
  // a refusal of the content, while 40001 (serialization failure) is not, since the same row could
  // pass on another try.
  const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
  return state && state[0] == '2' && (state[1] == '2' || state[1] == '3');
}

// The connection's own connect_timeout (the URL's, else ours), counted as
// libpq counts it: at least 2 s.
std::chrono::seconds EffectiveTimeout(PGconn* c) {
  // Stays 0 when no value is found, which the maximum below turns into 2 s. A setting of 1 also
  // gives 2 s, and 10 stays 10.
  long seconds = 0;
  // PQconninfo() lists the values in force on this connection, after the URL has overridden the
  // defaults from Connect(). The list is allocated by libpq, ends at a null keyword and has to be
  // freed here.
  if (PQconninfoOption* opts = PQconninfo(c)) {
    for (PQconninfoOption* o = opts; o->keyword; ++o)
      if (std::string_view(o->keyword) == "connect_timeout" && o->val) seconds = std::atol(o->val);
    PQconninfoFree(opts);
  }
  return std::chrono::seconds(std::max(seconds, 2L));
}

// Drives a started connection to its end, as PQconnectdb would, within
// `timeout` for the whole attempt. Empty when connected; else why not.
// Connected step by step: a tool on its way out (`stop` raised) does not sit
// out the time-out of a server that accepts and never answers.
std::optional<std::string> CompleteConnection(PGconn* c, std::chrono::seconds timeout, const std::atomic<bool>* stop) {
  // Settings that libpq could not use show up here, before there is a socket to wait on.
  if (PQstatus(c) == CONNECTION_BAD) return Trimmed(PQerrorMessage(c));
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // libpq asks that the first wait be for a writable socket, as if PQconnectPoll() had just
  // returned this state.
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  for (;;) {
    if (state == PGRES_POLLING_OK) return std::nullopt;
    if (state == PGRES_POLLING_FAILED) return Trimmed(PQerrorMessage(c));
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The deadline covers the whole attempt, so a server that keeps the exchange going slowly
    // cannot stretch it.
    if (left.count() <= 0) return "timeout expired after " + std::to_string(timeout.count()) + " s";
    if (stop && *stop) return std::string("connection abandoned");
    std::string error;
    // The socket is asked for in each round because libpq may open another one between polls, for
    // example for the host's next address. Waits are cut to 50 ms so that a raised stop flag is
    // soon seen. A wait that merely runs out leaves `state` as it is and goes round again.
    const SocketWait ready = WaitForSocket(PQsocket(c), state != PGRES_POLLING_READING,
                                           std::min(left, std::chrono::milliseconds(50)), &error);
    if (ready == SocketWait::Failed) return error;
    if (ready == SocketWait::Ready) state = PQconnectPoll(c);
  }
}

// The verbose form's source file and line of the server are no one's business here.
std::string WithoutLocation(const std::string& message) {
  std::string out;
  std::size_t from = 0;
  while (from < message.size()) {
    std::size_t end = message.find('\n', from);
    // The last line may lack its newline; it then runs to the end of the message, and `from`
    // passes the end and stops the loop.
    if (end == std::string::npos) end = message.size();
    std::string_view line(message.data() + from, end - from);
    // Only a line that begins with the word is dropped, so the same word inside a message text
    // stays.
    if (line.rfind("LOCATION:", 0) != 0) out.append(line).push_back('\n');
    from = end + 1;
  }
  return Trimmed(out.c_str());
}

// The server answered and refused this login: SQLSTATE class 28 (invalid
// authorization: password, role, pg_hba) or 3D (no such database). The
// verbose message puts the code after the severity: "FATAL:  28P01: ...";
// the severity word is in the server's language, the code never is.
bool LoginRefusedState(std::string_view message) {
  // SQLSTATE codes consist of digits and capital letters only.
  auto code = [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z'); };
  // In "FATAL:  28P01: no entry" the mark is found after FATAL, the rest starts with 28P01
  // followed by a colon and a space, and class 28 gives true. The search goes on after a mismatch,
  // because the same mark may stand elsewhere in the text and one message may report several
  // attempts. A code such as 53300 (too many connections) has the right form but another class, so
  // the login does not count as refused.
  for (std::size_t at = message.find(":  "); at != std::string_view::npos; at = message.find(":  ", at + 1)) {
    std::string_view s = message.substr(at + 3);
    // The length test comes first, as it makes the two index reads valid.
    if (s.size() < 7 || s[5] != ':' || s[6] != ' ') continue;
    if (!std::all_of(s.begin(), s.begin() + 5, code)) continue;
    if (s.substr(0, 2) == "28" || s.substr(0, 2) == "3D") return true;
  }
  return false;
}

// The server's certificate failed the check that sslmode asks for. Told
// by OpenSSL's reason (never translated) or libpq's own words for a wrong
// host name or a missing authority file (English where libpq is built
// without message catalogues, as on Windows; translated, the failure is
// taken for an unreachable server).
bool CertificateRefusedMessage(std::string_view message) {
  for (std::string_view mark : {"certificate verify failed", "does not match host name", "root certificate file",
                                "could not get server's host name from server certificate"})
    if (message.find(mark) != std::string_view::npos) return true;
  return false;
}

// How long past the server's own statement_timeout this side waits for
// its answer before it takes the server for gone.
constexpr auto kAnswerGrace = std::chrono::seconds(2);

// Asks the server to give up the statement in progress. PQcancel connects
// to the server anew and has no time-out of its own, so it runs on a
// thread of its own, which owns `cancel`: a server gone from the network
// then holds no one up.
void CancelAtServer(PGconn* c) {
  // The PGcancel object holds its own copy of what it needs to reach the server, so the connection
  // may be finished while the thread still runs.
  PGcancel* cancel = PQgetCancel(c);
  if (!cancel) return;
  // Exactly one side frees `cancel`: the thread when it started, the handler below when it could
  // not be started. Without a thread the request is simply not sent, and the caller gives the
  // connection up all the same.
  try {
    std::thread([cancel] {
      char why[256];
      PQcancel(cancel, why, sizeof why);
      PQfreeCancel(cancel);
    }).detach();
  } catch (const std::system_error&) {
    PQfreeCancel(cancel);
  }
}

// One row of a query's result, for RowFromColumns.
struct Row {
  // Borrowed from a Result, which must outlive this view.
  const PGresult* r;
  int i;
  // The length comes from libpq, not from a search for the terminator. A NULL column gives an
  // empty string.
  std::string text(int col) const { return std::string(PQgetvalue(r, i, col), std::size_t(PQgetlength(r, i, col))); }
  // std::stoll throws on an empty text, which is what a NULL gives, so a column that may be NULL
  // needs isNull() first.
  std::int64_t int64(int col) const { return std::stoll(text(col)); }
  bool isNull(int col) const { return PQgetisnull(r, i, col) != 0; }
};

}  // namespace

// Returns a store only when the connection is complete; otherwise null, with the reason in *error
// and its kind in *why. *why is set to Unreachable at the start and narrowed only on failure, so
// it means something only when null is returned. The `stop` flag is watched during this call
// alone; Bound() sets the one for later statements.
std::unique_ptr<PgStore> PgStore::Connect(const std::string& url, int connectTimeoutSeconds, std::string* error,
                                          ConnectFailure* why, const std::atomic<bool>* stop) {
  if (why) *why = ConnectFailure::Unreachable;
  // Defaults first: with expand_dbname the URL's own values override them.
  std::string timeout = std::to_string(std::max(connectTimeoutSeconds, 1));
  // client_encoding comes after the URL, so it always holds: our text is
  // UTF-8, and a line database in another encoding converts it, where it
  // would otherwise take the bytes for its own encoding.
  std::array<const char*, 6> keys = {"connect_timeout", "tcp_user_timeout", "application_name",
                                     "dbname",          "client_encoding",  nullptr};
  // tcp_user_timeout (ms) ends a send to a server that vanished mid-row
  // instead of leaving the delivery thread in the kernel's retransmissions.
  std::array<const char*, 6> values = {timeout.c_str(), "30000", "zvtool", url.c_str(), "UTF8", nullptr};
  // The final 1 is expand_dbname, which makes libpq read `url` as a whole connection string. When
  // a keyword occurs twice the later one holds, so the order of the two arrays decides which
  // settings the URL may override.
  PGconn* c = PQconnectStartParams(keys.data(), values.data(), 1);
  // Null means only that libpq had no memory. A bad URL still gives an object, in a failed state,
  // whose message CompleteConnection() returns.
  if (!c) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  // The server's refusal carries its SQLSTATE only in the verbose form of
  // the message; libpq keeps no other trace of it from the start-up.
  PQsetErrorVerbosity(c, PQERRORS_VERBOSE);
  // The timeout is read back from the connection because the URL may have replaced the one passed
  // in.
  if (std::optional<std::string> failed = CompleteConnection(c, EffectiveTimeout(c), stop)) {
    const std::string message = WithoutLocation(*failed);
    if (error) *error = message;
    // A server that asks for a password when none was given leaves no SQLSTATE in the message, so
    // libpq is asked for that case directly. A failure that fits neither test here keeps the kind
    // Unreachable.
    if (why && (PQconnectionNeedsPassword(c) || LoginRefusedState(message)))
      *why = ConnectFailure::LoginRefused;
    else if (why && CertificateRefusedMessage(message))
      *why = ConnectFailure::CertificateRefused;
    // A failed connection has to be finished too, and only after the checks above, which still
    // read from it.
    PQfinish(c);
    return nullptr;
  }
  // From here on results carry their own SQLSTATE, so messages go back to the short form without
  // code and source location.
  PQsetErrorVerbosity(c, PQERRORS_DEFAULT);
  return std::unique_ptr<PgStore>(new PgStore(c));
}

PgStore::~PgStore() { PQfinish(conn_); }

// An abandoned connection may still look healthy to libpq while an unread answer is pending on it,
// so the flag has to count as well.
bool PgStore::Broken() const { return abandoned_ || PQstatus(conn_) != CONNECTION_OK; }

// Sets two limits: the server ends a statement after `timeout`, and Await() stops waiting a little
// later. The members are set first, so the SET statement itself is already bounded. A timeout of
// zero or less sends no SET and lets Await() wait without a deadline, though still watching
// `stop`. The flag is kept as a pointer and has to stay valid while the store is in use.
bool PgStore::Bound(std::chrono::milliseconds timeout, const std::atomic<bool>* stop, std::string* error) {
  timeout_ = timeout;
  stop_ = stop;
  if (timeout.count() <= 0) return true;
  const std::string set = "SET statement_timeout = " + std::to_string(timeout.count());
  return Exec(set.c_str(), "cannot bound the statements", error);
}

// Collects the answer to a statement that the caller's PQsend call has just handed over; `sent` is
// that call's success. The caller owns the returned result. An error reported by the server comes
// back as a result too, to be checked with ok(). Null means that no usable answer came, and then
// *error and why_ hold the reason.
PGresult* PgStore::Await(bool sent, const std::string& what, std::string* error) {
  auto fail = [&](const std::string& why) -> PGresult* {
    why_ = why;
    if (error) *error = what + ": " + why;
    return nullptr;
  };
  if (abandoned_) return fail("the connection was given up");
  if (!sent) return fail(Trimmed(PQerrorMessage(conn_)));
  const bool bounded = timeout_.count() > 0;
  // The server gets the chance to end the statement first: with a timeout of 5000 ms it does so at
  // 5 s, and this side waits until 7 s. Its error then arrives as an ordinary result and the
  // connection stays usable. The deadline covers all parts of the answer together.
  const auto deadline = std::chrono::steady_clock::now() + timeout_ + kAnswerGrace;
  // After giving up, the answer may still arrive and would stand in the way of the next statement.
  // The connection is therefore marked as unusable for good, besides asking the server to stop.
  auto giveUp = [&](const std::string& why) {
    CancelAtServer(conn_);
    abandoned_ = true;
    return fail(why);
  };
  PGresult* last = nullptr;  // a statement of several parts answers each: the last one counts
  for (;;) {
    // PQisBusy() says whether PQgetResult() would block. The stop flag and the deadline are looked
    // at only in that case, so an answer that is already here is taken even when the tool is
    // closing.
    while (PQisBusy(conn_)) {
      if (stop_ && *stop_) {
        PQclear(last);
        return giveUp("given up, the tool is closing");
      }
      auto wait = std::chrono::milliseconds(50);
      if (bounded) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          PQclear(last);
          return giveUp("no answer within " + std::to_string(timeout_.count()) + " ms");
        }
        // The last wait is shortened to the time left, so the deadline is not overrun by a full
        // slice.
        wait = std::min(wait, left);
      }
      std::string why;
      // `false` asks for readability. A wait that runs out with nothing to read just starts
      // another round.
      const SocketWait ready = WaitForSocket(PQsocket(conn_), false, wait, &why);
      if (ready == SocketWait::Failed) {
        PQclear(last);
        return giveUp(why);
      }
      // Without PQconsumeInput() the arrived bytes would stay in the socket and PQisBusy() would
      // not change. When it fails the connection itself is in trouble, so no cancel request is
      // sent.
      if (ready == SocketWait::Ready && !PQconsumeInput(conn_)) {
        PQclear(last);
        abandoned_ = true;
        return fail(Trimmed(PQerrorMessage(conn_)));
      }
    }
    // Results are fetched until null, as libpq accepts no new statement before that. The server
    // stops a multi-part statement at its first error, so keeping the last result never hides an
    // earlier failure.
    PGresult* r = PQgetResult(conn_);
    if (!r) break;
    PQclear(last);
    last = r;
  }
  if (!last) return fail(Trimmed(PQerrorMessage(conn_)));
  return last;
}

// Runs one parameterised statement and gives no message of its own. On failure the caller has to
// take the reason from Why() before it sends anything else, because the next statement replaces
// it.
PGresult* PgStore::ExecParams(const char* sql, int n, const Oid* types, const char* const* values, const int* lengths,
                              const int* formats, int resultFormat) {
  return Await(PQsendQueryParams(conn_, sql, n, types, values, lengths, formats, resultFormat) == 1, "", nullptr);
}

// libpq knows nothing of a time-out or a stop decided in Await(), so for an abandoned connection
// the stored reason goes first.
std::string PgStore::Why() const { return abandoned_ && !why_.empty() ? why_ : Trimmed(PQerrorMessage(conn_)); }

// For statements without parameters. The simple protocol used here accepts several statements in
// one string, which the schema steps need.
bool PgStore::Exec(const char* sql, const std::string& what, std::string* error) {
  std::string why;
  Result r(Await(PQsendQuery(conn_, sql) == 1, what, &why));
  if (r.ok()) return true;
  // Await() has already put `what` in front of its own reasons, so it is added only to the
  // server's message.
  if (error) *error = r.r ? what + ": " + Trimmed(PQresultErrorMessage(r.r)) : why;
  return false;
}

// Checks the form of a setting without connecting. *password tells whether the text itself carries
// a password that is not empty.
bool PgStore::CheckSetting(const std::string& setting, std::string* why, bool* password) {
  if (password) *password = false;
  auto refuse = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  const bool url = setting.rfind("postgresql://", 0) == 0 || setting.rfind("postgres://", 0) == 0;
  // A text with "://" must have one of the two schemes, and any other text must contain an equals
  // sign. So "host=db1 dbname=line" goes on to libpq's parser, while a bare "db1" is refused here
  // with a clearer message.
  if (!url && (setting.find("://") != std::string::npos || setting.find('=') == std::string::npos))
    return refuse("'" + MaskPassword(setting) +
                  "' is not a postgresql:// or postgres:// URL, nor libpq's key=value settings");
  char* message = nullptr;
  PQconninfoOption* options = PQconninfoParse(setting.c_str(), &message);
  if (!options) {
    // libpq quotes the part it could not read, which may be the password.
    const bool secret = MaskPassword(setting) != setting;
    // If masking changes the text, it contains a password, and libpq's detail is left out.
    const std::string detail = message && !secret ? ": " + Trimmed(message) : std::string();
    // The message is allocated by libpq and may be null, which PQfreemem() accepts.
    PQfreemem(message);
    return refuse("'" + MaskPassword(setting) + "' cannot be read as a server setting" + detail);
  }
  // PQconninfoParse() fills in only what the text states, so a password from the environment or a
  // password file is not counted.
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (password && std::string_view(o->keyword) == "password" && o->val && *o->val) *password = true;
  PQconninfoFree(options);
  return true;
}

// Brings the database to kSchemaVersion in a single transaction: either all missing steps and
// their version rows are kept, or none. The advisory lock is held until that transaction ends, so
// a second station starting at the same moment waits, then reads the version the first one left
// and finds nothing to do.
bool PgStore::EnsureSchema(std::string* error) {
  if (!Exec("BEGIN", "cannot start the schema check", error)) return false;
  // The rollback gets no error string, so the reason already written to *error survives.
  auto fail = [&] {
    Exec("ROLLBACK", "", nullptr);
    return false;
  };
  if (!Exec(kSchemaLock, "cannot lock the schema", error)) return fail();
  // Look before creating: a database prepared by its administrator may not
  // let the station's user create tables at all, and need not.
  std::string why;
  // to_regclass() gives NULL for a missing table. Selecting from the table directly would raise an
  // error and spoil the open transaction.
  Result has(Await(PQsendQuery(conn_, "SELECT to_regclass('zvtool_schema') IS NOT NULL") == 1, "cannot read the schema",
                   &why));
  if (!has.ok()) {
    if (error) *error = has.r ? "cannot read the schema: " + Trimmed(PQresultErrorMessage(has.r)) : why;
    return fail();
  }
  // Stays 0 when there is no version table, and an empty one gives 0 as well; then all the steps
  // run.
  int version = 0;
  if (std::string_view(PQgetvalue(has.r, 0, 0)) == "t") {
    Result v(Await(PQsendQuery(conn_, "SELECT coalesce(max(version), 0) FROM zvtool_schema") == 1,
                   "cannot read the schema version", &why));
    if (!v.ok()) {
      if (error) *error = v.r ? "cannot read the schema version: " + Trimmed(PQresultErrorMessage(v.r)) : why;
      return fail();
    }
    version = std::atoi(PQgetvalue(v.r, 0, 0));
  }
  // A newer tool may have changed what the tables mean, so this one stops before it touches them.
  if (version > kSchemaVersion) {
    if (error) *error = "the server holds records of a newer tool (schema " + std::to_string(version) + ")";
    return fail();
  }
  // From version 1, for example, step 1 is skipped and steps 2 and 3 run, each followed by its own
  // version row. Step 1 creates the table that these rows go into.
  for (const SchemaStep& step : kSchemaSteps) {
    if (step.version <= version) continue;
    if (!Exec(step.sql, "cannot update the schema to version " + std::to_string(step.version), error)) return fail();
    const std::string mark = "INSERT INTO zvtool_schema (version) VALUES (" + std::to_string(step.version) + ")";
    if (!Exec(mark.c_str(), "cannot update the schema", error)) return fail();
  }
  // Also reached when no step was due; the commit then just releases the lock.
  return Exec("COMMIT", "cannot update the schema", error);
}

// Sends the rows in one transaction, so a failure leaves none of them stored. *refused is cleared
// first and afterwards names the row whose content the database rejected, by its index in `rows`;
// it stays empty for troubles such as a lost connection, where sending the same rows again may
// work.
bool PgStore::Insert(const std::vector<RowData>& rows, std::string* error, std::optional<std::size_t>* refused) {
  if (refused) refused->reset();
  // A prepared statement lasts as long as its connection, and preparing the same name twice is an
  // error, hence the flag. It is done before BEGIN, so a failure here leaves no transaction to
  // roll back.
  if (!prepared_) {
    std::string why;
    Result p(Await(PQsendPrepare(conn_, "zv_insert", kInsert, 0, nullptr) == 1, "cannot prepare the insert", &why));
    if (!p.ok()) {
      if (error) *error = p.r ? "cannot prepare the insert: " + Trimmed(PQresultErrorMessage(p.r)) : why;
      return false;
    }
    prepared_ = true;
  }
  if (!Exec("BEGIN", "cannot send the records", error)) return false;
  for (const RowData& r : rows) {
    // The texts need names of their own because the array below holds only pointers into them
    // until the statement is sent.
    std::string started = std::to_string(r.startedMs), ended = std::to_string(r.endedMs);
    std::string size = r.fileSize ? std::to_string(*r.fileSize) : std::string();
    std::string sent = std::to_string(r.framesSent), acked = std::to_string(r.framesAcked);
    std::string op(Name(r.operation)), outcome(Name(r.outcome)), log = JoinLog(r.log);
    // One entry for each of $1 to $20 in kInsert, in that order. A null pointer is sent as SQL
    // NULL, which keeps an unknown file size apart from a size of 0.
    const char* v[20] = {r.id.c_str(),
                         started.c_str(),
                         ended.c_str(),
                         r.station.c_str(),
                         r.port.c_str(),
                         r.usbVendor.c_str(),
                         r.usbProduct.c_str(),
                         r.usbSerial.c_str(),
                         op.c_str(),
                         r.fileName.c_str(),
                         r.fileSize ? size.c_str() : nullptr,
                         r.fileSha256.c_str(),
                         sent.c_str(),
                         acked.c_str(),
                         r.model.c_str(),
                         r.serial.c_str(),
                         outcome.c_str(),
                         log.c_str(),
                         r.run.c_str(),
                         r.serialHeld ? "true" : "false"};
    std::string why;
    Result res(Await(PQsendQueryPrepared(conn_, "zv_insert", 20, v, nullptr, nullptr, 0) == 1,
                     "cannot send the records", &why));
    // The test's facts go in after their row and in the same transaction, so a test row is not
    // stored without its measurements.
    if (!res.ok() || (r.test && !InsertTest(r, error))) {
      // InsertTest() writes its own reason, so the message is set here only when the row's
      // statement failed.
      if (!res.ok() && error) *error = res.r ? "cannot send the records: " + Trimmed(PQresultErrorMessage(res.r)) : why;
      // `r` refers to an element of the vector, so the distance from its start is the index: 2 for
      // the third row.
      if (refused && res.r && RefusedForContent(res.r)) *refused = std::size_t(&r - rows.data());
      // On a broken connection a ROLLBACK could not be answered; the server drops an open
      // transaction when its connection ends.
      if (!Broken()) Exec("ROLLBACK", "", nullptr);
      return false;
    }
  }
  // When the answer to COMMIT is lost, the rows may be stored although this returns false. Sending
  // them again is harmless because kInsert skips known ids.
  return Exec("COMMIT", "cannot send the records", error);
}

// Needs `r.test` to be set and the caller's transaction to be open. It reports a failure but
// leaves the rollback to Insert().
bool PgStore::InsertTest(const RowData& r, std::string* error) {
  const TestFacts& t = *r.test;
  const char* tv[4] = {r.id.c_str(), t.plan.c_str(), t.verdict.c_str(), t.failingStep.c_str()};
  Result test(ExecParams(kInsertTest, 4, nullptr, tv, nullptr, nullptr, 0));
  if (!test.ok()) {
    if (error) *error = "cannot send the records: " + Why();
    return false;
  }
  for (std::size_t i = 0; i < t.measurements.size(); ++i) {
    const MeasurementRow& m = t.measurements[i];
    char value[40], low[40], high[40];
    // Seventeen significant digits are enough for a double to come back with exactly the same
    // value, so a reading near its limit is not shifted. The longest such text, with sign and
    // exponent, has 24 characters and fits the buffer.
    std::snprintf(value, sizeof value, "%.17g", m.value);
    std::snprintf(low, sizeof low, "%.17g", m.low);
    std::snprintf(high, sizeof high, "%.17g", m.high);
    const std::string idx = std::to_string(i), at = std::to_string(m.timeMs);
    // LoadTests() compares with this very word.
    const char* verdict = m.pass ? "pass" : "fail";
    const char* mv[11] = {r.id.c_str(),   idx.c_str(), m.step.c_str(), m.channel.c_str(), m.quantity.c_str(), value,
                          m.unit.c_str(), low,         high,           verdict,           at.c_str()};
    Result res(ExecParams(kInsertMeasurement, 11, nullptr, mv, nullptr, nullptr, 0));
    if (!res.ok()) {
      if (error) *error = "cannot send the records: " + Why();
      return false;
    }
  }
  return true;
}

// Adds plan, verdict and measurements to the test rows of a finished query, with two statements
// per row. This is an extra on top of the rows: one whose facts are absent or cannot be read stays
// in the list without them, and no error is reported.
void PgStore::LoadTests(std::vector<RowData>& rows) {
  for (RowData& r : rows) {
    if (r.operation != Operation::Test) continue;
    const char* v[1] = {r.id.c_str()};
    Result test(ExecParams(kSelectTest, 1, nullptr, v, nullptr, nullptr, 0));
    if (!test.ok() || PQntuples(test.r) != 1) continue;
    // The values follow the column order of kSelectTest; the measurements start empty and are
    // filled below.
    TestFacts t{PQgetvalue(test.r, 0, 0), PQgetvalue(test.r, 0, 1), PQgetvalue(test.r, 0, 2), {}};
    Result m(ExecParams(kSelectMeasurements, 1, nullptr, v, nullptr, nullptr, 0));
    if (m.ok()) {
      for (int i = 0; i < PQntuples(m.r); ++i) {
        MeasurementRow row;
        row.step = PQgetvalue(m.r, i, 0);
        row.channel = PQgetvalue(m.r, i, 1);
        row.quantity = PQgetvalue(m.r, i, 2);
        row.value = std::strtod(PQgetvalue(m.r, i, 3), nullptr);
        row.unit = PQgetvalue(m.r, i, 4);
        row.low = std::strtod(PQgetvalue(m.r, i, 5), nullptr);
        row.high = std::strtod(PQgetvalue(m.r, i, 6), nullptr);
        // Any text other than "pass" reads as failed.
        row.pass = std::string_view(PQgetvalue(m.r, i, 7)) == "pass";
        row.timeMs = std::strtoll(PQgetvalue(m.r, i, 8), nullptr, 10);
        t.measurements.push_back(std::move(row));
      }
    }
    r.test = std::move(t);
  }
}

// Returns the matching rows, oldest first. Empty strings and unset times mean no restriction.
// `sinceMs` is compared with a row's end, while `fromMs` and `toMs` are compared with its start
// and leave out `toMs` itself. A serial number matches the row's own or that of its run, and the
// run's model and serial are shown once the run has a serial. The vector is also empty on failure,
// and *error is written only then.
std::vector<RowData> PgStore::Query(const Filter& f, std::string* error) {
  std::vector<RowData> rows;
  std::string since = f.sinceMs ? std::to_string(*f.sinceMs) : std::string();
  std::string limit = f.limit ? std::to_string(f.limit) : std::string();
  const std::string from = f.fromMs ? std::to_string(*f.fromMs) : std::string();
  const std::string to = f.toMs ? std::to_string(*f.toMs) : std::string();
  const char* v[11] = {f.serial.c_str(),
                       f.sinceMs ? since.c_str() : nullptr,
                       f.port.c_str(),
                       f.failedOnly ? "true" : "false",
                       f.limit ? limit.c_str() : nullptr,
                       f.serialContains ? "true" : "false",
                       f.fromMs ? from.c_str() : nullptr,
                       f.toMs ? to.c_str() : nullptr,
                       f.model.c_str(),
                       f.station.c_str(),
                       f.run.c_str()};
  // -
  std::string why;
  Result res(Await(PQsendQueryParams(conn_, kSelect, 11, nullptr, v, nullptr, nullptr, 0) == 1,
                   "cannot read the records", &why));
  if (!res.ok()) {
    if (error) *error = res.r ? "cannot read the records: " + Trimmed(PQresultErrorMessage(res.r)) : why;
    return rows;
  }
  int n = PQntuples(res.r);
  // The server sorts newest first so that the limit keeps the latest rows; walking backwards
  // restores the order of time. With rows ended at 10, 20 and 30 and a limit of 2, the server
  // sends 30 and 20, and the caller gets 20 and 30.
  for (int i = n - 1; i >= 0; --i) rows.push_back(RowFromColumns(Row{res.r, i}));
  LoadTests(rows);
  return rows;
}

}  // namespace zv::records

namespace zv::records {

// Asks for the runs one by one. An id the server does not know is skipped, so the result can be
// shorter than `ids` and must be matched by id, not by position. On an error the runs read so far
// are returned along with the message.
std::vector<Run> PgStore::Runs(const std::vector<std::string>& ids, std::string* error) {
  std::vector<Run> runs;
  for (const std::string& id : ids) {
    const char* v[1] = {id.c_str()};
    Result res(ExecParams(kSelectRun, 1, nullptr, v, nullptr, nullptr, 0));
    if (!res.ok()) {
      if (error) *error = "cannot read the runs: " + Why();
      return runs;
    }
    if (PQntuples(res.r) == 0) continue;
    Row row{res.r, 0};
    Run r;
    r.id = row.text(0);
    r.startedMs = row.int64(1);
    if (!row.isNull(2)) r.endedMs = row.int64(2);
    r.station = row.text(3);
    r.port = row.text(4);
    r.usbVendor = row.text(5);
    r.usbProduct = row.text(6);
    r.usbSerial = row.text(7);
    r.operatorName = row.text(8);
    r.model = row.text(9);
    r.serial = row.text(10);
    // An outcome text this tool cannot parse is shown as interrupted, and the run is still
    // returned.
    r.outcome = ParseOutcome(row.text(11)).value_or(Outcome::Interrupted);
    runs.push_back(std::move(r));
  }
  return runs;
}

// `revisions` runs parallel to `runs` and must have at least as many entries, as it is indexed
// without a check. The runs are stored together or not at all. Success does not mean that each one
// changed something: kPutRun leaves a run alone when the server already has the same or a higher
// revision.
bool PgStore::PutRuns(const std::vector<Run>& runs, const std::vector<std::int64_t>& revisions, std::string* error) {
  if (!Exec("BEGIN", "cannot send the runs", error)) return false;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    std::string started = std::to_string(r.startedMs);
    // A run still in progress has no end, and the null pointer below sends that as NULL.
    std::string ended = r.endedMs ? std::to_string(*r.endedMs) : std::string();
    std::string outcome(Name(r.outcome)), revision = std::to_string(revisions[i]);
    const char* v[13] = {r.id.c_str(),         started.c_str(),     r.endedMs ? ended.c_str() : nullptr,
                         r.station.c_str(),    r.port.c_str(),      r.usbVendor.c_str(),
                         r.usbProduct.c_str(), r.usbSerial.c_str(), r.operatorName.c_str(),
                         r.model.c_str(),      r.serial.c_str(),    outcome.c_str(),
                         revision.c_str()};
    Result res(ExecParams(kPutRun, 13, nullptr, v, nullptr, nullptr, 0));
    if (!res.ok()) {
      // Why() has to be read before the ROLLBACK, which would replace the reason.
      if (error) *error = "cannot send the runs: " + Why();
      Exec("ROLLBACK", "", nullptr);
      return false;
    }
  }
  return Exec("COMMIT", "cannot send the runs", error);
}

// Looks for whoever has a claim on a serial number: first a row that holds it, then a block
// reserved by another holder. An empty result has two meanings that *asked separates: true means
// the server was asked and nobody has the number, false means the lookup failed. Rows of
// `exceptRun` do not count, so a unit's own run is not in conflict with itself; an empty
// `exceptRun` leaves no row out.
std::optional<SerialHolder> PgStore::FindSerial(const std::string& serial, const std::string& exceptRun,
                                                const std::string& holder, bool* asked, std::string* error) {
  *asked = false;
  const char* v[2] = {serial.c_str(), exceptRun.c_str()};
  Result res(ExecParams(kFindSerial, 2, nullptr, v, nullptr, nullptr, 0));
  if (!res.ok()) {
    if (error) *error = "cannot look the serial number up: " + Why();
    return std::nullopt;
  }
  if (PQntuples(res.r) > 0) {
    *asked = true;
    Row row{res.r, 0};
    SerialHolder h;
    h.serial = serial;
    h.station = row.text(0);
    h.port = row.text(1);
    h.whenMs = row.int64(2);
    // The column is true for a write without a confirmed success, where the unit may have the
    // number. kFindSerial sorts such rows last, so one is returned only if there is no confirmed
    // holder.
    h.maybe = row.text(3) == "t";
    h.operatorName = row.text(4);
    return h;
  }
  // A number of a series: model code and middle field, then three digits.
  const bool unitNumber =
      serial.size() == 11 && std::all_of(serial.end() - 3, serial.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Only numbers of this form can lie in a block, so others skip the second query and count as
  // free.
  if (unitNumber) {
    // "ABC12345042" is split into the prefix "ABC12345" and the unit 42; std::stoi drops the
    // leading zero, and blocks are stored as plain integers.
    const std::string prefix = serial.substr(0, 8), unit = std::to_string(std::stoi(serial.substr(8)));
    const char* b[3] = {prefix.c_str(), unit.c_str(), holder.c_str()};
    Result block(ExecParams(kFindBlock, 3, nullptr, b, nullptr, nullptr, 0));
    if (!block.ok()) {
      if (error) *error = "cannot look the serial number up: " + Why();
      return std::nullopt;
    }
    if (PQntuples(block.r) > 0) {
      *asked = true;
      Row row{block.r, 0};
      SerialHolder h;
      h.serial = serial;
      h.station = row.text(0);
      h.operatorName = row.text(1);
      h.whenMs = row.int64(2);
      // Marks a claim by reservation: the number belongs to a station's block, but no row was
      // found that holds it.
      h.block = true;
      return h;
    }
  }
  *asked = true;
  return std::nullopt;
}

// Reserves the next numbers of a series for one holder. A returned block may be shorter than
// `size` at the end of the series. Without a block, *reached tells why: true means that the series
// is used up, false that the server could not be asked or did not complete the draw, so the caller
// must not take the series for exhausted.
std::optional<PgStore::Block> PgStore::DrawBlock(const std::string& prefix, int fromUnit, int size,
                                                 const std::string& holder, const std::string& station,
                                                 const std::string& operatorName, bool* reached, std::string* error) {
  *reached = false;
  // The message is built before the ROLLBACK, since Why() speaks of the latest statement.
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + Why();
    Exec("ROLLBACK", "", nullptr);
    return std::nullopt;
  };
  if (!Exec("BEGIN", "cannot draw serial numbers", error)) return std::nullopt;
  // The series' row, made by whichever station draws first, then locked:
  // a second station drawing now waits here until this one commits, and
  // then reads where this one left the series.
  const char* p[1] = {prefix.c_str()};
  {
    Result made(
        ExecParams("INSERT INTO zvtool_series (prefix, next_unit) VALUES ($1, 1) ON CONFLICT (prefix) DO "
                   "NOTHING",
                   1, nullptr, p, nullptr, nullptr, 0));
    if (!made.ok()) return fail("cannot draw serial numbers");
  }
  int next = 1;
  {
    // FOR UPDATE keeps the row locked until the transaction ends, so no two draws can read the
    // same next_unit.
    Result locked(ExecParams("SELECT next_unit FROM zvtool_series WHERE prefix = $1 FOR UPDATE", 1, nullptr, p, nullptr,
                             nullptr, 0));
    if (!locked.ok() || PQntuples(locked.r) != 1) return fail("cannot draw serial numbers");
    next = std::atoi(PQgetvalue(locked.r, 0, 0));
  }
  // `fromUnit` can only move the start forward. With next_unit at 41, a request from 1 starts at
  // 41 and a request from 100 starts at 100; the numbers 41 to 99 are then passed over for good.
  const int first = std::max(next, fromUnit);
  // Unit numbers have three digits, so 999 is the last one. There is nothing to reserve, and the
  // commit releases the lock; only if it succeeds does the series count as used up.
  if (first > 999) {
    *reached = Exec("COMMIT", "cannot draw serial numbers", error);
    return std::nullopt;
  }
  // A size below 1 is taken as 1. Starting at 41, a size of 20 gives 41 to 60 and moves next_unit
  // to 61. Starting at 990, the end is cut from 1009 to 999, next_unit becomes 1000, and the next
  // draw finds the series used up.
  const int last = std::min(first + std::max(size, 1) - 1, 999);
  const std::string f = std::to_string(first), l = std::to_string(last), after = std::to_string(last + 1);
  {
    const char* v[2] = {prefix.c_str(), after.c_str()};
    Result moved(ExecParams("UPDATE zvtool_series SET next_unit = $2::integer WHERE prefix = $1", 2, nullptr, v,
                            nullptr, nullptr, 0));
    if (!moved.ok()) return fail("cannot draw serial numbers");
  }
  {
    const char* v[6] = {prefix.c_str(), f.c_str(), l.c_str(), holder.c_str(), station.c_str(), operatorName.c_str()};
    // The primary key on prefix and first unit makes the database refuse a second block with the
    // same start.
    Result kept(
        ExecParams("INSERT INTO zvtool_serial_blocks (prefix, first_unit, last_unit, holder, station, "
                   "operator) VALUES ($1, $2::integer, $3::integer, $4, $5, $6)",
                   6, nullptr, v, nullptr, nullptr, 0));
    if (!kept.ok()) return fail("cannot draw serial numbers");
  }
  // No numbers are handed out without a confirmed commit. If the server did commit and only its
  // answer was lost, the block stays unused, which costs numbers but never gives one out twice.
  if (!Exec("COMMIT", "cannot draw serial numbers", error)) return std::nullopt;
  *reached = true;
  return Block{first, last};
}

}  // namespace zv::records
