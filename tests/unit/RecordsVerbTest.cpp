// `zvtool records`: its options from the command line's one table, checked
// strictly, with the exit status a script of the line sees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/Records.h"
#include "records/RecordStore.h"
#include "support/Json.h"

namespace zv::cli {
namespace {

#ifdef ZV_RECORDS_WITHOUT_STORES
constexpr bool kStores = false;
#else
constexpr bool kStores = true;
#endif

// A folder of its own for the record file (this test runs on Windows too).
class Folder {
 public:
  Folder() {
    path_ = std::filesystem::temp_directory_path() / ("zvrecverb-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path_);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct Printed {
  int code;
  std::string out, err;
  bool refusedByParser = false;
};

// As the program runs it: a command line refused by the parser is 2.
Printed Records(std::vector<std::string> words, const std::string& database) {
  words.insert(words.begin(), "records");
  Parsed p = ParseCommandLine(words);
  if (p.kind == Parsed::Kind::Error) return {ExitCode(Status::Usage), "", p.error, true};
  std::ostringstream out, err;
  int code = PrintRecords(p.invocation, {database, ""}, out, err);
  return {code, out.str(), err.str()};
}

TEST(RecordsVerb, OptionsAreCheckedStrictly) {
  Folder dir;
  const std::string db = dir / "records.sqlite";
  if (kStores) {
    std::string error;
    records::RecordStore::Options o;
    o.databasePath = db;
    auto rec = records::RecordStore::Open(o, &error);
    ASSERT_TRUE(rec) << error;
    // Five units of a ZV2002 (code 0931), numbers 001 to 005.
    for (int n = 1; n <= 5; ++n) {
      records::RowData r;
      r.id = records::NewRecordId();
      r.startedMs = 1765800000000 + n * 1000;
      r.endedMs = r.startedMs + 500;
      r.station = "line2-station4";
      r.port = "/dev/ttyUSB0";
      r.operation = records::Operation::Serial;
      r.model = "ZV2002";
      r.serial = "0931A12300" + std::to_string(n);
      r.outcome = records::Outcome::Success;
      ASSERT_TRUE(rec->Add(r, &error)) << error;
    }
  }
  struct Case {
    std::vector<std::string> words;
    int code;
    const char* says;  // in the message (2) or the rows printed (0)
  };
  const Case cases[] = {
      {{"--last", "2", "--json"}, 0, "0931A123004"},
      {{"--last=3"}, 0, "0931A123003"},
      {{"--last", "-1"}, 2, "--last takes a positive whole number, not '-1'"},
      {{"--last", "0"}, 2, "not '0'"},
      {{"--last", "1e3"}, 2, "not '1e3'"},
      {{"--last", "+5"}, 2, "not '+5'"},
      {{"--last", "99999999999999999999"}, 2, "positive whole number"},
      {{"--last"}, 2, "missing value after '--last'"},
      {{"--serial"}, 2, "missing value after '--serial'"},
      {{"--port"}, 2, "missing value after '--port'"},
      {{"--csv", "--json"}, 2, "--csv or --json, not both"},
      {{"--serial", "0931A123002"}, 0, "0931A123002"},
      {{"--serial", "A123002", "--model", "ZV2002"}, 0, "0931A123002"},
      {{"--serial", "0931A123002", "--model", "ZV2002"}, 0, "0931A123002"},
      {{"--serial", "0941A123002", "--model", "ZV2002"}, 2, "does not begin with 0931"},
      {{"--serial", "A123002"}, 2, "--model"},
      {{"--serial", "A12"}, 2, "序列号格式错误"},
      {{"--serial", "A123002", "--model", "ZV9999"}, 2, "unknown model ZV9999"},
      {{"--model", "ZV2002"}, 2, "--model with --serial"},
      {{"--since", "yesterday"}, 2, "not a date: yesterday"},
      {{"--port", "a", "--port", "b"}, 2, "one --port"},
      {{"--all"}, 2, "one --port"},
      {{"stray"}, 2, "records takes"},
  };
  for (const Case& c : cases) {
    const std::string line = testing::PrintToString(c.words);
    Printed r = Records(c.words, db);
    if (!kStores && !r.refusedByParser) {
      // Nothing to read in this build, whatever else the line asked.
      EXPECT_EQ(r.code, 1) << line;
      EXPECT_THAT(r.err, testing::HasSubstr("keeps no production record")) << line;
      continue;
    }
    EXPECT_EQ(r.code, c.code) << line << "\n" << r.err;
    EXPECT_THAT(c.code == 0 ? r.out : r.err, testing::HasSubstr(c.says)) << line;
  }
  if (!kStores) return;
  // The rows themselves: the newest N, and one unit's whichever way it was typed.
  auto rows = [&](std::vector<std::string> words) {
    std::vector<std::string> serials;
    std::istringstream in(Records(words, db).out);
    for (std::string l; std::getline(in, l);) serials.push_back(zvtest::Json::parse(l).at("serial").get<std::string>());
    return serials;
  };
  EXPECT_THAT(rows({"--json", "--last", "2"}), testing::ElementsAre("0931A123004", "0931A123005"));
  EXPECT_THAT(rows({"--json", "--serial", "A123002", "--model", "ZV2002"}), testing::ElementsAre("0931A123002"));
  EXPECT_THAT(rows({"--json"}), testing::SizeIs(5));
}

}  // namespace
}  // namespace zv::cli
