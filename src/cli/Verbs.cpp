#include "cli/Verbs.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "cli/Invocation.h"
#include "cli/JUnit.h"
#include "cli/PortRunner.h"
#include "cli/Prompter.h"
#include "cli/SerialArg.h"
#include "cli/SetLatency.h"
#include "cli/Wiring.h"
#include "job/FileRead.h"
#include "job/Job.h"
#include "job/SerialPool.h"
#include "link/WireTrace.h"
#include "plan/PlanReader.h"
#include "platform/Host.h"
#include "platform/Json.h"
#include "platform/PortList.h"
#include "platform/SignalWatcher.h"
#include "platform/Terminal.h"
#include "platform/Utf8.h"
#include "platform/Utf8Path.h"
#include "production/ImageLoader.h"
#include "production/Models.h"
#include "production/UnitNumber.h"
#include "records/LogFile.h"
#include "records/Record.h"
#include "records/RowFacts.h"
#include "records/Settings.h"
#include "session/ConsoleLine.h"
#include "texts/OutcomeText.h"
#include "texts/RecordText.h"

namespace zv::cli {
namespace {

// Names typed on the command line are shown with their control characters
// made visible.
int Fail(const std::string& why) {
  std::fprintf(stderr, "zvtool: %s\n", VisibleText(why).c_str());
  return ExitCode(Status::Usage);
}

// Standard output could not be written (a full disk, a closed pipe): said
// on standard error, where that still can be, and the verb exits with 8.
// (errno was cleared before the output began: a write that failed then
// left its reason.)
int OutputFailed(std::FILE* out, const char* what) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  const int why = errno;
  std::fprintf(stderr, "zvtool: %s cannot be written to standard output (%s)\n", what,
               why ? std::generic_category().message(why).c_str() : "write failed");
  return ExitCode(Status::Interrupted);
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
  for (const std::string& p : inv.ports) add(PortName(p));
  if (inv.all) {
    const std::string registry = DefaultRegistryDir();
    if (auto list = ListPorts())
      for (const PortInfo& p : *list)
        if (IsStationPort(p, registry)) add(PortName(p.path));
  }
  return ports;
}

// The verb's record, opened, and written to once, before any port is
// touched. Null (said on standard error) when the server setting is none:
// a wrong command line.
std::unique_ptr<records::Record> OpenVerbRecord(const Invocation& inv) {
  const std::optional<records::Settings> settings = ReadSettings(inv);
  return settings ? OpenRecord(inv, *settings, RecordFor::Verb) : nullptr;
}

// No unit without its record: a verb that changes units stops before its
// first port when the record cannot be written (exit 1), with SQLite's reason.
std::optional<int> RefuseUnrecorded(const records::Record& record) {
  if (record.State() != records::RecordState::Unwritable) return std::nullopt;
  std::fprintf(stderr, "zvtool: %s%s\n", text::kRecordUnwritable, record.Problem().c_str());
  return ExitCode(Status::LocalFile);
}

Reporter MakeReporter(const Invocation& inv) {
  if (inv.json) return Reporter(Reporter::Style::Json, stdout, stderr);
  if (IsTerminal(stderr)) return Reporter(Reporter::Style::Bars, stdout, stderr, TerminalColumns(stderr));
  return Reporter(Reporter::Style::Lines, stdout, stderr);
}

// The trace file is opened first, before the file is read or a port is
// looked for: one that cannot be written is a mistake on the command line,
// not a fault of the run, and no other fault hides it.
std::optional<int> OpenTrace(const Invocation& inv, std::unique_ptr<WireTrace>& trace) {
  if (!inv.trace) return std::nullopt;
  trace = std::make_unique<WireTrace>();
  if (cli::OpenTrace(inv, *trace)) return std::nullopt;
  return ExitCode(Status::Usage);
}

// The record's news of its line's server while a verb runs, as the window
// tells it: a line in the record's daily file, and shown.
class ServerNews {
 public:
  ServerNews(records::Record& record, Reporter& reporter)
      : record_(record),
        listener_(record.AddServerListener([this, &reporter](records::ServerEvent e, const std::string&) {
          const std::string line = records::ServerEventText(e);
          record_.Log(line);
          reporter.Show({}, line);
        })) {}
  // The listener runs on the record's delivery thread: it is gone before the reporter.
  ~ServerNews() { record_.RemoveServerListener(listener_); }
  ServerNews(const ServerNews&) = delete;
  ServerNews& operator=(const ServerNews&) = delete;

 private:
  records::Record& record_;
  int listener_;
};

// At the end of a run the rows it made are given a moment (3 s) to reach
// the line's server; what is still owed is said, not left silent. A signal
// during the wait ends it; the run's exit status stands. A run stopped by
// a signal does not wait: whoever stopped it wants the prompt back, and its
// rows go with a later run. Nor does a run whose last try found the server
// out of reach: the next try is a later run's.
void AwaitRecord(records::Record& record, Reporter& reporter, bool interrupted = false) {
  records::RecordStore* store = record.store();
  if (!store || !store->HasServer()) return;
  if (!interrupted) {
    SignalWatcher signals;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!store->WaitSettled(std::chrono::milliseconds(50))) {
      if (signals.Wait(std::chrono::milliseconds(0)) != 0 || std::chrono::steady_clock::now() >= deadline) break;
    }
  }
  if (std::int64_t pending = store->PendingCount(); pending > 0) reporter.RecordPending(pending);
}

// A verb over ports: reporter and trace set up, one unit's job per port. The
// ports are the verb's one listing: a port that appears while the verb runs
// is not half in it (in the file's rows or the serial numbers, but not run).
// `trace` was opened by the verb before anything else (OpenTrace), or is null.
int RunOverPorts(const std::vector<std::string>& ports, Reporter& reporter, records::Record& record, WireTrace* trace,
                 std::function<job::Steps(const std::string& port)> plan, PortRunOptions options = {}) {
  if (ports.empty()) {
    std::fprintf(stderr, "zvtool: no port found for --all\n");
    return ExitCode(Status::PortOpen);
  }
  reporter.SetPorts(ports);
  std::optional<ServerNews> news(std::in_place, record, reporter);
  options.ports = ports;
  options.record = &record;
  options.plan = std::move(plan);
  const bool label = ports.size() > 1;
  if (trace)
    trace->OnFailed(
        [&reporter, path = trace->Path()](const std::string& why) { reporter.Notice(TraceLostText(path, why)); });
  options.setup = [trace, &reporter, label](const std::string& port) {
    LinkSetup setup;
    if (trace) {
      WireTrace* t = trace;
      setup.trace = [t, port, label](char dir, std::span<const std::uint8_t> bytes) {
        t->Record(dir, bytes, label ? port : std::string());
      };
    }
    setup.warn = [&reporter, port](const std::string& text) { reporter.Warning(port, text); };
    return setup;
  };
  Status status = RunOnPorts(options, reporter);
  AwaitRecord(record, reporter, status == Status::Interrupted);
  news.reset();
  if (trace) trace->OnFailed({});
  // A trace with a hole is a file the tool could not write; output that
  // failed after the last port ended is a stopped run all the same.
  std::vector<Status> overall = {status};
  if (trace && trace->Failed()) overall.push_back(Status::LocalFile);
  if (reporter.OutputFailed()) overall.push_back(Status::Interrupted);
  return ExitCode(Overall(overall));
}

// The file is read once, before any port opens, then sent to every port.
// Refused, it is one row in the record (of no unit and no run) and no port
// is touched.
int RunFileTransfer(const Invocation& inv, TransferKind kind) {
  std::unique_ptr<WireTrace> trace;
  if (auto usage = OpenTrace(inv, trace)) return *usage;
  const std::vector<std::string> ports = ResolvePorts(inv);
  auto record = OpenVerbRecord(inv);
  if (!record) return ExitCode(Status::Usage);
  if (auto refused = RefuseUnrecorded(*record)) return *refused;
  const std::string& path = inv.args[0];
  job::FileRead read;
  {
    Reporter files = MakeReporter(inv);
    ServerNews news(*record, files);
    files.Show(path, text::TextsOf(kind).parsing);
    auto images = MakeImageLoader();
    read = job::ReadForTransfer(kind, path, images.get());
    if (!read.description.empty()) files.Notice(read.description);
    for (const std::string& line : read.lines) files.Show(path, line);
    if (!read.Ok()) {
      job::RecordRefused(record.get(), read, ports.size() == 1 ? ports.front() : std::string());
      AwaitRecord(*record, files);
      return ExitCode(files.OutputFailed() ? Status::Interrupted : Status::File);
    }
    if (files.OutputFailed()) return ExitCode(Status::Interrupted);
    // Taken: its lines go to the daily log; each port's transfer has a row of its own.
    record->Log(read.parsing);
    for (const std::string& line : read.lines) record->Log(line);
  }
  Reporter reporter = MakeReporter(inv);
  job::Steps plan;
  (kind == TransferKind::Firmware ? plan.firmware : plan.picture) = read.payload;
  return RunOverPorts(ports, reporter, *record, trace.get(), [&plan](const std::string&) { return plan; });
}

}  // namespace

int RunPorts(const Invocation& inv) {
  if (inv.setLatency) return RunSetLatency(inv);
  auto ports = ListPorts();
  if (!ports) {
    std::fprintf(stderr, "zvtool: the serial ports cannot be listed\n");
    return ExitCode(Status::PortOpen);
  }
  // A device's own strings (its product name, its serial number) are
  // shown with their control characters made visible.
  std::size_t width = 0;
  for (const PortInfo& p : *ports) width = std::max(width, VisibleText(p.path).size());
  errno = 0;
  for (const PortInfo& p : *ports) {
    if (inv.json) {
      Json port = {{"type", "port"}, {"port", p.path}, {"description", p.description}};
      if (p.latencyMs) port["latency_ms"] = *p.latencyMs;
      std::printf("%s\n", JsonText(port).c_str());
    } else {
      std::printf("%-*s  %s\n", static_cast<int>(width), VisibleText(p.path).c_str(),
                  VisibleText(p.description).c_str());
    }
  }
  return OutputFailed(stdout, "the port list");
}

int RunUpgrade(const Invocation& inv) { return RunFileTransfer(inv, TransferKind::Firmware); }

int RunPicture(const Invocation& inv) { return RunFileTransfer(inv, TransferKind::Picture); }

int RunSerial(const Invocation& inv) {
  const ModelRow* model = FindModel(*inv.model);
  if (!model) return Fail("unknown model " + *inv.model);
  // Four characters are the middle field alone: the units are the next free
  // numbers of the record's series, whichever station or account asks.
  const bool fromSeries = inv.serial->size() == 4 && SerialCharsValid(*inv.serial);
  std::string middle, first;
  if (fromSeries) {
    middle = *inv.serial;
  } else {
    // The middle field and unit number, after the model's code (which may be given too).
    std::string why;
    const std::optional<std::string> afterCode = SerialAfterCode(*model, *inv.serial, &why);
    if (!afterCode) return Fail(why);
    middle = afterCode->substr(0, afterCode->size() - 3);
    first = afterCode->substr(afterCode->size() - 3);
  }
  auto pool = job::SerialPool::Make(model->name, middle, fromSeries ? "001" : first);
  if (!pool) return Fail(text::kSerialFormat);

  // Consecutive numbers across the ports in their order, as "下一台" counts;
  // a series never wraps from 999 to 001, a number given before. Each port
  // gets a series of its own that starts at its number.
  std::unique_ptr<WireTrace> trace;
  if (auto usage = OpenTrace(inv, trace)) return *usage;
  const std::vector<std::string> ports = ResolvePorts(inv);
  std::map<std::string, std::shared_ptr<job::SerialPool>> serials;
  if (!fromSeries) {
    for (const std::string& p : ports) {
      std::optional<std::string> number = pool->Take();
      if (!number) return Fail("the unit numbers would run past 999");
      auto own = job::SerialPool::Make(model->name, middle, number->substr(number->size() - 3));
      if (!own) return Fail(text::kSerialFormat);
      serials[p] = std::make_shared<job::SerialPool>(*own);
    }
  }
  auto record = OpenVerbRecord(inv);
  if (!record) return ExitCode(Status::Usage);
  if (auto refused = RefuseUnrecorded(*record)) return *refused;
  if (fromSeries) {
    if (!record->Keeping())
      return Fail("--serial " + *inv.serial + " takes its numbers from the record's series, and no record is kept");
    auto shared = std::make_shared<job::SerialPool>(*job::SerialPool::Make(model->name, middle, "001", record.get()));
    for (const std::string& p : ports) serials[p] = shared;
  }
  Reporter reporter = MakeReporter(inv);
  PortRunOptions options;
  options.rework = inv.rework;
  return RunOverPorts(
      ports, reporter, *record, trace.get(),
      [&serials](const std::string& port) {
        job::Steps plan;
        plan.serials = serials.at(port);
        return plan;
      },
      std::move(options));
}

int RunSend(const Invocation& inv) {
  std::string line;
  for (const std::string& a : inv.args) line += (line.empty() ? "" : " ") + a;
  // Refused before a port is opened, as a wrong command line.
  if (const char* why = text::ConsoleLineRefusal(CheckConsoleLine(line).fault)) return Fail(why);
  std::unique_ptr<WireTrace> trace;
  if (auto usage = OpenTrace(inv, trace)) return *usage;
  auto record = OpenVerbRecord(inv);
  if (!record) return ExitCode(Status::Usage);
  // The console is for service and works on; its connect line says it is not recorded.
  if (record->State() == records::RecordState::Unwritable)
    std::fprintf(stderr, "zvtool: record: %s\n", record->Problem().c_str());
  Reporter reporter = MakeReporter(inv);
  return RunOverPorts(ResolvePorts(inv), reporter, *record, trace.get(), [&line](const std::string&) {
    job::Steps plan;
    plan.console = line;
    return plan;
  });
}

int RunTest(const Invocation& inv) {
  std::unique_ptr<WireTrace> trace;
  if (auto usage = OpenTrace(inv, trace)) return *usage;
  // The JUnit file is written at the end; one that cannot be is a mistake
  // on the command line, found before any port opens.
  std::FILE* junit = nullptr;
  if (inv.junit) {
    junit = OpenFile(*inv.junit, "wb");
    if (!junit) return Fail("cannot write the JUnit file " + *inv.junit);
  }
  struct Closer {
    std::FILE* f;
    ~Closer() {
      if (f) std::fclose(f);
    }
  } closeJunit{junit};

  // The plan is read whole and checked before any port is touched.
  const std::string& path = inv.args[0];
  plan::ReadResult read = plan::ReadPlanFile(path);
  if (!read.Ok()) {
    std::fprintf(stderr, "zvtool: %s\n", read.Describe(path).c_str());
    return ExitCode(Status::File);
  }
  auto testPlan = std::make_shared<const plan::TestPlan>(std::move(*read.plan));
  for (const std::string& note : testPlan->notes) std::fprintf(stderr, "zvtool: %s: %s\n", path.c_str(), note.c_str());
  if (const int line = testPlan->FirstPromptLine(); line > 0 && !inv.yes && !CanAskOnTerminal())
    return Fail(path + ":" + std::to_string(line) +
                ": the plan asks the operator, and standard input is no terminal: run it on one, or give --yes");

  const std::vector<std::string> ports = ResolvePorts(inv);
  auto record = OpenVerbRecord(inv);
  if (!record) return ExitCode(Status::Usage);
  if (auto refused = RefuseUnrecorded(*record)) return *refused;
  Reporter reporter = MakeReporter(inv);
  std::atomic<bool> stop{false};
  TerminalPrompter prompter(inv.yes, stop);
  std::map<std::string, std::unique_ptr<TerminalPrompter::ForPort>> askers;
  for (const std::string& p : ports) askers[p] = std::make_unique<TerminalPrompter::ForPort>(prompter, p);
  std::mutex unitsMu;
  std::vector<UnitRun> units;
  PortRunOptions options;
  options.stop = &stop;
  options.finished = [&](const std::string& port, Status status, const std::string& detail, const job::Result& r) {
    std::lock_guard lock(unitsMu);
    units.push_back({port, status, detail, r});
  };
  const int code = RunOverPorts(
      ports, reporter, *record, trace.get(),
      [&](const std::string& port) {
        job::Steps p;
        p.test = testPlan;
        p.prompter = askers.at(port).get();
        return p;
      },
      std::move(options));
  if (junit) {
    // In the order the ports were given.
    std::vector<UnitRun> ordered;
    for (const std::string& p : ports)
      for (UnitRun& u : units)
        if (u.port == p) ordered.push_back(std::move(u));
    const std::string xml = JUnitXml(*testPlan, ordered);
    if (std::fwrite(xml.data(), 1, xml.size(), junit) != xml.size() || std::fflush(junit) != 0) {
      std::fprintf(stderr, "zvtool: cannot write the JUnit file %s\n", inv.junit->c_str());
      return code == 0 ? ExitCode(Status::LocalFile) : code;
    }
  }
  return code;
}

}  // namespace zv::cli
