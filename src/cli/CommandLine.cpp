#include "cli/CommandLine.h"

#include <optional>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include "cli/ExitStatus.h"
#include "cli/Verbs.h"

namespace zv::cli {
namespace {

constexpr OptionRow kOptions[] = {
    {"h,help", "", "this text"},
    {"port", "PATH", "a port to use; repeat it for several instruments (the window: preselected in the list)", true},
    {"all", "", "every USB/ACM serial port and every registered simulator"},
    {"json", "", "one JSON object a line on standard output: progress, log lines, results"},
    {"model", "NAME", "serial: the model, ZV4001 ZV4002 ZV4003 ZV2001 ZV2002 ZV2003"},
    {"serial", "TEXT", "serial: the serial number of the first port, 7 characters after the model code "
                       "(or all 11); the next ports take the next unit numbers"},
    {"trace", "FILE", "every frame sent and every reply received, time-stamped, to FILE"},
    {"service", "", "the window with every hidden control shown"},
    {"station", "", "the station window: several instruments at once"},
    {"script", "FILE", "scripted mode without a display; - reads standard input"},
    {"stats", "", "with --script: message figures on standard error at the end"},
    {"records", "URL", "the line's production record (postgresql://...); else records= in the settings file"},
};

constexpr VerbRow kVerbs[] = {
    {"ports", "", "list the serial ports with what the system knows of them (USB vendor, product, serial number)", 0,
     0, false, &RunPorts},
    {"upgrade", "FILE.hex --port P [--port P ...]", "upgrade the firmware of every instrument", 1, 1, true,
     &RunUpgrade},
    {"picture", "FILE.bmp --port P [--port P ...]", "download the 400 x 240 boot-screen picture", 1, 1, true,
     &RunPicture},
    {"serial", "--model NAME --serial TEXT --port P [--port P ...]", "write model and serial number", 0, 0, true,
     &RunSerial},
    // Its own options (--serial, --port, --json mean filters there) follow it
    // unparsed: the program hands them to the record's reader.
    {"records", "[--serial S] [--since DATE] [--port P] [--failed] [--last N] [--local] [--csv|--json]",
     "print the production record (this station's, or the line's with --records)", 0, -1, false, nullptr},
    {"send", "--port P TEXT", "send one console line and print the reply on standard output", 1, -1, true, &RunSend},
};

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toStdString(); }

QStringList NamesOf(const OptionRow& row) { return Q(row.names).split(','); }

std::optional<std::string> Value(const QCommandLineParser& p, std::string_view name) {
  if (!p.isSet(Q(name))) return std::nullopt;
  return S(p.value(Q(name)));
}

}  // namespace

std::span<const OptionRow> Options() { return kOptions; }
std::span<const VerbRow> Verbs() { return kVerbs; }

const VerbRow* FindVerb(std::string_view name) {
  for (const VerbRow& v : kVerbs)
    if (v.name == name) return &v;
  return nullptr;
}

Parsed ParseCommandLine(const std::vector<std::string>& args) {
  Parsed out;
  auto fail = [&out](std::string why) {
    out.kind = Parsed::Kind::Error;
    out.error = std::move(why);
    return out;
  };

  // `records` reads its own options; only --records may come before it.
  {
    std::vector<std::string> rest = args;
    std::optional<std::string> url;
    while (!rest.empty() && rest[0].rfind("--records", 0) == 0) {
      if (rest[0] == "--records" && rest.size() > 1) {
        url = rest[1];
        rest.erase(rest.begin(), rest.begin() + 2);
      } else if (rest[0].rfind("--records=", 0) == 0) {
        url = rest[0].substr(10);
        rest.erase(rest.begin());
      } else {
        break;
      }
    }
    if (!rest.empty() && rest[0] == "records") {
      out.invocation.verb = "records";
      out.invocation.recordsUrl = url;
      out.invocation.args.assign(rest.begin() + 1, rest.end());
      return out;
    }
  }

  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const OptionRow& row : kOptions) {
    QCommandLineOption option(NamesOf(row), Q(row.help));
    if (!row.valueName.empty()) option.setValueName(Q(row.valueName));
    parser.addOption(option);
  }
  QStringList list{QStringLiteral("zvtool")};
  for (const std::string& a : args) list << QString::fromStdString(a);
  if (!parser.parse(list)) return fail(S(parser.errorText()));
  if (parser.isSet(QStringLiteral("help"))) {
    out.kind = Parsed::Kind::Help;
    return out;
  }
  for (const OptionRow& row : kOptions) {
    QString name = NamesOf(row).back();
    if (!row.repeats && parser.values(name).size() > 1) return fail("--" + S(name) + " given more than once");
  }

  Invocation& inv = out.invocation;
  for (const QString& p : parser.values(QStringLiteral("port"))) inv.ports.push_back(S(p));
  inv.all = parser.isSet(QStringLiteral("all"));
  inv.json = parser.isSet(QStringLiteral("json"));
  inv.service = parser.isSet(QStringLiteral("service"));
  inv.station = parser.isSet(QStringLiteral("station"));
  inv.stats = parser.isSet(QStringLiteral("stats"));
  inv.script = Value(parser, "script");
  inv.trace = Value(parser, "trace");
  inv.model = Value(parser, "model");
  inv.serial = Value(parser, "serial");
  inv.recordsUrl = Value(parser, "records");

  QStringList positional = parser.positionalArguments();
  if (positional.isEmpty()) {
    // The window or scripted mode: the options they have always taken.
    if (inv.all || inv.json || inv.model || inv.serial) return fail("--all, --json, --model and --serial need a verb");
    if (inv.ports.size() > 1) return fail("the window preselects one --port");
    return out;
  }

  inv.verb = S(positional.takeFirst());
  const VerbRow* verb = FindVerb(inv.verb);
  if (!verb) return fail("unknown verb '" + inv.verb + "'");
  if (inv.script || inv.service || inv.station || inv.stats)
    return fail("--script, --service, --station and --stats are not for verbs");
  for (const QString& a : positional) inv.args.push_back(S(a));
  const int n = static_cast<int>(inv.args.size());
  if (n < verb->minArgs || (verb->maxArgs >= 0 && n > verb->maxArgs))
    return fail(inv.verb + " takes: " + std::string(verb->synopsis));
  if (verb->takesPorts && inv.ports.empty() && !inv.all) return fail(inv.verb + " needs --port P or --all");
  if (!verb->takesPorts && (!inv.ports.empty() || inv.all)) return fail(inv.verb + " takes no port");
  const bool serialVerb = inv.verb == "serial";
  if (serialVerb && (!inv.model || !inv.serial)) return fail("serial needs --model NAME and --serial TEXT");
  if (!serialVerb && (inv.model || inv.serial)) return fail("--model and --serial are for the serial verb");
  return out;
}

std::string HelpText() {
  std::string t =
      "usage: zvtool [--service] [--port PATH] [--trace FILE]      the window\n"
      "       zvtool --station                                     the station window\n"
      "       zvtool --script FILE|- [--stats] [--trace FILE]      scripted mode, no display\n"
      "       zvtool VERB [ARGS] [OPTIONS]                         no display; one thread per port\n"
      "\nverbs:\n";
  for (const VerbRow& v : kVerbs) {
    std::string head = "  " + std::string(v.name) + (v.synopsis.empty() ? "" : " " + std::string(v.synopsis));
    t += head + "\n      " + std::string(v.help) + "\n";
  }
  t += "\noptions:\n";
  for (const OptionRow& row : kOptions) {
    std::string head = "  ";
    for (const QString& n : NamesOf(row)) head += (n.size() == 1 ? "-" : "--") + S(n) + ", ";
    head.resize(head.size() - 2);
    if (!row.valueName.empty()) head += " " + std::string(row.valueName);
    if (head.size() < 20) head.resize(20, ' ');
    else head += "\n" + std::string(20, ' ');
    t += head + std::string(row.help) + "\n";
  }
  t += "\nexit status:\n";
  for (const StatusRow& s : kStatusTable) t += "  " + std::to_string(s.code) + "  " + std::string(s.meaning) + "\n";
  t += "  Ports that fail in different ways: the highest of their codes.\n";
  return t;
}

}  // namespace zv::cli
