#include "cli/Verbs.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <map>
#include <optional>
#include <utility>

#include "link/WireTrace.h"
#include "cli/CommandLine.h"
#include "cli/PortRunner.h"
#include "cli/SerialArg.h"
#include "cli/SetLatency.h"
#include "platform/Gbk.h"
#include "platform/Host.h"
#include "platform/Json.h"
#include "platform/PortList.h"
#include "platform/Terminal.h"
#include "production/ImageLoader.h"
#include "production/Models.h"
#include "records/DailyLog.h"
#include "records/Journal.h"
#include "records/Settings.h"
#include "records/RecordFacts.h"
#include "session/TransferFile.h"
#include "station/SerialPool.h"
#include "texts/FileText.h"
#include "texts/OutcomeText.h"

namespace zv::cli {
namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "zvtool: %s\n", why.c_str());
  return ExitCode(Status::Usage);
}

// A USB adapter (on Windows known by its USB ids only: COM names say
// nothing of the device) or a registered simulator.
bool IsStationPort(const PortInfo& port, const std::string& registry) {
  const std::string& path = port.path;
  return path.rfind("/dev/ttyUSB", 0) == 0 || path.rfind("/dev/ttyACM", 0) == 0 || path.rfind(registry + "/", 0) == 0 ||
         !port.usbVendor.empty();
}

// --port in the order given, then --all's ports; each once.
std::vector<std::string> ResolvePorts(const Invocation& inv) {
  std::vector<std::string> ports;
  auto add = [&ports](const std::string& p) {
    if (std::find(ports.begin(), ports.end(), p) == ports.end()) ports.push_back(p);
  };
  for (const std::string& p : inv.ports) add(DevicePathFor(p));
  if (inv.all) {
    const std::string registry = DefaultRegistryDir();
    if (auto list = ListPorts())
      for (const PortInfo& p : *list)
        if (IsStationPort(p, registry)) add(DevicePathFor(p.path));
  }
  return ports;
}

// The record the window keeps, in the same place: --records, else the
// settings file's server, and always the station's own SQLite file.
std::unique_ptr<records::Journal> OpenJournal(const Invocation& inv) {
  const std::string serverUrl =
      inv.recordsUrl.value_or(records::LoadSettings(records::DefaultSettingsPath()).recordsUrl);
  std::string error;
  auto journal = records::Journal::Open(records::DefaultJournalConfig(serverUrl, HostName()), &error);
  if (!error.empty()) std::fprintf(stderr, "zvtool: 生产记录无法打开: %s\n", error.c_str());
  return journal;
}

Reporter MakeReporter(const Invocation& inv) {
  if (inv.json) return Reporter(Reporter::Style::Json, stdout, stderr);
  if (IsTerminal(stderr)) return Reporter(Reporter::Style::Bars, stdout, stderr, TerminalColumns(stderr));
  return Reporter(Reporter::Style::Lines, stdout, stderr);
}

// A verb over ports: reporter and trace set up, one job per port. The ports
// are the verb's one listing: a port that appears while the verb runs is
// not half in it (in the file's rows or the serial numbers, but not run).
int RunOverPorts(const Invocation& inv, const std::vector<std::string>& ports, Reporter& reporter,
                 records::Journal& journal, const Job& job) {
  if (ports.empty()) {
    std::fprintf(stderr, "zvtool: no port found for --all\n");
    return ExitCode(Status::PortOpen);
  }
  std::unique_ptr<WireTrace> trace;
  if (inv.trace) {
    trace = std::make_unique<WireTrace>();
    if (!trace->Open(*inv.trace)) {
      std::fprintf(stderr, "zvtool: cannot write the trace file %s\n", inv.trace->c_str());
      return ExitCode(Status::File);
    }
  }
  reporter.SetPorts(ports);
  reporter.SetJournal(&journal);
  PortRunOptions options;
  options.ports = ports;
  options.journal = &journal;
  const bool label = ports.size() > 1;
  options.setup = [&trace, label](const std::string& port) {
    LinkSetup setup;
    if (trace) {
      WireTrace* t = trace.get();
      setup.trace = [t, port, label](char dir, std::span<const std::uint8_t> bytes) {
        t->Record(dir, bytes, label ? port : std::string());
      };
    }
    return setup;
  };
  return ExitCode(RunOnPorts(options, reporter, job));
}

Status TransferStatus(const TransferResult& r) {
  if (r.outcome == Outcome::Success) return Status::Ok;
  if (r.outcome == Outcome::Cancelled) return Status::Interrupted;
  if (r.stage == TransferStage::Opening && r.outcome == Outcome::Refused) return Status::Refused;
  if (r.stage == TransferStage::Opening && r.outcome == Outcome::NoReply) return Status::NoReply;
  return Status::Failed;
}

records::Operation RecordOperation(TransferKind kind) {
  return kind == TransferKind::Firmware ? records::Operation::Firmware : records::Operation::Picture;
}

// The file is read before any port opens. A row per port waits while it is
// read, taking its lines: refused, each port's row says so as a file error
// with no frames; accepted, the rows are dropped and the ports' own begin.
class FileRows {
 public:
  FileRows(const std::vector<std::string>& ports, const std::string& file, records::Journal& journal,
           TransferKind kind)
      : journal_(journal) {
    for (const std::string& port : ports) {
      records::Journal::Handle h = journal.Begin(RecordOperation(kind), port);
      records::RecordFile(journal, h, file, {});
      rows_.push_back(h);
    }
  }
  ~FileRows() {
    for (records::Journal::Handle h : rows_) journal_.Abandon(h);
  }
  void Refused() {
    for (records::Journal::Handle h : rows_) journal_.End(h, records::Outcome::FileError);
    rows_.clear();
  }

 private:
  records::Journal& journal_;
  std::vector<records::Journal::Handle> rows_;
};

int RunTransfer(const Invocation& inv, const std::vector<std::string>& ports, records::Journal& journal,
                TransferKind kind, const std::vector<std::uint8_t>& image) {
  Reporter reporter = MakeReporter(inv);
  const text::TransferTexts& texts = text::TextsOf(kind);
  return RunOverPorts(inv, ports, reporter, journal, [&](PortRun& run) {
    run.BeginRecord(RecordOperation(kind));
    run.RecordFile(inv.args[0], image);
    if (texts.starting) run.Log(texts.starting);
    TransferResult r = run.Transfer(kind, image);
    const char* last = "";
    for (const char* line : text::TransferLines(kind, r)) run.Log(last = line);
    run.RecordFrames(r);
    run.EndRecord(r.outcome);
    return JobResult{TransferStatus(r), last, r.outcome == Outcome::PortLost};
  });
}

// The file is read once for every port, by the loader of the window and
// the station. Its lines are logged under its path.
std::optional<std::vector<std::uint8_t>> LoadFile(TransferKind kind, const std::string& path, Reporter& reporter) {
  reporter.Log(path, text::TextsOf(kind).parsing);
  auto images = MakeImageLoader();
  TransferFile file = LoadTransferFile(kind, path, images.get());
  if (!file.description.empty()) std::fprintf(stderr, "zvtool: %s\n", file.description.c_str());
  for (const std::string& line : text::FileLines(file)) reporter.Log(path, line);
  if (!file.Ok()) return std::nullopt;
  return std::move(file.data);
}

// The file is read once, then sent to every port.
int RunFileTransfer(const Invocation& inv, TransferKind kind) {
  const std::vector<std::string> ports = ResolvePorts(inv);
  auto journal = OpenJournal(inv);
  std::optional<std::vector<std::uint8_t>> data;
  {
    FileRows rows(ports, inv.args[0], *journal, kind);
    Reporter files = MakeReporter(inv);
    files.SetJournal(journal.get(), true);
    data = LoadFile(kind, inv.args[0], files);
    if (!data) {
      rows.Refused();
      return ExitCode(Status::File);
    }
  }
  return RunTransfer(inv, ports, *journal, kind, *data);
}

}  // namespace

int RunPorts(const Invocation& inv) {
  if (inv.setLatency) return RunSetLatency(inv);
  auto ports = ListPorts();
  if (!ports) {
    std::fprintf(stderr, "zvtool: the serial ports cannot be listed\n");
    return ExitCode(Status::PortOpen);
  }
  std::size_t width = 0;
  for (const PortInfo& p : *ports) width = std::max(width, p.path.size());
  for (const PortInfo& p : *ports) {
    if (inv.json) {
      Json port = {{"type", "port"}, {"port", p.path}, {"description", p.description}};
      if (p.latencyMs) port["latency_ms"] = *p.latencyMs;
      std::printf("%s\n", JsonText(port).c_str());
    } else {
      std::printf("%-*s  %s\n", static_cast<int>(width), p.path.c_str(), p.description.c_str());
    }
  }
  return 0;
}

int RunUpgrade(const Invocation& inv) { return RunFileTransfer(inv, TransferKind::Firmware); }

int RunPicture(const Invocation& inv) { return RunFileTransfer(inv, TransferKind::Picture); }

int RunSerial(const Invocation& inv) {
  const ModelRow* model = FindModel(*inv.model);
  if (!model) return Fail("unknown model " + *inv.model);
  // The middle field and unit number, after the model's code (which may be given too).
  std::string why;
  const std::optional<std::string> afterCode = SerialAfterCode(*model, *inv.serial, &why);
  if (!afterCode) return Fail(why);
  const std::string& serial = *afterCode;
  auto pool = station::SerialPool::Make(model->name, serial.substr(0, serial.size() - 3),
                                        serial.substr(serial.size() - 3));
  if (!pool) return Fail(text::kSerialFormat);

  // Consecutive numbers across the ports in their order, as "下一台" counts;
  // a series never wraps from 999 to 001, a number given before.
  const std::vector<std::string> ports = ResolvePorts(inv);
  std::map<std::string, std::string> serials;
  for (const std::string& p : ports) {
    std::optional<std::string> number = pool->Take();
    if (!number) return Fail("the unit numbers would run past 999");
    serials[p] = *number;
  }
  auto journal = OpenJournal(inv);
  Reporter reporter = MakeReporter(inv);
  return RunOverPorts(inv, ports, reporter, *journal, [&](PortRun& run) {
    const std::string& number = std::as_const(serials).at(run.Port());
    run.BeginRecord(records::Operation::Serial);
    Outcome o = run.GetSession().WriteInfo(model->name, number);
    if (o == Outcome::Success) run.NoteUnit(model->name, number);
    const char* last = "";
    for (const char* line : text::WriteInfoLines(o)) run.Log(last = line);
    run.EndRecord(o);
    Status s = o == Outcome::Success ? Status::Ok
               : o == Outcome::NoReply ? Status::NoReply
               : o == Outcome::Refused ? Status::Refused
                                       : Status::Failed;
    return JobResult{s, number + " " + last, o == Outcome::PortLost};
  });
}

int RunSend(const Invocation& inv) {
  std::string line;
  for (const std::string& a : inv.args) line += (line.empty() ? "" : " ") + a;
  if (GbkLength(line) > 30) return Fail(text::kConsoleTooLong);
  auto journal = OpenJournal(inv);
  Reporter reporter = MakeReporter(inv);
  return RunOverPorts(inv, ResolvePorts(inv), reporter, *journal, [&](PortRun& run) {
    run.BeginRecord(records::Operation::Console);
    TextResult r = run.GetSession().Console(line);
    while (!r.reply.empty() && (r.reply.back() == '\n' || r.reply.back() == '\r')) r.reply.pop_back();
    if (r.outcome == Outcome::Success || r.outcome == Outcome::Refused) run.Report().Reply(run.Port(), r.reply);
    if (const char* why = text::ReplyFailureLine(r.outcome)) run.Log(why);
    run.EndRecord(r.outcome);
    Status s = r.outcome == Outcome::Success ? Status::Ok
               : r.outcome == Outcome::NoReply ? Status::NoReply
               : r.outcome == Outcome::Refused ? Status::Refused
                                               : Status::Failed;
    return JobResult{s, r.reply, r.outcome == Outcome::PortLost};
  });
}

}  // namespace zv::cli
