// What the record prints and reads as text: ids, typed dates, the CSV a
// spreadsheet opens, JSON lines, settings and masked server addresses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/Gbk.h"
#include "records/Export.h"
#include "records/LogFile.h"
#include "records/Settings.h"
#include "station/Store.h"
#include "support/RecordsFixture.h"

namespace zvtest {
namespace {

using namespace zv::records;

TEST(RecordId, IsATimeOrderedRandomUuid) {
  const auto shape = ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  std::int64_t before = NowUtcMs();
  for (int i = 0; i < 2000; ++i) {
    std::string id = NewRecordId();
    ASSERT_THAT(id, shape);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000u);
  // The first 48 bits are the time of creation in milliseconds.
  std::string id = NewRecordId();
  std::int64_t ms = std::stoll(id.substr(0, 8) + id.substr(9, 4), nullptr, 16);
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, NowUtcMs());
}

// Typed dates are local time; the test fixes the zone (UTC+8, no summer time).
TEST(RecordDate, TypedDatesInLocalTime) {
  setenv("TZ", "CST-8", 1);
  tzset();
  struct Case {
    const char* text;
    std::optional<std::int64_t> ms;
  };
  const Case cases[] = {
      {"2026-12-16", 1797350400000},           // 2026-12-15 16:00 UTC
      {"2026-12-16 08:30", 1797381000000},     //
      {"2026-12-16T08:30:15", 1797381015000},  //
      {"2026-02-31", std::nullopt},            // no such day
      {"2026-1-5", std::nullopt},              //
      {"2026-12-16 8:30", std::nullopt},       //
      {"2026-12-16 08:30:1", std::nullopt},    //
      {"yesterday", std::nullopt},             //
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLocalDate(c.text), c.ms) << c.text;
}

std::string GbkSafe(std::string_view s) { return zv::GbkToUtf8(zv::Utf8ToGbk(s)); }

TEST(RecordExport, CsvOpensCleanlyInASpreadsheet) {
  RowData r = FullRow(Operation::Firmware, Outcome::PortLost, 1);
  r.startedMs = 1765858848123;  // 2025-12-16 04:20:48.123 UTC
  r.endedMs = 1765858900468;
  r.fileName = "=HYPERLINK(\"http://x\",\"固件\").hex";
  r.serial = "+0931";
  r.model = "-ZV4001";
  r.station = "@line";
  r.usbProduct = "CP2102 \"USB\"";
  r.log = {"串口连接成功", "设备已断开 ✓"};  // U+2713 is not in GBK
  RowData plain = FullRow(Operation::Connect, Outcome::Success, 2);
  plain.startedMs = plain.endedMs = 0;
  plain.log = {};
  std::ostringstream out;
  WriteCsv(out, {r, plain}, CsvOptions{GbkSafe});
  std::string csv = out.str();

  ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  std::istringstream lines(csv.substr(3));
  std::string header, row1;
  std::getline(lines, header);
  EXPECT_EQ(header,
            "id,started_utc,ended_utc,station,port,usb_vendor,usb_product,usb_serial,operation,file_name,file_size,"
            "file_sha256,frames_sent,frames_acked,model,serial,outcome,log,run,operator\r");
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
  EXPECT_THAT(csv, testing::HasSubstr(",2025-12-16 04:20:48.123,2025-12-16 04:21:40.468,\"'@line\","));
  EXPECT_THAT(csv, testing::HasSubstr(",\"CP2102 \"\"USB\"\"\","));
  EXPECT_THAT(csv, testing::HasSubstr(",firmware,\"'=HYPERLINK(\"\"http://x\"\",\"\"固件\"\").hex\",524288,"));
  EXPECT_THAT(csv, testing::HasSubstr(
                       ",2048,1000,\"'-ZV4001\",\"'+0931\",port_lost,\"串口连接成功\n设备已断开 ?\",\"\",\"\"\r\n"));
  EXPECT_THAT(csv, testing::HasSubstr(",1970-01-01 00:00:00.000,1970-01-01 00:00:00.000,"));
  EXPECT_THAT(csv, testing::HasSubstr(",connect,\"\",,\"\",0,0,"));  // no file: an empty size cell
  // Nothing left that GBK cannot hold.
  EXPECT_EQ(GbkSafe(csv.substr(3)), csv.substr(3));
}

TEST(RecordExport, JsonLinesAreValidAndComplete) {
  RowData r = FullRow(Operation::Serial, Outcome::Refused, 3);
  r.startedMs = 1765858848123;
  r.endedMs = 1765858848500;
  r.fileName = "";
  r.fileSize.reset();
  r.serial = "a\"b\\c\td";
  r.log = {"bad \xff byte", "ctl \x01"};
  RowData r2 = FullRow(Operation::Mode, Outcome::Success, 4);
  std::ostringstream out;
  WriteJsonLines(out, {r, r2});
  std::istringstream in(out.str());
  std::string first, second, none;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_FALSE(std::getline(in, none));
  EXPECT_EQ(first, "{\"id\":\"" + r.id +
                       "\",\"started_ms\":1765858848123,\"ended_ms\":1765858848500,"
                       "\"started\":\"2025-12-16T04:20:48.123Z\",\"ended\":\"2025-12-16T04:20:48.500Z\","
                       "\"station\":\"line2-station4\",\"port\":\"/dev/ttyUSB3\",\"usb_vendor\":\"1a86\","
                       "\"usb_product\":\"7523\",\"usb_serial\":\"A5069RR4\",\"operation\":\"serial\","
                       "\"file_name\":\"\",\"file_size\":null,\"file_sha256\":\"\",\"frames_sent\":0,"
                       "\"frames_acked\":0,\"model\":\"ZV4001\",\"serial\":\"a\\\"b\\\\c\\td\","
                       "\"outcome\":\"refused\",\"log\":[\"bad \xEF\xBF\xBD byte\",\"ctl \\u0001\"],"
                       "\"run\":\"\",\"serial_held\":false,\"operator\":\"\"}");
  EXPECT_THAT(second, testing::HasSubstr("\"operation\":\"mode\""));
}

TEST(RecordSettings, PasswordsNeverShow) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"postgresql://line:s3cret@db.factory/zv", "postgresql://line:***@db.factory/zv"},
      {"postgres://line:p@ss:w@db:5432/zv?sslmode=require", "postgres://line:***@db:5432/zv?sslmode=require"},
      {"postgresql://line@db/zv?password=s3cret&sslmode=require",
       "postgresql://line@db/zv?password=***&sslmode=require"},
      {"postgresql://line@db/zv?sslmode=require&password=s3cret",
       "postgresql://line@db/zv?sslmode=require&password=***"},
      {"postgresql:///zv?host=/run/pg", "postgresql:///zv?host=/run/pg"},
      {"host=db user=line password=s3cret dbname=zv", "host=db user=line password=*** dbname=zv"},
      {"host=db password = 'it\\'s secret' dbname=zv", "host=db password = *** dbname=zv"},
      {"host=db mypassword=x", "host=db mypassword=x"},
      // the client key's pass phrase
      {"postgresql://line@db/zv?sslmode=verify-full&sslpassword=k3y&sslkey=a.key",
       "postgresql://line@db/zv?sslmode=verify-full&sslpassword=***&sslkey=a.key"},
      {"host=db sslpassword='k 3y' sslkey=a.key", "host=db sslpassword=*** sslkey=a.key"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskPassword(c.in), c.out) << c.in;
}

TEST(RecordSettings, FileAndXdgFolders) {
  ScratchDir dir;
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  EXPECT_EQ(DefaultDatabasePath(), dir / "data/zvtool/records.sqlite");
  EXPECT_EQ(DefaultLogDir(), dir / "data/zvtool/logs");
  EXPECT_EQ(DefaultSettingsPath(), dir / "config/zvtool/zvtool.conf");
  // A relative value is not a folder by the XDG rules: the home's is used.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  setenv("HOME", dir.path().c_str(), 1);
  EXPECT_EQ(DefaultDatabasePath(), dir / ".local/share/zvtool/records.sqlite");
  EXPECT_EQ(DefaultSettingsPath(), dir / ".config/zvtool/zvtool.conf");
  EXPECT_EQ(zv::station::DefaultStorePath(), dir / ".config/zvtool/station.conf");

  EXPECT_EQ(LoadSettings(dir / "missing.conf").recordsUrl, "");
  std::ofstream(dir / "zvtool.conf") << "# the line's server\n\n  records = postgresql://zv@db/line \r\nother=1\n";
  EXPECT_EQ(LoadSettings(dir / "zvtool.conf").recordsUrl, "postgresql://zv@db/line");
  // The server's certificate authority named beside the settings file.
  std::ofstream(dir / "tls.conf") << "records=postgresql://zv@db/line?sslmode=verify-full&sslrootcert=ca.crt\n";
  EXPECT_EQ(LoadSettings(dir / "tls.conf").recordsUrl,
            "postgresql://zv@db/line?sslmode=verify-full&sslrootcert=" + dir / "ca.crt");
}

// Relative files of a server setting are taken in the settings file's
// folder; absolute ones, other keys and a setting with none stay as written.
TEST(RecordSettings, FilesOfTheSettingAreTakenBesideItsFile) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"postgresql://zv@db/line?sslmode=verify-full&sslrootcert=ca.crt",
       "postgresql://zv@db/line?sslmode=verify-full&sslrootcert=C:/ProgramData/zvtool/ca.crt"},
      {"postgresql://zv@db/line?sslrootcert=certs%2Fline%20ca.crt&sslcert=me.crt&sslkey=me.key&sslcrl=x.crl",
       "postgresql://zv@db/line?sslrootcert=C:/ProgramData/zvtool/certs/line%20ca.crt"
       "&sslcert=C:/ProgramData/zvtool/me.crt&sslkey=C:/ProgramData/zvtool/me.key&sslcrl=C:/ProgramData/zvtool/x.crl"},
      {"postgresql://zv@db/line?sslrootcert=D:%5Ccerts%5Cca.crt",
       "postgresql://zv@db/line?sslrootcert=D:%5Ccerts%5Cca.crt"},
      {"postgresql://zv@db/line?sslrootcert=/etc/zvtool/ca.crt",
       "postgresql://zv@db/line?sslrootcert=/etc/zvtool/ca.crt"},
      {"postgresql://zv@db/line?application_name=ca.crt&sslrootcert=",
       "postgresql://zv@db/line?application_name=ca.crt&sslrootcert="},
      {"postgresql://zv:pw@db/line", "postgresql://zv:pw@db/line"},
      {"host=db sslmode=verify-full sslrootcert = ca.crt dbname=line",
       "host=db sslmode=verify-full sslrootcert = 'C:/ProgramData/zvtool/ca.crt' dbname=line"},
      {"host=db sslrootcert='line\\'s ca.crt'", "host=db sslrootcert='C:/ProgramData/zvtool/line\\'s ca.crt'"},
      {"host=db sslrootcert='/etc/zv tool/ca.crt'", "host=db sslrootcert='/etc/zv tool/ca.crt'"},
      {"host=db sslrootcert=my\\ ca.crt", "host=db sslrootcert='C:/ProgramData/zvtool/my ca.crt'"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithFilesIn(c.in, "C:/ProgramData/zvtool"), c.out) << c.in;
  EXPECT_EQ(WithFilesIn("host=db sslrootcert=ca.crt", ""), "host=db sslrootcert=ca.crt");
}

TEST(RecordLogFile, StampedLinesInOneFileADay) {
  setenv("TZ", "CST-8", 1);
  tzset();
  ScratchDir dir;
  std::int64_t now = 1797350399500;  // 2026-12-15 23:59:59.500 local
  LogFile log(dir / "logs", [&] { return now; });
  ASSERT_TRUE(log.Append("串口连接成功"));
  now += 600;  // past local midnight
  ASSERT_TRUE(log.Append("固件下载完成"));
  ASSERT_TRUE(log.Append("第二行"));

  auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(dir / "logs/zvtool-2026-12-15.log"), "2026-12-15 23:59:59.500 串口连接成功\n");
  EXPECT_EQ(read(dir / "logs/zvtool-2026-12-16.log"),
            "2026-12-16 00:00:00.100 固件下载完成\n2026-12-16 00:00:00.100 第二行\n");
  // Appends to what an earlier run left.
  LogFile again(dir / "logs", [&] { return now; });
  ASSERT_TRUE(again.Append("再次启动"));
  EXPECT_THAT(read(dir / "logs/zvtool-2026-12-16.log"),
              testing::EndsWith("第二行\n2026-12-16 00:00:00.100 再次启动\n"));
}

}  // namespace
}  // namespace zvtest
