// Where the report's figures are computed: this station's SQLite file or the
// line's PostgreSQL server. Both answer the same SQL over the same working
// tables; what differs (the record's own tables and columns, local days and
// hours) each says in its own words. The figures come back aggregated: no
// query returns the record's rows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/Figures.h"

namespace zv::report {

class Source {
 public:
  struct Cell {
    bool null = true;
    std::string text;  // numbers as text, doubles with every digit
  };
  using Rows = std::vector<std::vector<Cell>>;
  using Params = std::vector<std::optional<std::string>>;

  virtual ~Source() = default;

  // Sets up the period's time zone (a zone the server does not know is an
  // error) and anything else the queries need. False with *error.
  virtual bool Begin(const ReportQuery& query, std::string* error) = 0;
  // One statement; $1, $2 ... are its parameters, always given as text and
  // CAST where a number is meant. `rows` may be null for a statement
  // without rows.
  virtual bool Run(const std::string& sql, const Params& params, Rows* rows, std::string* error) = 0;

  // The record's rows of the period and station, as the columns id (the
  // row's, a UUID), station, port, operation, outcome, started_ms, ended_ms,
  // serial, model, file_name, file_sha256, ord (commit order) and run (its
  // run's id, '' for rows older than run ids); with SourceParams(). Rows of
  // operations still running are left out.
  virtual std::string RowsOfPeriod() const = 0;
  virtual Params SourceParams(const ReportQuery& query) const = 0;
  // The runs' own rows (id, model, serial), or an empty table with those columns.
  virtual std::string RunsTable() const = 0;
  // The measurements of the period's test rows, as idx, step, channel,
  // quantity, unit, low, high, value; with SourceParams(). Empty: the record
  // keeps none.
  virtual std::string MeasurementsOfPeriod() const = 0;
  // SQL for the failing step of the plan of the test row whose id is `id` (NULL for others).
  virtual std::string FailingStepOf(const std::string& id) const = 0;
  // SQL for the whole part of a number that is not negative.
  virtual std::string WholePartOf(const std::string& x) const = 0;
  // SQL for a UTC millisecond expression's local day ("YYYY-MM-DD") and hour (0..23).
  virtual std::string DayOf(const std::string& ms) const = 0;
  virtual std::string HourOf(const std::string& ms) const = 0;
  // A condition: the record has a run of the unit with serial number
  // `serial` that began before `ms`.
  virtual std::string EarlierRunOf(const std::string& serial, const std::string& ms) const = 0;
  // The zone the days are counted in, as the report names it ("" = this station's local time).
  virtual std::string Zone() = 0;
  // The last failure was a time zone the database does not know.
  virtual bool ZoneRefused() const { return false; }
};

// This station's record file, opened to read only (nullptr and *error when
// it cannot be opened; a file that is not there is an empty record).
std::unique_ptr<Source> OpenSqliteSource(const std::string& path, std::string* error);

// The figures of the query's period. False with *error when a query failed.
bool ComputeReport(Source& source, const ReportQuery& query, Report* out, std::string* error);

}  // namespace zv::report
