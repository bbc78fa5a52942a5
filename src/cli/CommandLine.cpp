#include "cli/CommandLine.h"

#include <map>
#include <optional>

#include "cli/ExitStatus.h"
#include "cli/Records.h"
#include "cli/Report.h"
#include "cli/Verbs.h"
#include "platform/BuildVersion.h"
#include "platform/HelpWording.h"
#include "platform/MachineFolders.h"
#include "records/Settings.h"

namespace zv::cli {
namespace {

constexpr OptionRow kOptions[] = {
    {"h,help", "", "this text"},
    {"version", "", "the build's version (its third field the build number) and its commit"},
    {"port", "PATH",
     "a port to use; repeat it for several instruments (the window: preselected in the list; records: that "
     "port's rows)",
     true},
    {"all", "", "every USB/ACM serial port and every registered simulator"},
    {"json", "", "one JSON object a line on standard output: progress, log lines, results (records: the rows)"},
    {"model", "NAME", "serial, records: the model, ZV4001 ZV4002 ZV4003 ZV2001 ZV2002 ZV2003"},
    {"serial", "TEXT",
     "serial: the serial number of the first port, 7 characters after the model code "
     "(or all 11); the next ports take the next unit numbers; 4 characters (the middle field) take the next "
     "free numbers of the record's series. records: that unit's history, run by run (7 characters with --model)"},
    {"rework", "", "serial: write a number that the record holds for another unit all the same (that unit's rework)"},
    {"operator", "NAME", "the operator's name, kept with each unit's run; else operator= in the settings file"},
    {"since", "DATE",
     "records: rows that ended at or after DATE, YYYY-MM-DD or \"YYYY-MM-DD HH:MM\", local time; report: the "
     "first day, YYYY-MM-DD"},
    {"until", "DATE", "report: the last day, YYYY-MM-DD (whole days, both included)"},
    {"failed", "", "records: only the rows of operations that did not succeed"},
    {"last", "N", "records: the newest N rows"},
    {"local", "", "records, report: this station's record, also when the line has a server"},
    {"tz", "ZONE", "report on the line's server: the time zone of its days (Asia/Shanghai); else the server's"},
    {"html", "FILE", "report: write the report as one HTML page to FILE (charts included, nothing to fetch)"},
    {"csv", "", "records: CSV (UTF-8 with a byte-order mark) instead of a table"},
    {"trace", "FILE", "every frame sent and every reply received, time-stamped, to FILE"},
    {"service", "", "the window with every hidden control shown"},
    {"station", "", "the station window: several instruments at once (report: --station S, that station only)", false,
     true},
    {"script", "FILE", "scripted mode without a display; - reads standard input"},
    {"stats", "", "with --script: message figures on standard error at the end"},
    {"records", "URL", "the line's production record (postgresql://...); else records= in the settings file"},
    {"junit", "FILE", "test: JUnit XML to FILE, a test suite per unit and a test case per step"},
    {"yes", "", "test: every prompt passes without asking (recorded as not asked)"},
    {"set-latency", "MS",
     "ports: write the latency timer (1..255 ms) of each --port, else of every FTDI USB "
     "adapter; Linux: needs write access to its sysfs file, Windows: an administrator, and "
     "the adapter plugged in again"},
};

constexpr VerbRow kVerbs[] = {
    {"ports", "[--set-latency MS [--port P ...]]",
     "list the serial ports with what the system knows of them (USB vendor, product, serial number, an FTDI "
     "adapter's latency timer)",
     0, 0, false, &RunPorts},
    {"upgrade", "FILE.hex --port P [--port P ...]", "upgrade the firmware of every instrument", 1, 1, true,
     &RunUpgrade},
    {"picture", "FILE.bmp --port P [--port P ...]", "download the 400 x 240 boot-screen picture", 1, 1, true,
     &RunPicture},
    {"serial", "--model NAME --serial TEXT [--rework] --port P [--port P ...]", "write model and serial number", 0, 0,
     true, &RunSerial},
    // --port, --serial and --json are filters and a format there.
    {"records", kRecordsSynopsis, "print the production record (this station's, or the line's with --records)", 0, 0,
     false, &RunRecords},
    {"report", kReportSynopsis,
     "the line report: units, yields, causes, stations, ports, firmware, throughput and cycle time (text "
     "tables, JSON, or an HTML page)",
     0, 0, false, &RunReport},
    {"send", "--port P TEXT", "send one console line and print the reply on standard output", 1, -1, true, &RunSend},
    {"test", "PLAN.yaml --port P [--port P ...] [--junit FILE] [--yes]",
     "run the functional test plan on every instrument: a line per step, the first failing measurement in the "
     "result line (see the README for the plan's format)",
     1, 1, true, &RunTest},
    {"machine-setup", "[PASSWORD]",
     "as administrator, once per PC (the installer runs it with its RECORDS_PASSWORD): make the machine's shared "
     "data folder and keep the line server's password for the machine's records= where every user's tool finds "
     "it, not in clear (Windows: encrypted for this PC, also a clear records_password value put in its registry "
     "key by hand)",
     0, 1, false, &RunMachineSetup},
};

// The names of one row, short ones first: "h,help" gives "h" and "help".
std::vector<std::string_view> NamesOf(const OptionRow& row) {
  // The names are views into the table's literals, so they outlive the vector and can serve as map
  // keys in Words.
  std::vector<std::string_view> names;
  std::string_view rest = row.names;
  for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos; rest.remove_prefix(comma + 1))
    names.push_back(rest.substr(0, comma));
  // What follows the last comma, or the whole text without one, is added here, so the result holds
  // at least one name and back() is valid.
  names.push_back(rest);
  return names;
}

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptions)
    for (std::string_view n : NamesOf(row))
      if (n == name) return &row;
  return nullptr;
}

std::string_view LongName(const OptionRow& row) { return NamesOf(row).back(); }

// A count as a person types it: digits only, at least 1.
std::optional<std::size_t> PositiveWholeNumber(std::string_view text) {
  // Eighteen digits stay below 10^18, which fits a 64-bit count, so the multiplication below
  // cannot overflow there. Leading zeros count towards the length: "007" gives 7.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + std::size_t(c - '0');
  }
  if (n == 0) return std::nullopt;
  return n;
}

// What the words of the command line gave: every value of every option
// named, by its long name (a flag has one empty value per time given), and
// the words that are not options, in order.
struct Words {
  std::map<std::string_view, std::vector<std::string>> given;
  std::vector<std::string> positional;

  bool Has(std::string_view name) const { return given.count(name) != 0; }
  std::optional<std::string> Value(std::string_view name) const {
    // An option that was not given yields nullopt, while "--model=" yields an empty string and so
    // counts as given. The last value wins, but ParseCommandLine refuses repeats of the options it
    // reads this way.
    auto it = given.find(name);
    if (it == given.end()) return std::nullopt;
    return it->second.back();
  }
};

// Options may come anywhere, "--name value" or "--name=value"; one dash
// works as two ("-port", "-h"), as scripts of the line write both. "--"
// ends the options: what follows is taken as it stands (a console line
// that starts with '-'). A lone "-" is a word, not an option.
std::optional<std::string> Split(const std::vector<std::string>& args, Words& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      out.positional.insert(out.positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a.size() < 2 || a[0] != '-') {
      out.positional.push_back(a);
      continue;
    }
    std::string_view word(a);
    word.remove_prefix(word.rfind("--", 0) == 0 ? 2 : 1);
    const std::size_t eq = word.find('=');
    const std::string_view name = word.substr(0, eq);
    const std::string spelled = a.substr(0, a.size() - word.size()) + std::string(name);  // as typed, no value
    const OptionRow* row = FindOption(name);
    if (!row) return "unknown option '" + spelled + "'";
    std::vector<std::string>& values = out.given[LongName(*row)];
    if (row->optionalValue) {
      if (eq != std::string_view::npos) {
        values.emplace_back(word.substr(eq + 1));
      } else if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-' && !FindVerb(args[i + 1])) {
        values.push_back(args[++i]);
      } else {
        values.emplace_back();
      }
    } else if (row->valueName.empty()) {
      if (eq != std::string_view::npos) return "unexpected value after '" + spelled + "'";
      values.emplace_back();
    } else if (eq != std::string_view::npos) {
      values.emplace_back(word.substr(eq + 1));
    } else if (i + 1 < args.size()) {
      values.push_back(args[++i]);
    } else {
      return "missing value after '" + spelled + "'";
    }
  }
  return std::nullopt;
}

}  // namespace

std::span<const OptionRow> Options() { return kOptions; }
std::span<const VerbRow> Verbs() { return kVerbs; }

const VerbRow* FindVerb(std::string_view name) {
  for (const VerbRow& v : kVerbs)
    if (v.name == name) return &v;
  return nullptr;
}

namespace {

bool ReportOptions(const Invocation& inv) { return inv.until || inv.tz || inv.html || inv.reportStation; }
bool RecordFilters(const Invocation& inv) { return inv.since || inv.last || inv.failed || inv.local || inv.csv; }

// The options' values into `inv`; what is wrong with one of them.
std::optional<std::string> TakeOptions(Words& words, Invocation& inv) {
  for (const OptionRow& row : kOptions) {
    const std::string_view name = LongName(row);
    if (!row.repeats && words.Has(name) && words.given[name].size() > 1)
      return "--" + std::string(name) + " given more than once";
  }
  if (words.Has("port")) inv.ports = words.given["port"];
  inv.all = words.Has("all");
  inv.json = words.Has("json");
  inv.service = words.Has("service");
  // The window's flag, or the report's station with its name.
  const std::optional<std::string> stationValue = words.Value("station");
  inv.station = stationValue && stationValue->empty();
  if (stationValue && !stationValue->empty()) inv.reportStation = stationValue;
  inv.stats = words.Has("stats");
  inv.script = words.Value("script");
  inv.trace = words.Value("trace");
  inv.model = words.Value("model");
  inv.serial = words.Value("serial");
  inv.recordsUrl = words.Value("records");
  inv.rework = words.Has("rework");
  inv.operatorName = words.Value("operator");
  inv.since = words.Value("since");
  if (auto last = words.Value("last")) {
    inv.last = PositiveWholeNumber(*last);
    if (!inv.last) return "--last takes a positive whole number, not '" + *last + "'";
  }
  inv.failed = words.Has("failed");
  inv.local = words.Has("local");
  inv.csv = words.Has("csv");
  inv.junit = words.Value("junit");
  inv.yes = words.Has("yes");
  inv.until = words.Value("until");
  inv.tz = words.Value("tz");
  inv.html = words.Value("html");
  if (auto ms = words.Value("set-latency")) {
    const auto value = PositiveWholeNumber(*ms);
    if (!value || *value > 255) return "--set-latency takes 1 to 255 (ms), not '" + *ms + "'";
    inv.setLatency = static_cast<int>(*value);
  }
  return std::nullopt;
}

// The window or scripted mode: the options they have always taken.
std::optional<std::string> CheckWithoutVerb(const Invocation& inv) {
  if (inv.all || inv.json || inv.model || inv.serial || RecordFilters(inv) || inv.setLatency || inv.junit || inv.yes ||
      inv.rework || ReportOptions(inv))
    return "--all, --json, --model, --serial, --rework, --set-latency, --junit, --yes and the records and report "
           "options "
           "need a verb";
  if (inv.ports.size() > 1) return "the window preselects one --port";
  return std::nullopt;
}

// Whether the options given are the verb's.
std::optional<std::string> CheckVerb(const Invocation& inv, const VerbRow& verb) {
  if (inv.verb == "report" && inv.station) return "report takes --station S, the name of the station to count";
  if (inv.script || inv.service || inv.station || inv.stats)
    return "--script, --service, --station and --stats are not for verbs";
  const int n = static_cast<int>(inv.args.size());
  if (n < verb.minArgs || (verb.maxArgs >= 0 && n > verb.maxArgs))
    return inv.verb + " takes: " + std::string(verb.synopsis);
  const bool recordsVerb = inv.verb == "records";
  const bool reportVerb = inv.verb == "report";
  if (ReportOptions(inv) && !reportVerb) return "--until, --tz, --html and --station S are for the report verb";
  if (inv.setLatency && inv.verb != "ports") return "--set-latency is for the ports verb";
  if (inv.setLatency && inv.all) return "--set-latency takes --port P, or no port for every FTDI adapter";
  if (reportVerb) {
    if (inv.last || inv.failed || inv.csv) return "--failed, --last and --csv are for the records verb";
    if (!inv.ports.empty() || inv.all) return "report takes no port";
  } else if (recordsVerb) {
    // Its --port names the rows of one port, not ports to work on.
    if (inv.all || inv.ports.size() > 1) return "records takes one --port P, the port whose rows to print";
    if (inv.csv && inv.json) return "records prints --csv or --json, not both";
  } else {
    if (RecordFilters(inv)) return "--since, --failed, --last, --local and --csv are for the records verb";
    if (verb.takesPorts && inv.ports.empty() && !inv.all) return inv.verb + " needs --port P or --all";
    // ports --set-latency may name the adapters to write.
    if (!verb.takesPorts && !inv.setLatency && (!inv.ports.empty() || inv.all)) return inv.verb + " takes no port";
  }
  if ((inv.junit || inv.yes) && inv.verb != "test") return "--junit and --yes are for the test verb";
  // Only a verb that talks to instruments has frames to trace.
  if (inv.trace && !verb.takesPorts) return "--trace is not for " + inv.verb;
  const bool serialVerb = inv.verb == "serial";
  if (serialVerb && (!inv.model || !inv.serial)) return "serial needs --model NAME and --serial TEXT";
  if (!serialVerb && !recordsVerb && (inv.model || inv.serial))
    return "--model and --serial are for the serial and records verbs";
  if (recordsVerb && inv.model && !inv.serial) return "records takes --model with --serial only";
  if (inv.rework && !serialVerb) return "--rework is for the serial verb";
  return std::nullopt;
}

}  // namespace

Parsed ParseCommandLine(const std::vector<std::string>& args) {
  Parsed out;
  auto fail = [&out](std::string why) {
    out.kind = Parsed::Kind::Error;
    out.error = std::move(why);
    return out;
  };

  Words words;
  if (auto error = Split(args, words)) return fail(*error);
  if (words.Has("help")) {
    out.kind = Parsed::Kind::Help;
    return out;
  }
  if (words.Has("version")) {
    out.kind = Parsed::Kind::Version;
    return out;
  }
  Invocation& inv = out.invocation;
  if (auto error = TakeOptions(words, inv)) return fail(*error);
  std::vector<std::string>& positional = words.positional;
  if (positional.empty()) {
    if (auto error = CheckWithoutVerb(inv)) return fail(*error);
    return out;
  }
  inv.verb = positional.front();
  const VerbRow* verb = FindVerb(inv.verb);
  if (!verb) return fail("unknown verb '" + inv.verb + "'");
  inv.args.assign(positional.begin() + 1, positional.end());
  if (auto error = CheckVerb(inv, *verb)) return fail(*error);
  return out;
}

namespace {

// An option's value name and help: the system's own wording where it has one.
std::pair<std::string_view, std::string_view> Wording(const OptionRow& row) {
  // A platform entry replaces the value name and the help together. An entry with an empty help
  // hides the option, because HelpText leaves out such rows.
  for (const HelpWording& w : PlatformHelpWording())
    if (NamesOf(row).back() == w.option) return {w.valueName, w.help};
  return {row.valueName, row.help};
}

// An exit code's meaning, likewise.
std::string_view Meaning(const StatusRow& row) {
  for (const StatusWording& w : PlatformStatusWording())
    if (w.code == row.code) return w.meaning;
  return row.meaning;
}

}  // namespace

std::string VersionText() {
  std::string t = "zvtool " + std::string(BuildVersion());
  if (!BuildNote().empty()) t += " (" + std::string(BuildNote()) + ")";
  return t + "\n";
}

std::string HelpText() {
  std::string port = "PATH";
  bool station = false;
  for (const OptionRow& row : kOptions) {
    if (NamesOf(row).back() == "port") port = std::string(Wording(row).first);
    if (NamesOf(row).back() == "station") station = !Wording(row).second.empty();
  }
  std::string t = "usage: zvtool [--service] [--port " + port + "] [--trace FILE]" +
                  std::string(port.size() < 4 ? 10 - port.size() : 6, ' ') + "the window\n";
  if (station) t += "       zvtool --station                                     the station window\n";
  t += "       zvtool --script FILE|- [--stats] [--trace FILE]      scripted mode, no display\n"
       "       zvtool VERB [ARGS] [OPTIONS]                         no display; one thread per port\n"
       "\nverbs:\n";
  for (const VerbRow& v : kVerbs) {
    std::string head = "  " + std::string(v.name) + (v.synopsis.empty() ? "" : " " + std::string(v.synopsis));
    t += head + "\n      " + std::string(v.help) + "\n";
  }
  t += "\noptions:\n";
  for (const OptionRow& row : kOptions) {
    const auto [valueName, help] = Wording(row);
    if (help.empty()) continue;
    std::string head = "  ";
    for (std::string_view n : NamesOf(row)) head += (n.size() == 1 ? "-" : "--") + std::string(n) + ", ";
    head.resize(head.size() - 2);
    if (!valueName.empty()) head += " " + std::string(valueName);
    if (head.size() < 20)
      head.resize(20, ' ');
    else
      head += "\n" + std::string(20, ' ');
    t += head + std::string(help) + "\n";
  }
  t += "\nsettings (key=value: records= station= operator= serial_block= records_lock_wait_ms=), read from\n";
  for (const std::string& place : records::SettingsPlaceNames()) t += "  " + place + "\n";
  t += "  The first place that sets a key gives its value: the machine's values win, the user's file only adds\n"
       "  what they leave unset (a user value so ignored is said on standard error). The line server's password\n"
       "  for the machine's records= is kept in " +
       MachinePasswordPlace() + ",\n  the CA certificate that server is checked against in " + MachineServerCaFile() +
       ".\n"
       "  The record: " +
       records::DefaultDatabasePath() + "\n";
  t += "\nexit status:\n";
  for (const StatusRow& s : kStatusTable) t += "  " + std::to_string(s.code) + "  " + std::string(Meaning(s)) + "\n";
  t += "  Ports that fail in different ways: the highest of their codes.\n";
  return t;
}

}  // namespace zv::cli
