// `zvtool report` on this station's record: its options, its three outputs
// and its exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/Report.h"
#include "records/SqliteStore.h"
#include "support/Json.h"
#include "support/RecordsFixture.h"
#include "support/ReportFixture.h"

namespace zvtest {
namespace {

using testing::HasSubstr;

// Seeds a scratch database with fixture rows, runs the report verb on it and checks the exit
// status, standard output and standard error. Most tests go through the fixture's Report() helper,
// which parses the words, prints into string streams and hands everything back as one value. SetUp
// must have filled the database first, as Report() passes on only its path. The last test needs
// ZV_TOOL_PATH at build time and runs the built program through a shell instead.
struct Printed {
  int code;
  std::string out, err;
};

class ReportVerb : public testing::Test {
 protected:
  // A failed ASSERT here leaves SetUp at once, and the test body is then not run, so no test
  // compares figures against a half-filled database.
  void SetUp() override {
    std::string error;
    auto store = zv::records::SqliteStore::Open(db_, &error);
    ASSERT_TRUE(store) << error;
    for (const auto& row : ReportFixtureRows()) ASSERT_TRUE(store->Add(row, false, &error)) << error;
  }
  // As the program runs it: a command line the parser refuses is 2.
  Printed Report(std::vector<std::string> words, std::ostream* out = nullptr) {
    // The parser expects the verb as the first word: {"--since", "2030-01-01"} becomes {"report",
    // "--since", "2030-01-01"}. The vector is a copy, so the caller's words stay as they were.
    words.insert(words.begin(), "report");
    zv::cli::Parsed p = zv::cli::ParseCommandLine(words);
    if (p.kind == zv::cli::Parsed::Kind::Error) return {2, "", p.error};
    std::ostringstream text, err;
    // The report time is a fixed text, so results do not follow the clock. When the caller passes
    // its own stream, `text` stays empty and so does the returned `out`.
    const int code = zv::cli::PrintReport(p.invocation, {db_, ""}, "2027-01-06 08:00", out ? *out : text, err);
    return {code, text.str(), err.str()};
  }

  StationZone zone_;
  ScratchDir dir_;
  // Built from dir_, so it must stay declared below it: members are initialised in declaration
  // order.
  std::string db_ = dir_ / "records.sqlite";
};

// "2027-1-4" lacks the leading zeros, while "2027-02-30" has the right shape but names no real
// day; both must be refused.
TEST_F(ReportVerb, WrongOptionsAreACommandLineError) {
  const struct {
    std::vector<std::string> words;
    const char* says;
  } cases[] = {
      {{"--since", "2027-1-4"}, "not a day"},
      {{"--until", "2027-02-30"}, "not a day"},
      {{"--since", "2027-01-05", "--until", "2027-01-04"}, "before"},
      {{"--tz", "Asia/Shanghai"}, "--tz is for the line's server"},
      {{"--station"}, "--station S"},
      {{"--port", "/dev/ttyUSB0"}, "no port"},
      {{"--failed"}, "records verb"},
      {{"--csv"}, "records verb"},
      {{"extra"}, "report takes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.front());
    const Printed p = Report(c.words);
    EXPECT_EQ(p.code, 2);
    EXPECT_THAT(p.err, HasSubstr(c.says));
    EXPECT_EQ(p.out, "");
  }
  // The report's options are the report's.
  EXPECT_EQ(zv::cli::ParseCommandLine({"records", "--until", "2027-01-05"}).kind, zv::cli::Parsed::Kind::Error);
  EXPECT_EQ(zv::cli::ParseCommandLine({"--html", "x.html"}).kind, zv::cli::Parsed::Kind::Error);
  // The window's --station stays a flag.
  const auto window = zv::cli::ParseCommandLine({"--station"});
  // An ASSERT, so the invocation is read only after a successful parse.
  ASSERT_EQ(window.kind, zv::cli::Parsed::Kind::Run);
  EXPECT_TRUE(window.invocation.station);
}

TEST_F(ReportVerb, TablesJsonAndPageShowTheSameFigures) {
  const Printed text = Report({"--since", "2027-01-04", "--until", "2027-01-05"});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("生产线报表"));
  EXPECT_THAT(text.out, HasSubstr("2027-01-05     5     3       2         50%"));
  EXPECT_THAT(text.out, HasSubstr("程序下载      无应答  -                3       50%"));

  // Also covers the --since=DAY spelling; the other calls give the day as a separate word.
  const Printed json = Report({"--since=2027-01-04", "--station", "line-b", "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  const auto j = Json::parse(json.out);
  EXPECT_EQ(j["station"], "line-b");
  EXPECT_EQ(j["totals"]["units"], 4);
  EXPECT_EQ(j["totals"]["first_passed"], 2);
  EXPECT_EQ(j["ports"].size(), 1u);

  const std::string page = dir_ / "report.html";
  const Printed html = Report({"--since", "2027-01-04", "--html", page});
  ASSERT_EQ(html.code, 0) << html.err;
  EXPECT_EQ(html.out, "");
  std::ifstream in(page);
  std::stringstream body;
  body << in.rdbuf();
  EXPECT_THAT(body.str(), HasSubstr("<svg"));
  // No --until was given, so the closing day shown here is the report's own choice.
  EXPECT_THAT(body.str(), HasSubstr("2027-01-04 ~ 2027-01-05"));
}

TEST_F(ReportVerb, AnEmptyPeriodIsNoError) {
  const Printed p = Report({"--since", "2030-01-01"});
  EXPECT_EQ(p.code, 0) << p.err;
  EXPECT_THAT(p.out, HasSubstr("所选期间没有生产记录"));
}

// The two failures have different statuses: 1 when the page file cannot be created, 8 when the
// output stream fails. The stream has badbit set beforehand, so every insertion into it fails.
TEST_F(ReportVerb, OutputThatCannotBeWrittenFails) {
  const Printed folder = Report({"--html", dir_ / "no-such-folder/report.html"});
  EXPECT_EQ(folder.code, 1);
  EXPECT_THAT(folder.err, HasSubstr("cannot write"));
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  const Printed out = Report({}, &broken);
  EXPECT_EQ(out.code, 8);
  EXPECT_THAT(out.err, HasSubstr("cannot be written"));
}

#ifdef ZV_TOOL_PATH
// The tool itself: a full disk under its standard output is said, and exits 8 as every verb does.
TEST_F(ReportVerb, AFullStandardOutputExitsEight) {
  // The shell splits this unquoted text, so the scratch path and the tool path must hold no
  // spaces. Writes to /dev/full fail with ENOSPC, whose message is looked for in err.txt.
  const std::string command = "XDG_DATA_HOME=" + dir_.path() + " XDG_CONFIG_HOME=" + dir_.path() + " " + ZV_TOOL_PATH +
                              " report --local >/dev/full 2>" + dir_ / "err.txt";
  // The copy must be in place before the tool starts, and copy_file does not create missing
  // folders.
  const std::string data = dir_ / "zvtool";
  std::filesystem::create_directories(data);
  std::filesystem::copy_file(db_, data + "/records.sqlite");
  const int status = std::system(command.c_str());
  // system() returns a wait status, not the exit code: on Linux an exit with 8 arrives as 2048.
  // WEXITSTATUS has a meaning only once WIFEXITED holds.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 8);
  std::ifstream in(dir_ / "err.txt");
  std::stringstream said;
  said << in.rdbuf();
  EXPECT_THAT(said.str(), HasSubstr("No space left on device"));
  // The line's server as `records` takes it: a setting that is none is a command-line error.
  const std::string bogus = "XDG_DATA_HOME=" + dir_.path() + " XDG_CONFIG_HOME=" + dir_.path() + " " + ZV_TOOL_PATH +
                            " report --records bogus >/dev/null 2>&1";
  const int refused = std::system(bogus.c_str());
  ASSERT_TRUE(WIFEXITED(refused));
  EXPECT_EQ(WEXITSTATUS(refused), 2);
}
#endif

}  // namespace
}  // namespace zvtest
