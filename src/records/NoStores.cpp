// The record without its stores, for a build that has neither SQLite's nor
// PostgreSQL's client library: Open never makes a Recorder, so a Journal
// keeps its operations and the daily log file but stores no row.
#include "records/Recorder.h"

namespace zv::records {

// Only so that a Recorder can be named and destroyed; none is ever made.
class SqliteStore {};
class PgStore {};

// No server is ever asked: any setting is as good as none.
bool CheckServerSetting(const std::string&, std::string*, bool* password) {
  if (password) *password = false;
  return true;
}

bool Recorder::Built() { return false; }

std::unique_ptr<Recorder> Recorder::Open(Options, std::string* error) {
  if (error) *error = "this build of zvtool keeps no production record";
  return nullptr;
}

Recorder::~Recorder() = default;

bool Recorder::Add(const RowData&, std::string* error) {
  if (error) *error = "this build of zvtool keeps no production record";
  return false;
}

std::vector<RowData> Recorder::Query(const Filter&, std::string* error) {
  if (error) *error = "this build of zvtool keeps no production record";
  return {};
}

std::vector<RowData> Recorder::Read(const Filter& filter, bool, bool* fromLine, std::string*, std::string* error) {
  if (fromLine) *fromLine = false;
  return Query(filter, error);
}

std::vector<Run> Recorder::ReadRuns(const std::vector<std::string>&, bool, std::string*) { return {}; }

std::int64_t Recorder::PendingCount() { return 0; }

bool Recorder::Begin(const RowData&, std::string*) { return true; }

bool Recorder::Discard(const std::string&, std::string*) { return true; }

bool Recorder::WaitDelivered(std::chrono::milliseconds) { return true; }

bool Recorder::WaitSettled(std::chrono::milliseconds) { return true; }

}  // namespace zv::records

namespace zv::records {

bool Recorder::PutRun(const Run&, std::string*) { return true; }

std::vector<Run> Recorder::Runs(const std::vector<std::string>&, std::string*) { return {}; }

SerialLookUp Recorder::LookUpSerial(const std::string&, const std::string&) { return {}; }

SeriesDraw Recorder::DrawUnit(const std::string&, int, const std::string&, const std::string&) {
  SeriesDraw d;
  d.error = "this build of zvtool keeps no production record";
  return d;
}

}  // namespace zv::records
