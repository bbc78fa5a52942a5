// The report over the line's record on its PostgreSQL server: the figures
// are computed there, and only they cross the network.
#include "report/PgSource.h"

#include <libpq-fe.h>

#include "records/PgStore.h"

namespace zv::report {
namespace {

// libpq ends its messages with a line break, which would otherwise trail the error text this is
// joined to. A null message gives an empty string.
std::string Trimmed(const char* msg) {
  std::string s = msg ? msg : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Every statement of a report goes through this one connection, because the zone set by Begin and
// the temporary tables live in its session. Begin comes first: it also settles runs_ and tests_,
// which choose the SQL the other methods hand out.
class PgSource final : public Source {
 public:
  // c_ is taken from store_ after the move, which works because store_ is declared first and so is
  // initialised first; with the two members swapped, this would read a store_ not yet built.
  explicit PgSource(std::unique_ptr<records::PgStore> store) : store_(std::move(store)), c_(store_->Connection()) {}

  bool Begin(const ReportQuery& query, std::string* error) override {
    // The server's notes on the working tables ("does not exist, skipping") are no one's business.
    if (!Run("SET client_min_messages = warning", {}, nullptr, error)) return false;
    // The days are the zone's: the session's own setting, which every
    // date and hour below follows. A zone the server does not know fails here.
    if (!query.timeZone.empty() && !Run("SELECT set_config('TimeZone', $1, false)", {query.timeZone}, nullptr, error))
      return false;
    // The schema's tables may not be there yet on a new line's server.
    // A server of a tool older than run ids has rows without them.
    Rows rows;
    // to_regclass gives NULL for a table that does not exist instead of failing, so this yields
    // one row of three booleans, which arrive as the texts "t" and "f".
    if (!Run("SELECT to_regclass('zvtool_records') IS NOT NULL, to_regclass('zvtool_runs') IS NOT NULL, "
             "to_regclass('zvtool_measurements') IS NOT NULL",
             {}, &rows, error))
      return false;
    runs_ = rows[0][1].text == "t";
    tests_ = rows[0][2].text == "t";
    if (rows[0][0].text != "t") {
      runs_ = true;
      if (!Run("CREATE TEMP TABLE zvtool_records (line_seq bigint, id uuid, started_at timestamptz, ended_at "
               "timestamptz, "
               "station text, port text, operation text, file_name text, file_sha256 text, model text, "
               "serial text, outcome text, run text, serial_held boolean); "
               "CREATE TEMP TABLE zvtool_runs (id text, started_at timestamptz, model text, serial text)",
               {}, nullptr, error))
        return false;
    }
    return true;
  }

  bool Run(const std::string& sql, const Params& params, Rows* rows, std::string* error) override {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    PGresult* r = PQexecParams(c_, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const auto status = PQresultStatus(r);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) {
      if (error) *error = "cannot read the line's record: " + Trimmed(PQerrorMessage(c_));
      const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
      // 22023 is PostgreSQL's invalid_parameter_value, its answer to a time zone name it does not
      // know. Once raised, the flag stays set. The state is read before PQclear, which frees the
      // text it points to.
      zoneRefused_ = zoneRefused_ || (state && std::string(state) == "22023");
    } else if (rows) {
      for (int i = 0; i < PQntuples(r); ++i) {
        std::vector<Cell>& row = rows->emplace_back();
        for (int c = 0; c < PQnfields(r); ++c) {
          if (PQgetisnull(r, i, c)) {
            row.emplace_back();
          } else {
            row.push_back({false, std::string(PQgetvalue(r, i, c), std::size_t(PQgetlength(r, i, c)))});
          }
        }
      }
    }
    PQclear(r);
    return ok;
  }

  // Times leave as whole UTC milliseconds, whatever the session's zone. Without run ids the run
  // column is an empty text, which sends the rows to the grouping by connections in RunsSql.
  std::string RowsOfPeriod() const override {
    const std::string columns =
        "SELECT r.id::text AS id, r.station, r.port, r.operation, r.outcome, (extract(epoch FROM r.started_at) * "
        "1000)::bigint AS "
        "started_ms, (extract(epoch FROM r.ended_at) * 1000)::bigint AS ended_ms, r.serial, r.model, r.file_name, "
        "r.file_sha256, r.line_seq AS ord";
    return columns + (runs_ ? ", r.run" : ", ''::text AS run") + " FROM zvtool_records r" + Period();
  }
  // Without the table, a subquery with the same columns and no rows lets the LEFT JOIN in RunsSql
  // stay as it is and match nothing.
  std::string RunsTable() const override {
    return runs_ ? "zvtool_runs" : "(SELECT ''::text AS id, ''::text AS model, ''::text AS serial WHERE false)";
  }
  std::string MeasurementsOfPeriod() const override {
    if (!tests_) return "";
    return "SELECT m.idx, m.step, m.channel, m.quantity, m.unit, m.low, m.high, m.value FROM zvtool_measurements m "
           "JOIN zvtool_records r ON r.id = m.record_id" +
           Period();
  }
  std::string FailingStepOf(const std::string& id) const override {
    return tests_ ? "(SELECT t.failing_step FROM zvtool_tests t WHERE t.record_id = CAST(" + id + " AS uuid))"
                  : "NULL::text";
  }
  // floor comes first because a bare cast rounds: 2.7 would land in bin 3 instead of 2.
  std::string WholePartOf(const std::string& x) const override { return "CAST(floor(" + x + ") AS bigint)"; }
  // The order is that of $1, $2 and $3 in Period(). A missing day stays NULL and an empty station
  // stays an empty text, which that condition takes as no limit.
  Params SourceParams(const ReportQuery& q) const override {
    Params p(3);
    if (q.since) p[0] = DayText(*q.since);
    if (q.until) p[1] = DayText(*q.until);
    p[2] = q.station;
    return p;
  }
  std::string DayOf(const std::string& ms) const override {
    return "to_char(timestamptz 'epoch' + " + ms + " * interval '1 millisecond', 'YYYY-MM-DD')";
  }
  std::string HourOf(const std::string& ms) const override {
    return "CAST(extract(hour FROM timestamptz 'epoch' + " + ms + " * interval '1 millisecond') AS integer)";
  }
  // The search has no lower bound in time, since a unit's first run counts over the whole record.
  // Where run ids exist, rows that carry one count only when serial_held is set. The comparison is
  // strict, so a run is not earlier than itself.
  std::string EarlierRunOf(const std::string& serial, const std::string& ms) const override {
    const std::string at = "timestamptz 'epoch' + " + ms + " * interval '1 millisecond'";
    if (!runs_)
      return "EXISTS (SELECT 1 FROM zvtool_records e WHERE e.serial = " + serial + " AND e.started_at < " + at + ")";
    return "(EXISTS (SELECT 1 FROM zvtool_runs e WHERE e.serial = " + serial +
           " AND e.serial <> '' AND e.started_at < " + at +
           ") OR EXISTS (SELECT 1 FROM zvtool_records e WHERE e.serial = " + serial +
           " AND (e.serial_held OR e.run = '') AND e.started_at < " + at + "))";
  }
  std::string Zone() override {
    Rows rows;
    std::string ignored;
    if (!Run("SELECT current_setting('TimeZone')", {}, &rows, &ignored) || rows.empty()) return "";
    return rows[0][0].text;
  }

  bool ZoneRefused() const override { return zoneRefused_; }

  // The rows of the period and station, in the session's zone.
  static std::string Period() {
    // The dates become midnights in the session's zone. The last day is included by stopping
    // before the next one: an until of day 5 admits starts before 00:00 of day 6. Adding 1 to the
    // date, not 24 hours, keeps days with a clock change whole.
    return " WHERE ($1::date IS NULL OR (r.started_at >= $1::date::timestamptz AND r.ended_at >= "
           "$1::date::timestamptz)) AND ($2::date IS NULL OR r.started_at < ($2::date + 1)::timestamptz) "
           "AND ($3 = '' OR r.station = $3)";
  }

 private:
  std::unique_ptr<records::PgStore> store_;
  pg_conn* c_;
  bool zoneRefused_ = false;
  bool runs_ = true, tests_ = false;
};

}  // namespace

std::unique_ptr<Source> OpenPgSource(const std::string& url, std::string* error, bool* loginRefused) {
  records::PgStore::ConnectFailure why{};
  auto store = records::PgStore::Connect(url, 5, error, &why);
  if (loginRefused) *loginRefused = !store && why == records::PgStore::ConnectFailure::LoginRefused;
  if (!store) return nullptr;
  return std::make_unique<PgSource>(std::move(store));
}

}  // namespace zv::report
