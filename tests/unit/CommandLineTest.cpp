// The command line's parser, exit status and progress bar.
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/PortRunner.h"
#include "cli/Reporter.h"
#include "cli/Wiring.h"
#include "platform/HelpWording.h"
#include "support/ScriptedPeer.h"

namespace zv::cli {
namespace {

Parsed Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

TEST(CommandLineTest, VerbsTakeTheirArgumentsAndRepeatedPorts) {
  Parsed p = Parse({"upgrade", "fw.hex", "--port", "ttyUSB0", "--port=/dev/ttyUSB1", "--json"});
  ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error;
  EXPECT_EQ(p.invocation.verb, "upgrade");
  EXPECT_EQ(p.invocation.args, std::vector<std::string>{"fw.hex"});
  EXPECT_EQ(p.invocation.ports, (std::vector<std::string>{"ttyUSB0", "/dev/ttyUSB1"}));
  EXPECT_TRUE(p.invocation.json);

  // The console line may be given in words; options may come after it.
  p = Parse({"send", ":MEAS:ALL?", "CH1", "--all"});
  ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error;
  EXPECT_EQ(p.invocation.args, (std::vector<std::string>{":MEAS:ALL?", "CH1"}));
  EXPECT_TRUE(p.invocation.all);

  // The window and scripted mode keep their options.
  p = Parse({"--script", "-", "--stats", "--trace", "t.txt"});
  ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error;
  EXPECT_TRUE(p.invocation.verb.empty());
  EXPECT_EQ(p.invocation.script, "-");
  EXPECT_TRUE(p.invocation.stats);
  EXPECT_EQ(p.invocation.trace, "t.txt");
  p = Parse({"--service", "--port", "/dev/ttyS0"});
  ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error;
  EXPECT_TRUE(p.invocation.service);

  EXPECT_EQ(Parse({"--help"}).kind, Parsed::Kind::Help);
  EXPECT_EQ(Parse({"--version"}).kind, Parsed::Kind::Version);
  EXPECT_EQ(Parse({"upgrade", "x.hex", "--version"}).kind, Parsed::Kind::Version);
  EXPECT_EQ(Parse({"upgrade", "-h"}).kind, Parsed::Kind::Help);

  // The one verb that writes the adapters' latency timer may name them.
  p = Parse({"ports", "--set-latency", "1", "--port", "ttyUSB0"});
  ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error;
  EXPECT_EQ(p.invocation.setLatency, 1);
  EXPECT_EQ(p.invocation.ports, std::vector<std::string>{"ttyUSB0"});
  EXPECT_EQ(Parse({"ports", "--port", "ttyUSB0"}).kind, Parsed::Kind::Error);  // listing takes no port
}

TEST(CommandLineTest, OptionSpellingsThatScriptsUse) {
  // One dash works as two; a value may follow "=" or be the next word, even
  // one that starts with a dash.
  Parsed p = Parse({"-port", "COM5", "upgrade", "-json", "fw.hex", "--trace=-t.txt"});
  ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error;
  EXPECT_EQ(p.invocation.ports, std::vector<std::string>{"COM5"});
  EXPECT_TRUE(p.invocation.json);
  EXPECT_EQ(p.invocation.args, std::vector<std::string>{"fw.hex"});
  EXPECT_EQ(p.invocation.trace, "-t.txt");
  p = Parse({"upgrade", "fw.hex", "--port", "--all"});
  ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error;
  EXPECT_EQ(p.invocation.ports, std::vector<std::string>{"--all"});
  EXPECT_FALSE(p.invocation.all);
  EXPECT_EQ(Parse({"--port="}).invocation.ports, std::vector<std::string>{""});

  // "--" ends the options: a console line may start with a dash.
  p = Parse({"send", "--port", "p", "--", "-V", "--all"});
  ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error;
  EXPECT_EQ(p.invocation.args, (std::vector<std::string>{"-V", "--all"}));
  EXPECT_FALSE(p.invocation.all);

  // --help wins over everything but a wrong word.
  EXPECT_EQ(Parse({"frobnicate", "--help"}).kind, Parsed::Kind::Help);
  EXPECT_EQ(Parse({"--help", "--bogus"}).kind, Parsed::Kind::Error);
  EXPECT_EQ(Parse({"--h"}).kind, Parsed::Kind::Help);

  // The message names the option as it was typed.
  EXPECT_EQ(Parse({"-bogus=1"}).error, "unknown option '-bogus'");
  EXPECT_EQ(Parse({"--all=yes"}).error, "unexpected value after '--all'");
  EXPECT_EQ(Parse({"upgrade", "fw.hex", "--port"}).error, "missing value after '--port'");
}

TEST(CommandLineTest, RecordsVerbTakesItsFiltersFromTheOneTableAndTheServerGoesToEveryRun) {
  // --serial, --port and --json are filters and a format there; --records may come before the verb.
  Parsed p = Parse({"--records", "postgresql://line/db", "records", "--serial", "0931A123001", "--port", "p", "--csv",
                    "--last", "20", "--since=2026-12-01", "--failed", "--local"});
  ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error;
  EXPECT_EQ(p.invocation.verb, "records");
  EXPECT_EQ(p.invocation.recordsUrl, "postgresql://line/db");
  EXPECT_EQ(p.invocation.serial, "0931A123001");
  EXPECT_EQ(p.invocation.ports, std::vector<std::string>{"p"});
  EXPECT_TRUE(p.invocation.csv && p.invocation.failed && p.invocation.local);
  EXPECT_EQ(p.invocation.last, 20u);
  EXPECT_EQ(p.invocation.since, "2026-12-01");
  p = Parse({"records"});
  ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error;
  EXPECT_FALSE(p.invocation.recordsUrl);

  // The verbs over ports and the window record to the same server.
  p = Parse({"upgrade", "fw.hex", "--port", "p", "--records", "postgresql://line/db"});
  ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error;
  EXPECT_EQ(p.invocation.recordsUrl, "postgresql://line/db");
  p = Parse({"--records=postgresql://line/db"});
  ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error;
  EXPECT_TRUE(p.invocation.verb.empty());
  EXPECT_EQ(p.invocation.recordsUrl, "postgresql://line/db");
}

TEST(CommandLineTest, WrongCommandLinesAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"--nope"},
      {"--port"},                                    // no value
      {"flash", "x.hex", "--port", "p"},             // no such verb
      {"upgrade", "--port", "p"},                    // no file
      {"upgrade", "a.hex", "b.hex", "--port", "p"},  // two files
      {"picture", "a.bmp"},                          // no port
      {"ports", "--all"},
      {"send", "--port", "p"},  // no text
      {"serial", "--port", "p", "--serial", "1234567"},
      {"upgrade", "a.hex", "--port", "p", "--model", "ZV4001"},
      {"upgrade", "a.hex", "--port", "p", "--script", "-"},
      {"--json"},                      // the window has no JSON
      {"--port", "a", "--port", "b"},  // the window preselects one
      {"--trace", "a", "--trace", "b"},
      {"--all=1", "ports"},  // a flag takes no value
      {"-x"},
      {"ports", "--set-latency", "0"},  // the chip takes 1 to 255 ms
      {"ports", "--set-latency", "256"},
      {"ports", "--set-latency", "1.5"},
      {"ports", "--set-latency", "1", "--all"},  // every FTDI adapter is the default already
      {"upgrade", "a.hex", "--port", "p", "--set-latency", "1"},
      {"--set-latency", "1"},
  };
  for (const auto& args : cases) {
    Parsed p = ParseCommandLine(args);
    EXPECT_EQ(p.kind, Parsed::Kind::Error) << args[0];
    EXPECT_FALSE(p.error.empty());
  }
}

// The line's server is a PostgreSQL server, as --records or records= in
// the settings file names it, or none: anything else is a wrong command
// line, with its reason (never the password). A password typed on the
// command line is warned about (other users see it in the process list);
// one in the settings file is not.
TEST(CommandLineTest, TheLinesServerSettingIsAPostgresqlServerOrAUsageError) {
#ifdef ZV_RECORDS_WITHOUT_STORES
  GTEST_SKIP() << "this build asks no server";
#endif
  struct Case {
    const char* setting;
    bool typed;  // --records, else records= in the settings file
    bool accepted;
    bool warned;      // the password is in the process list
    const char* why;  // part of the reason, for a refusal
  };
  const Case cases[] = {
      {"postgresql://zv@db/line", true, true, false, ""},
      {"postgres://zv@db/line", true, true, false, ""},
      {"host=db dbname=line user=zv", true, true, false, ""},
      {"", false, true, false, ""},
      {"off", true, true, false, ""},
      {"postgresql://zv:Secret-1@db/line", true, true, true, ""},
      {"host=db password=Secret-1 dbname=line", true, true, true, ""},
      {"postgresql://zv:Secret-1@db/line", false, true, false, ""},
      {"mysql://zv:Secret-1@db/line", true, false, false, "--records: 'mysql://zv:***@db/line' is not a postgresql://"},
      {"file:///etc/passwd", false, false, false, "zvtool.conf: 'file:///etc/passwd' is not a postgresql://"},
      {"zvrecords", true, false, false, "not a postgresql://"},
      {"host=db colour=blue", true, false, false, "cannot be read as a server setting"},
      {"postgresql://zv:Secret-1@db/line?colour=blue", true, false, false, "cannot be read as a server setting"},
  };
  const std::string settings = testing::TempDir() + "zvtool.conf";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + (c.typed ? " (typed)" : " (settings file)"));
    {
      std::FILE* f = std::fopen(settings.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fprintf(f, "records=%s\n", c.typed ? "postgresql://other/db" : c.setting);
      std::fclose(f);
    }
    Invocation inv;
    if (c.typed) inv.recordsUrl = c.setting;
    std::string why, warning;
    EXPECT_EQ(CheckLineServer(inv, zv::records::LoadSettings(settings), settings, &why, &warning), c.accepted) << why;
    if (c.accepted) {
      EXPECT_EQ(!warning.empty(), c.warned) << warning;
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      EXPECT_EQ(why.find("Secret-1"), std::string::npos) << why;
    }
  }
  std::remove(settings.c_str());
}

// The names are the ones the README documents, not the tables the help is
// made from: a row dropped from a table must fail here.
TEST(CommandLineTest, HelpNamesEveryVerbOptionAndExitCode) {
  const std::string help = HelpText();
  const auto section = [&help](const std::string& from, const std::string& to) {
    const auto begin = help.find(from);
    const auto end = help.find(to);
    EXPECT_NE(begin, std::string::npos) << from;
    EXPECT_NE(end, std::string::npos) << to;
    return begin == std::string::npos || end == std::string::npos ? std::string() : help.substr(begin, end - begin);
  };
  // Each at the head of its own line, followed by its synopsis or nothing.
  const auto headsALine = [](const std::string& text, const std::string& head) {
    return text.find("\n" + head + " ") != std::string::npos || text.find("\n" + head + "\n") != std::string::npos;
  };
  const std::string verbs = section("\nverbs:\n", "\noptions:\n");
  for (const char* verb : {"ports", "upgrade", "picture", "serial", "send", "records", "test"})
    EXPECT_TRUE(headsALine(verbs, std::string("  ") + verb)) << verb;
  const std::string options = section("\noptions:\n", "\nexit status:\n");
  EXPECT_TRUE(headsALine(options, "  -h, --help")) << "help";
  // (less what this system's build does not offer)
  const auto offered = [](std::string_view option) {
    for (const zv::HelpWording& w : zv::PlatformHelpWording())
      if (w.option == option) return !w.help.empty();
    return true;
  };
  for (const char* option : {"port", "all", "json", "model", "serial", "trace", "service", "station", "script", "stats",
                             "records", "since", "failed", "last", "local", "csv", "set-latency", "junit", "yes"})
    if (offered(option)) {
      EXPECT_TRUE(headsALine(options, std::string("  --") + option)) << option;
    }
  for (const char* code : {"  0  ", "  2  ", "  3  ", "  4  ", "  5  ", "  6  ", "  7  ", "  8  ", "  9  "})
    EXPECT_NE(help.find(code), std::string::npos) << code;
}

// A row of the system's wording whose name matches nothing would be
// dropped without a word, and the help would keep the other system's terms.
TEST(CommandLineTest, HelpTakesEveryRowOfTheSystemsWording) {
  const std::string help = HelpText();
  for (const zv::HelpWording& w : zv::PlatformHelpWording())
    if (!w.help.empty()) {
      EXPECT_NE(help.find(std::string(w.help) + "\n"), std::string::npos) << w.option;
    }
  for (const zv::StatusWording& w : zv::PlatformStatusWording())
    EXPECT_NE(help.find("  " + std::to_string(w.code) + "  " + std::string(w.meaning) + "\n"), std::string::npos)
        << w.code;
}

TEST(CommandLineTest, OverallStatusIsTheWorstPortAndAnInterruptWins) {
  using S = Status;
  struct Case {
    std::vector<S> ports;
    int code;
  } cases[] = {
      {{S::Ok, S::Ok, S::Ok}, 0},
      {{S::Ok, S::Failed, S::Ok}, 7},
      {{S::PortOpen, S::Ok, S::Refused}, 6},
      {{S::Failed, S::Interrupted, S::Ok}, 8},
      {{S::NoReply}, 5},
      {{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ExitCode(Overall(c.ports)), c.code);
}

#ifdef __GLIBC__
// Standard error as a pipe whose reader goes away just as a port's job has
// ended well: its result line is the first that cannot be written.
ssize_t RefuseTheResult(void*, const char* buf, size_t size) {
  return std::string_view(buf, size).find(": ok") != std::string_view::npos ? -1 : static_cast<ssize_t>(size);
}
#endif

// The stop comes after every job has ended well, so no port's status holds
// it: the run's status must.
TEST(CommandLineTest, AStopAfterTheLastJobStillEndsTheRunInterrupted) {
#ifndef __GLIBC__
  GTEST_SKIP() << "needs fopencookie";
#else
  cookie_io_functions_t io{};
  io.write = &RefuseTheResult;
  std::FILE* human = fopencookie(nullptr, "w", io);
  ASSERT_NE(human, nullptr);
  std::FILE* data = std::tmpfile();
  Status status;
  {
    Reporter reporter(Reporter::Style::Lines, data, human);
    PortRunOptions options;
    options.ports = {"/dev/ttyTEST0"};
    options.setup = [](const std::string&) {
      return LinkSetup{zvtest::ScriptedPeer::Factory(std::make_shared<zvtest::ScriptedPeer>())};
    };
    status = RunOnPorts(options, reporter);
  }
  EXPECT_EQ(ExitCode(status), 8);
  std::fclose(human);
  std::fclose(data);
#endif
}

TEST(CommandLineTest, BarShowsPercentBytesRateAndTimeLeft) {
  // 128 KiB of 512 KiB in 16 s: 8 KiB/s, 48 s to go.
  std::string line = Reporter::BarLine("/dev/ttyUSB0", 131072, 524288, 16.0, 100);
  EXPECT_EQ(line.rfind("/dev/ttyUSB0 ", 0), 0u) << line;
  EXPECT_NE(line.find(" 25%"), std::string::npos) << line;
  EXPECT_NE(line.find("128.0/512.0 KiB"), std::string::npos) << line;
  EXPECT_NE(line.find("8.0 KiB/s"), std::string::npos) << line;
  EXPECT_NE(line.find("0:48 left"), std::string::npos) << line;
  EXPECT_EQ(line.size(), 100u - 1);  // one column spare, so the terminal never wraps
  for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
  // A long name is cut from the left; the line keeps its width.
  std::string cut = Reporter::BarLine("/run/user/1000/zv-ports/zvsim-123456", 524288, 524288, 64.0, 100);
  EXPECT_NE(cut.find("zvsim-123456 ["), std::string::npos) << cut;
  EXPECT_NE(cut.find("100%"), std::string::npos);
  EXPECT_NE(cut.find("1:04"), std::string::npos) << cut;
}

}  // namespace
}  // namespace zv::cli
