/*
 * Writes record rows to a stream in two forms. WriteCsv prints a fixed header and one line a row,
 * sending free text through CsvText for quoting and printing times, counts and enum names bare.
 * WriteJsonLines prints one object a row, followed by that row's measurements if it has a test.
 * Both get their calendar times from ToCivil by way of FormatIso, so they agree to the
 * millisecond.
 */
#include "records/Export.h"

#include <array>
#include <cstdio>

#include "platform/Json.h"

namespace zv::records {
namespace {

struct Civil {
  int year, month, day, hour, minute, second, milli;
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's
// civil_from_days), so formatting needs neither gmtime nor its static buffer.
Civil ToCivil(std::int64_t ms) {
  // Rounds down, not towards zero, so that rest is never negative: -1 ms gives day -1 and rest
  // 86399999, which is 23:59:59.999 on 1969-12-31.
  std::int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  std::int64_t rest = ms - days * 86400000;
  // Counts from 1 March of year 0, so a leap day falls at the end of its counted year. For ms = 0,
  // z = 719468 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence 1 January; the
  // correction for January and February below makes the year 1970.
  std::int64_t z = days + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  Civil c;
  c.day = int(doy - (153 * mp + 2) / 5 + 1);
  c.month = int(mp < 10 ? mp + 3 : mp - 9);
  c.year = int(yoe + era * 400 + (c.month <= 2));
  c.hour = int(rest / 3600000);
  c.minute = int(rest / 60000 % 60);
  c.second = int(rest / 1000 % 60);
  c.milli = int(rest % 1000);
  return c;
}

std::string FormatIso(std::int64_t ms) {
  Civil c = ToCivil(ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", c.year, c.month, c.day, c.hour, c.minute,
                c.second, c.milli);
  return buf;
}

void CsvText(std::ostream& out, std::string text, const CsvOptions& o) {
  // The mapping runs first, so the formula test below looks at the characters that are really
  // written.
  if (o.gbkSafe) text = o.gbkSafe(text);
  out << '"';
  if (!text.empty() &&
      (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' || text[0] == '\r')) {
    out << '\'';
  }
  for (char ch : text) {
    // A quote inside the cell is doubled, so a"b is written as "a""b".
    if (ch == '"') out << '"';
    out << ch;
  }
  out << '"';
}

// Columns added later go at the end, so a sheet made for the earlier ones still reads.
constexpr std::array<const char*, 20> kHeader = {
    "id",         "started_utc", "ended_utc", "station",   "port",        "usb_vendor",  "usb_product",
    "usb_serial", "operation",   "file_name", "file_size", "file_sha256", "frames_sent", "frames_acked",
    "model",      "serial",      "outcome",   "log",       "run",         "operator"};

}  // namespace

std::string FormatUtc(std::int64_t ms) {
  std::string s = FormatIso(ms);
  // Index 10 is the T only while the year prints as four characters.
  s[10] = ' ';
  s.pop_back();
  return s;
}

void WriteCsv(std::ostream& out, const std::vector<RowData>& rows, const CsvOptions& o) {
  out << "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < kHeader.size(); ++i) out << (i ? "," : "") << kHeader[i];
  out << "\r\n";
  for (const RowData& r : rows) {
    auto text = [&](const std::string& s) {
      CsvText(out, s, o);
      out << ',';
    };
    // The cells below must stay in the order of kHeader, so a new column needs a change in both
    // places.
    text(r.id);
    out << FormatUtc(r.startedMs) << ',' << FormatUtc(r.endedMs) << ',';
    text(r.station);
    text(r.port);
    text(r.usbVendor);
    text(r.usbProduct);
    text(r.usbSerial);
    out << Name(r.operation) << ',';
    text(r.fileName);
    // An unknown size leaves the cell empty, which keeps it apart from a file of 0 bytes.
    if (r.fileSize) out << *r.fileSize;
    out << ',';
    text(r.fileSha256);
    out << r.framesSent << ',' << r.framesAcked << ',';
    text(r.model);
    text(r.serial);
    out << Name(r.outcome) << ',';
    CsvText(out, JoinLog(r.log), o);
    out << ',';
    CsvText(out, r.run, o);
    out << ',';
    // The last column goes without the comma that text() would add.
    CsvText(out, r.operatorName, o);
    out << "\r\n";
  }
}

void WriteJsonLines(std::ostream& out, const std::vector<RowData>& rows) {
  for (const RowData& r : rows) {
    // serial_held is written in this form only; kHeader has no column for it.
    Json row = {{"id", r.id},
                {"started_ms", r.startedMs},
                {"ended_ms", r.endedMs},
                {"started", FormatIso(r.startedMs)},
                {"ended", FormatIso(r.endedMs)},
                {"station", r.station},
                {"port", r.port},
                {"usb_vendor", r.usbVendor},
                {"usb_product", r.usbProduct},
                {"usb_serial", r.usbSerial},
                {"operation", std::string(Name(r.operation))},
                {"file_name", r.fileName},
                {"file_size", r.fileSize ? Json(*r.fileSize) : Json(nullptr)},
                {"file_sha256", r.fileSha256},
                {"frames_sent", r.framesSent},
                {"frames_acked", r.framesAcked},
                {"model", r.model},
                {"serial", r.serial},
                {"outcome", std::string(Name(r.outcome))},
                {"log", r.log},
                {"run", r.run},
                {"serial_held", r.serialHeld},
                {"operator", r.operatorName}};
    // A row without a test lacks these three keys altogether; they are not null.
    if (r.test) {
      row["plan"] = r.test->plan;
      row["verdict"] = r.test->verdict;
      row["failing_step"] = r.test->failingStep;
    }
    out << JsonText(row) << '\n';
    // A test's measurements follow its row, one object each.
    if (!r.test) continue;
    for (const MeasurementRow& m : r.test->measurements) {
      Json j = {{"type", "measurement"},
                {"record_id", r.id},
                {"serial", r.serial},
                {"step", m.step},
                {"channel", m.channel},
                {"quantity", m.quantity},
                {"value", m.value},
                {"unit", m.unit},
                {"low", m.low},
                {"high", m.high},
                {"verdict", m.pass ? "pass" : "fail"},
                {"time_ms", m.timeMs},
                {"time", FormatIso(m.timeMs)}};
      out << JsonText(j) << '\n';
    }
  }
}

}  // namespace zv::records
