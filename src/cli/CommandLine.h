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

#include "cli/Invocation.h"

namespace zv::cli {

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

std::string HelpText();
// What --version prints: "zvtool 1.1.303 (commit 4ad9cd3a1b2c)".
std::string VersionText();

}  // namespace zv::cli
