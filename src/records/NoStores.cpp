// The record without its stores, for a build that has neither SQLite's nor
// PostgreSQL's client library: Open never makes a RecordStore, so a Record
// keeps its operations and the daily log file but stores no row.
#include "records/RecordStore.h"

namespace zv::records {

// Only so that a RecordStore can be named and destroyed; none is ever made.
class SqliteStore {};
class PgStore {};

// No server is ever asked: any setting is as good as none.
bool CheckServerSetting(const std::string&, std::string*, bool* password) {
  if (password) *password = false;
  return true;
}

bool RecordStore::Built() { return false; }

std::unique_ptr<RecordStore> RecordStore::Open(Options, std::string* error) {
  if (error) *error = "this build of zvtool keeps no production record";
  return nullptr;
}

RecordStore::~RecordStore() = default;

bool RecordStore::Add(const RowData&, std::string* error) {
  if (error) *error = "this build of zvtool keeps no production record";
  return false;
}

std::vector<RowData> RecordStore::Query(const Filter&, std::string* error) {
  if (error) *error = "this build of zvtool keeps no production record";
  return {};
}

std::vector<RowData> RecordStore::Read(const Filter& filter, bool, bool* fromLine, std::string*, std::string* error) {
  if (fromLine) *fromLine = false;
  return Query(filter, error);
}

std::vector<Run> RecordStore::ReadRuns(const std::vector<std::string>&, bool, std::string*) { return {}; }

std::int64_t RecordStore::PendingCount() { return 0; }

bool RecordStore::Begin(const RowData&, std::string*) { return true; }

bool RecordStore::Discard(const std::string&, std::string*) { return true; }

bool RecordStore::WaitDelivered(std::chrono::milliseconds) { return true; }

bool RecordStore::WaitSettled(std::chrono::milliseconds) { return true; }

}  // namespace zv::records

namespace zv::records {

bool RecordStore::PutRun(const Run&, std::string*) { return true; }

std::vector<Run> RecordStore::Runs(const std::vector<std::string>&, std::string*) { return {}; }

SerialLookUp RecordStore::LookUpSerial(const std::string&, const std::string&) { return {}; }

SeriesDraw RecordStore::DrawUnit(const std::string&, int, const std::string&, const std::string&) {
  SeriesDraw d;
  d.error = "this build of zvtool keeps no production record";
  return d;
}

}  // namespace zv::records
