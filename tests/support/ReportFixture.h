// A record of known units for the line report's tests, in the zone UTC+8
// (China's time, as the stations keep it). Its figures are worked out by
// hand in the tests that read it; the runs are listed here in time order.
//
//   run  day    local  station port          unit  firmware  steps (all success but the last named)  took
//   R0   01-03  15:00  line-a  /dev/ttyUSB0  S007  fw_v1     connect firmware serial                 60 s
//   R1   01-04  09:00  line-a  /dev/ttyUSB0  S001  fw_v1     connect firmware serial                 60 s
//   R2   01-04  09:10  line-a  /dev/ttyUSB1  S002  fw_v1     connect, firmware no_reply              30 s
//   R3   01-04  09:20  line-b  /dev/ttyUSB0  -     -         connect refused                          1 s
//   R4   01-04  10:00  line-a  /dev/ttyUSB1  S002  fw_v1     connect firmware serial                 62 s
//   R10  01-04  11:00  line-a  /dev/ttyUSB0  S007  -         connect, picture cancelled              20 s
//   R5   01-05  09:00  line-a  /dev/ttyUSB0  S004  fw_v2     connect, firmware no_reply              30 s
//   R6   01-05  09:05  line-b  /dev/ttyUSB0  S005  fw_v2     connect firmware, serial refused        70 s
//   R7   01-05  09:30  line-a  /dev/ttyUSB0  S004  fw_v2     connect, firmware no_reply              31 s
//   R8   01-05  11:00  line-b  /dev/ttyUSB0  S006  fw_v2     connect firmware serial                 64 s
//   R9   01-05  11:30  line-a  /dev/ttyUSB1  S001  fw_v2     connect firmware serial                 66 s
//   R11  01-05  14:00  line-b  /dev/ttyUSB0  S008  fw_v2     connect firmware serial                 58 s
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "records/RowData.h"

namespace zvtest {

inline constexpr const char* kFixtureZone = "Asia/Shanghai";
inline constexpr const char* kFixturePosixZone = "CST-8";  // the same, without the zone database
inline constexpr const char* kFw1 = "fw_v1.hex";
inline constexpr const char* kFw2 = "fw_v2.hex";
inline const std::string kSha1(64, 'a');
inline const std::string kSha2(64, 'b');

// The station's days are its local time: the fixture's zone while this lives.
class StationZone {
 public:
  StationZone() {
    const char* tz = std::getenv("TZ");
    if (tz) saved_ = tz, had_ = true;
    setenv("TZ", kFixturePosixZone, 1);
    tzset();
  }
  ~StationZone() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

// UTC ms of a local (UTC+8) time in January 2027.
inline std::int64_t FixtureMs(int day, int hour, int minute) {
  constexpr std::int64_t kJan3Utc = 1798934400000;  // 2027-01-03 00:00 UTC
  return kJan3Utc + std::int64_t(day - 3) * 86400000 + (std::int64_t(hour - 8) * 60 + minute) * 60000;
}

struct FixtureStep {
  zv::records::Operation op;
  zv::records::Outcome outcome = zv::records::Outcome::Success;
};

// One run's rows: its steps one after another, the last ending `seconds` after the start.
inline std::vector<zv::records::RowData> FixtureRun(const std::string& station, const std::string& port, int day,
                                                    int hour, int minute, const std::string& serial, int firmware,
                                                    std::vector<FixtureStep> steps, int seconds) {
  using namespace zv::records;
  std::vector<RowData> rows;
  const std::int64_t start = FixtureMs(day, hour, minute);
  const std::int64_t each = std::int64_t(seconds) * 1000 / std::int64_t(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    RowData r;
    r.id = NewRecordId();
    r.startedMs = start + std::int64_t(i) * each;
    r.endedMs = i + 1 == steps.size() ? start + std::int64_t(seconds) * 1000 : r.startedMs + each;
    r.station = station;
    r.port = port;
    r.operation = steps[i].op;
    r.outcome = steps[i].outcome;
    if (r.operation == Operation::Firmware) {
      r.fileName = firmware == 1 ? kFw1 : kFw2;
      r.fileSha256 = firmware == 1 ? kSha1 : kSha2;
      r.fileSize = 4096;
    }
    r.serial = serial;
    if (!serial.empty()) r.model = "ZV4001";
    rows.push_back(r);
  }
  return rows;
}

inline std::vector<zv::records::RowData> ReportFixtureRows() {
  using zv::records::Operation;
  using zv::records::Outcome;
  const FixtureStep connect{Operation::Connect}, firmware{Operation::Firmware}, serial{Operation::Serial};
  const FixtureStep noReply{Operation::Firmware, Outcome::NoReply};
  std::vector<std::vector<zv::records::RowData>> runs = {
      FixtureRun("line-a", "/dev/ttyUSB0", 3, 15, 0, "S007", 1, {connect, firmware, serial}, 60),
      FixtureRun("line-a", "/dev/ttyUSB0", 4, 9, 0, "S001", 1, {connect, firmware, serial}, 60),
      FixtureRun("line-a", "/dev/ttyUSB1", 4, 9, 10, "S002", 1, {connect, noReply}, 30),
      FixtureRun("line-b", "/dev/ttyUSB0", 4, 9, 20, "", 0, {{Operation::Connect, Outcome::Refused}}, 1),
      FixtureRun("line-a", "/dev/ttyUSB1", 4, 10, 0, "S002", 1, {connect, firmware, serial}, 62),
      FixtureRun("line-a", "/dev/ttyUSB0", 4, 11, 0, "S007", 0, {connect, {Operation::Picture, Outcome::Cancelled}},
                 20),
      FixtureRun("line-a", "/dev/ttyUSB0", 5, 9, 0, "S004", 2, {connect, noReply}, 30),
      FixtureRun("line-b", "/dev/ttyUSB0", 5, 9, 5, "S005", 2,
                 {connect, firmware, {Operation::Serial, Outcome::Refused}}, 70),
      FixtureRun("line-a", "/dev/ttyUSB0", 5, 9, 30, "S004", 2, {connect, noReply}, 31),
      FixtureRun("line-b", "/dev/ttyUSB0", 5, 11, 0, "S006", 2, {connect, firmware, serial}, 64),
      FixtureRun("line-a", "/dev/ttyUSB1", 5, 11, 30, "S001", 2, {connect, firmware, serial}, 66),
      FixtureRun("line-b", "/dev/ttyUSB0", 5, 14, 0, "S008", 2, {connect, firmware, serial}, 58),
  };
  std::vector<zv::records::RowData> rows;
  for (auto& run : runs) rows.insert(rows.end(), run.begin(), run.end());
  return rows;
}

// Five units' functional tests on 2027-01-04 from 09:00: CH1's voltage
// 4.97 4.99 5.01 5.03 5.05 V (limits 4.95 to 5.05), CH2's current 0.50 0.52
// 0.55 0.58 0.61 A (limits 0.45 to 0.60), so the last unit fails its step
// "ch2-load".
inline std::vector<zv::records::RowData> MeasurementFixtureRows() {
  using zv::records::MeasurementRow;
  using zv::records::Operation;
  using zv::records::Outcome;
  const double volts[] = {4.97, 4.99, 5.01, 5.03, 5.05};
  const double amps[] = {0.50, 0.52, 0.55, 0.58, 0.61};
  std::vector<zv::records::RowData> out;
  for (int u = 0; u < 5; ++u) {
    const bool pass = amps[u] <= 0.60;
    auto rows = FixtureRun("line-a", "/dev/ttyUSB0", 4, 9, 10 * u, "T00" + std::to_string(u), 1,
                           {{Operation::Connect}, {Operation::Test, pass ? Outcome::Success : Outcome::Failed}}, 30);
    zv::records::TestFacts t;
    t.plan = "zv4001-final";
    t.verdict = pass ? "pass" : "fail";
    if (!pass) t.failingStep = "ch2-load";
    t.measurements.push_back(
        MeasurementRow{"ch1-output", "CH1", "V", volts[u], "V", 4.95, 5.05, true, rows[1].startedMs});
    t.measurements.push_back(MeasurementRow{"ch2-load", "CH2", "I", amps[u], "A", 0.45, 0.60, pass, rows[1].startedMs});
    rows[1].test = t;
    out.insert(out.end(), rows.begin(), rows.end());
  }
  return out;
}

}  // namespace zvtest
