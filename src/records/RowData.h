// One row of the production record: what one operation did to one instrument, kept so
// that a factory can answer months later which firmware went into a unit,
// when, at which station, and whether it worked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::records {

enum class Operation { Connect, Firmware, Picture, Serial, Mode, Console, Test };
// Interrupted: the operation never reached its end (the process was killed,
// the power went, or its row was dropped unfinished). Failed: the unit
// failed its test (a limit, an expected reply, the operator's FAIL).
enum class Outcome { Success, Refused, NoReply, PortLost, Cancelled, FileError, Interrupted, Failed };

// Stable names: they are what the databases store and what the exports
// print, so they never change with the enums' order.
std::string_view Name(Operation op);
std::string_view Name(Outcome outcome);
std::optional<Operation> ParseOperation(std::string_view name);
std::optional<Outcome> ParseOutcome(std::string_view name);

// One measurement of a test, against its limits.
struct MeasurementRow {
  std::string step;      // the plan's name for the step
  std::string channel;   // CH1, CH2
  std::string quantity;  // V, I, P
  double value = 0;
  std::string unit;  // V, A, W
  double low = 0, high = 0;
  bool pass = false;
  std::int64_t timeMs = 0;  // UTC ms
};

// What a test row holds beyond the row itself (whose file name and
// SHA-256 are the plan's file and digest).
struct TestFacts {
  std::string plan;         // the plan's name
  std::string verdict;      // pass, fail, error
  std::string failingStep;  // the first step that did not pass; empty when all did
  std::vector<MeasurementRow> measurements;
};

struct RowData {
  std::string id;              // made on the station (NewRecordId), the key everywhere
  std::int64_t startedMs = 0;  // UTC, milliseconds since the epoch
  std::int64_t endedMs = 0;
  std::string station;                           // host name
  std::string port;                              // device path
  std::string usbVendor, usbProduct, usbSerial;  // empty where the adapter has none
  Operation operation = Operation::Connect;
  // Transfers only; an operation without a file leaves them empty.
  std::string fileName;
  std::optional<std::int64_t> fileSize;
  std::string fileSha256;  // lower-case hex of the bytes sent
  std::int64_t framesSent = 0;
  std::int64_t framesAcked = 0;
  // The unit's model and serial number: a serial row's own number (also
  // one the instrument did not confirm); any row of a run that wrote one
  // with success reads that run's number back (through the run's row).
  std::string model, serial;
  Outcome outcome = Outcome::Success;
  std::vector<std::string> log;  // the activity-log lines the operation produced
  std::string run;               // the unit's run (NewRecordId); empty for rows older than runs
  // A serial row whose number the unit holds or may hold: written with
  // success, or sent and never answered (silence, garbage, a lost port).
  // Such a number is taken for every other unit.
  bool serialHeld = false;
  std::string operatorName;       // read back from the run; not stored in the row itself
  std::optional<TestFacts> test;  // a test row's plan, verdict and measurements (kept beside the row)
};

// A unit's run: from its connect to its release or the loss of its port.
// Its rows name it by id; the run's row holds who and what the unit is.
struct Run {
  std::string id;
  std::int64_t startedMs = 0;
  std::optional<std::int64_t> endedMs;  // nothing while it goes on
  std::string station, port;
  std::string usbVendor, usbProduct, usbSerial;
  std::string operatorName;
  std::string model, serial;  // once a serial number was written with success
  // The first operation of the run that did not succeed (success while all
  // did); port_lost when the port went; interrupted when the tool died.
  Outcome outcome = Outcome::Success;
};

// Where a serial number is taken: the row that wrote it (or sent it
// unconfirmed), or another station's block of the series that holds it.
struct SerialHolder {
  std::string serial;
  std::string station, port, operatorName;
  std::int64_t whenMs = 0;
  bool maybe = false;  // sent and never confirmed: the unit may hold it
  bool block = false;  // inside a block of the line's series another station holds
};

// What a look-up of a serial number found.
struct SerialLookUp {
  std::optional<SerialHolder> holder;  // nothing: the number is free
  bool lineAsked = false;              // the line's server answered
  bool lineUnreachable = false;        // a server is configured and did not answer: this station only
  std::string error;                   // why the line was not asked, for standard error or a trace
};

// What `zvtool records` asks for; empty members do not filter.
struct Filter {
  std::string serial;                   // exact serial number
  bool serialContains = false;          // `serial` anywhere in it (the window's filter)
  std::optional<std::int64_t> sinceMs;  // ended at or after, UTC ms
  std::string port;                     // exact port path
  bool failedOnly = false;              // every outcome but success
  std::size_t limit = 0;                // 0: all; else the newest `limit` rows
  // Began at or after `fromMs` and before `toMs` (UTC ms): the records
  // view's period, whole local days counted as the line report counts them.
  std::optional<std::int64_t> fromMs, toMs;
  std::string model;    // exact model name, as the row or its run knows it
  std::string station;  // exact station name
  std::string run;      // the rows of one run
};

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DDTHH:MM:SS", local time, as
// an operator types it; nullopt when it is none of these.
std::optional<std::int64_t> ParseLocalDate(std::string_view text);

// A UUID version 7: the first 48 bits are the creation time in milliseconds,
// so ids sort roughly by time, and 74 random bits from the system's random
// source make ids of different stations collide with negligible chance.
std::string NewRecordId();

std::int64_t NowUtcMs();

// Log lines are stored as one text, one line per line.
std::string JoinLog(const std::vector<std::string>& lines);
std::vector<std::string> SplitLog(std::string_view text);

// Both stores read a row back in the same twenty-one columns, in this order:
// id, start, end, station, port, USB vendor, product and serial, operation,
// file name, file size (null without a file), SHA-256, frames sent and
// acknowledged, model, serial number, outcome, log, run, serial held (0 or
// 1), operator (from the run). `row` reads the column at an index through
// text(i), int64(i) and isNull(i).
template <class Columns>
RowData RowFromColumns(Columns&& row, int first = 0) {
  RowData r;
  int c = first;
  r.id = row.text(c++);
  r.startedMs = row.int64(c++);
  r.endedMs = row.int64(c++);
  r.station = row.text(c++);
  r.port = row.text(c++);
  r.usbVendor = row.text(c++);
  r.usbProduct = row.text(c++);
  r.usbSerial = row.text(c++);
  r.operation = ParseOperation(row.text(c++)).value_or(Operation::Connect);
  r.fileName = row.text(c++);
  if (!row.isNull(c)) r.fileSize = row.int64(c);
  ++c;
  r.fileSha256 = row.text(c++);
  r.framesSent = row.int64(c++);
  r.framesAcked = row.int64(c++);
  r.model = row.text(c++);
  r.serial = row.text(c++);
  r.outcome = ParseOutcome(row.text(c++)).value_or(Outcome::Success);
  r.log = SplitLog(row.text(c++));
  r.run = row.text(c++);
  r.serialHeld = row.int64(c++) != 0;
  r.operatorName = row.text(c++);
  return r;
}

}  // namespace zv::records
