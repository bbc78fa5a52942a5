// A small record of known units for the records view: two stations, two
// models, ports, days (local time), failures of two causes, and a unit with
// two runs. Each row is named r1..r7 by the last digits of its id, so a
// test says which rows it expects by name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "records/RowData.h"

namespace zvtest {

struct ViewFixture {
  std::vector<zv::records::RowData> rows;
  std::vector<zv::records::Run> runs;
};

inline std::string ViewRowId(int n) { return "018f0000-0000-7000-8000-00000000000" + std::to_string(n); }

// The row's name for a test: "r3" for ViewRowId(3).
inline std::string ViewRowName(const std::string& id) { return "r" + id.substr(id.size() - 1); }

inline ViewFixture MakeViewFixture() {
  using zv::records::Operation;
  using zv::records::Outcome;
  struct Row {
    int n;
    const char* started;  // local time
    int seconds;          // how long it took
    const char* station;
    const char* port;
    const char* model;
    const char* serial;
    Operation op;
    Outcome outcome;
    int frames;
    const char* run;
  };
  // Unit 09310000002 failed its first run on ttyUSB0 (r2, r3) and passed on
  // ttyUSB1 (r4). r7 began on the 5th and ended on the 6th: a day of the 5th.
  const Row table[] = {
      {1, "2027-01-03 10:00:00", 40, "st-1", "/dev/ttyUSB0", "ZV4001", "09310000001", Operation::Firmware,
       Outcome::Success, 300, "run-a"},
      {2, "2027-01-04 08:59:00", 1, "st-1", "/dev/ttyUSB0", "ZV4001", "09310000002", Operation::Connect,
       Outcome::Success, 0, "run-b"},
      {3, "2027-01-04 09:00:00", 12, "st-1", "/dev/ttyUSB0", "ZV4001", "09310000002", Operation::Firmware,
       Outcome::NoReply, 20, "run-b"},
      {4, "2027-01-04 09:30:00", 45, "st-1", "/dev/ttyUSB1", "ZV4001", "09310000002", Operation::Firmware,
       Outcome::Success, 1000, "run-c"},
      {5, "2027-01-04 10:00:00", 8, "st-2", "/dev/ttyUSB0", "ZV2002", "09320000003", Operation::Picture,
       Outcome::PortLost, 5, "run-d"},
      {6, "2027-01-05 08:00:00", 2, "st-2", "/dev/ttyUSB1", "ZV2002", "09320000004", Operation::Serial,
       Outcome::Success, 0, "run-e"},
      {7, "2027-01-05 23:59:00", 120, "st-2", "/dev/ttyUSB1", "ZV2002", "09320000005", Operation::Firmware,
       Outcome::Success, 100, "run-f"},
  };
  ViewFixture f;
  std::map<std::string, zv::records::Run> runs;
  for (const Row& t : table) {
    zv::records::RowData r;
    r.id = ViewRowId(t.n);
    r.startedMs = *zv::records::ParseLocalDate(t.started);
    r.endedMs = r.startedMs + t.seconds * 1000;
    r.station = t.station;
    r.port = t.port;
    r.operation = t.op;
    if (t.op == Operation::Firmware || t.op == Operation::Picture) {
      r.fileName = t.op == Operation::Firmware ? "ZV40_v2.hex" : "boot.bmp";
      r.fileSize = 4096;
      r.fileSha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
      r.framesSent = t.frames;
      r.framesAcked = t.outcome == Outcome::Success ? t.frames : t.frames / 2;
    }
    r.model = t.model;
    r.serial = t.serial;
    r.outcome = t.outcome;
    r.log = {t.outcome == Outcome::Success ? "ok" : "failed"};
    r.run = t.run;
    f.rows.push_back(r);
    zv::records::Run& run = runs[t.run];
    if (run.id.empty()) {
      run.id = t.run;
      run.startedMs = r.startedMs;
      run.station = t.station;
      run.port = t.port;
      run.operatorName = "op";
      run.model = t.model;
      run.serial = t.serial;
    }
    run.endedMs = r.endedMs;
    if (run.outcome == Outcome::Success) run.outcome = t.outcome;
  }
  for (auto& [id, run] : runs) f.runs.push_back(run);
  return f;
}

}  // namespace zvtest
