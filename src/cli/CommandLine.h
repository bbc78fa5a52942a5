// The program's command line: the window, scripted mode and the verbs that
// run without a display. One table of options and one of verbs; the help
// text is made from them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/Settings.h"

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

struct OptionRow {
  std::string_view names;      // comma-separated, long name last: "h,help"
  std::string_view valueName;  // empty for a flag
  std::string_view help;
  bool repeats = false;
  // A flag that may also take a value: "--name=VALUE", or the next word
  // when that is no option ("--station S" for report, a bare "--station"
  // for the window).
  bool optionalValue = false;
};

struct VerbRow {
  std::string_view name;
  std::string_view synopsis;  // what follows the verb
  std::string_view help;
  int minArgs;
  int maxArgs;  // -1: any number (joined by the verb)
  bool takesPorts;
  int (*run)(const Invocation&);
};

std::span<const OptionRow> Options();
std::span<const VerbRow> Verbs();
const VerbRow* FindVerb(std::string_view name);

struct Parsed {
  enum class Kind { Run, Help, Version, Error } kind = Kind::Run;
  Invocation invocation;
  std::string error;  // for Kind::Error
};

// args: the command line without the program name, in UTF-8.
Parsed ParseCommandLine(const std::vector<std::string>& args);

// Checks the line's server of a front end that keeps the record: --records
// (unless "off"), else records= of `settings`, read from `settingsPath`.
// False, with the reason in *why, when it is not a server setting (the
// usage error of a wrong command line or settings file). *warning: said
// once when the password is typed in --records, where other users see it.
bool CheckLineServer(const Invocation& inv, const records::Settings& settings, const std::string& settingsPath,
                     std::string* why, std::string* warning);
std::string HelpText();
// What --version prints: "zvtool 1.1.303 (commit 4ad9cd3a1b2c)".
std::string VersionText();

}  // namespace zv::cli
