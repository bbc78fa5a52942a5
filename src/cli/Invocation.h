// What the command line asked for, as the parser (CommandLine.h) made it:
// the one thing a verb reads of it. Below the verb table, so that a verb
// needs nothing of the table.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zv::cli {

struct Invocation {
  std::string verb;                // empty: the window, or scripted mode with --script
  std::vector<std::string> args;   // the verb's own arguments (FILE, TEXT)
  std::vector<std::string> ports;  // every --port, in the order given
  bool all = false;
  bool json = false;
  bool service = false;
  bool station = false;
  bool stats = false;
  std::optional<std::string> script;
  std::optional<std::string> trace;
  std::optional<std::string> model;
  std::optional<std::string> serial;
  std::optional<std::string> recordsUrl;    // --records: the line's record server
  bool rework = false;                      // serial: a number another unit holds is written all the same
  std::optional<std::string> operatorName;  // --operator: who works at the station
  // records: which rows, and how they are printed
  std::optional<std::string> since;
  std::optional<std::size_t> last;  // a positive number
  bool failed = false;
  bool local = false;
  bool csv = false;
  std::optional<int> setLatency;     // ports --set-latency: the FTDI timer to write, ms
  std::optional<std::string> junit;  // test: the JUnit XML file to write
  bool yes = false;                  // test: every prompt passes without asking
  // report: the period's last day, the server's time zone, the page to write,
  // and the one station to count (--station S)
  std::optional<std::string> until;
  std::optional<std::string> tz;
  std::optional<std::string> html;
  std::optional<std::string> reportStation;
};

}  // namespace zv::cli
