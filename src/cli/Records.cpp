#include "cli/Records.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>

#include "cli/ExitStatus.h"
#include "cli/SerialArg.h"
#include "cli/Wiring.h"
#include "platform/Gbk.h"
#include "platform/PortList.h"
#include "platform/Utf8.h"
#include "platform/Utf8Path.h"
#include "records/Export.h"
#include "records/LogFile.h"
#include "records/PgStore.h"
#include "records/Settings.h"
#include "records/SqliteStore.h"
#include "texts/OutcomeText.h"

namespace zv::cli {
namespace {

// The synopsis is the verb's row of the one table, as --help shows it.
std::string Usage() {
  return "usage: zvtool records " + std::string(kRecordsSynopsis) +
         "\n"
         "  S is the whole serial number, or its 7 characters after the code of model M.\n"
         "  DATE is YYYY-MM-DD or \"YYYY-MM-DD HH:MM[:SS]\", local time. Without --local the line's\n"
         "  server is read when one is configured (--records URL or records= in the settings file).\n";
}

std::string LocalTime(std::int64_t ms) {
  const std::tm tm = records::LocalTime(ms);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// One row a line: what came from outside (a port's name, a file's, a host's,
// an operator's) shows its control characters, so a row never reads as two.
void WriteRow(std::ostream& out, const records::RowData& r) {
  out << LocalTime(r.endedMs) << "  " << VisibleText(r.station) << "  " << VisibleText(r.port) << "  "
      << records::Name(r.operation) << "  " << records::Name(r.outcome) << "  "
      << (r.model.empty() ? "-" : VisibleText(r.model)) << "  " << (r.serial.empty() ? "-" : VisibleText(r.serial));
  if (!r.fileName.empty())
    out << "  " << VisibleText(r.fileName) << " sha256:" << VisibleText(r.fileSha256.substr(0, 12));
  if (!r.operatorName.empty()) out << "  " << VisibleText(r.operatorName);
  out << '\n';
}

void WriteTable(std::ostream& out, const std::vector<records::RowData>& rows) {
  for (const records::RowData& r : rows) WriteRow(out, r);
}

// A unit's history: run by run, oldest first, each run's line (when it
// began, where, who, the unit's number and how the run went), then its rows.
// Rows of tools older than runs stand alone.
void WriteHistory(std::ostream& out, const std::vector<records::RowData>& rows, const std::vector<records::Run>& runs) {
  std::map<std::string, const records::Run*> byId;
  for (const records::Run& run : runs) byId[run.id] = &run;
  std::string current = "\n";  // no run's id
  for (const records::RowData& r : rows) {
    if (r.run != current) {
      current = r.run;
      if (auto it = byId.find(r.run); !r.run.empty() && it != byId.end()) {
        const records::Run& run = *it->second;
        out << "run " << VisibleText(run.id) << "  " << LocalTime(run.startedMs) << "  " << VisibleText(run.station)
            << "  " << VisibleText(run.port) << "  " << (run.operatorName.empty() ? "-" : VisibleText(run.operatorName))
            << "  " << (run.model.empty() ? "-" : VisibleText(run.model)) << "  "
            << (run.serial.empty() ? "-" : VisibleText(run.serial)) << "  "
            << (run.endedMs ? std::string(records::Name(run.outcome)) : std::string("running")) << '\n';
      } else {
        out << (r.run.empty() ? std::string("no run") : "run " + VisibleText(r.run)) << '\n';
      }
    }
    out << "  ";
    WriteRow(out, r);
  }
}

// Run by run, oldest run first; within a run in the order the rows ended.
void SortByRun(std::vector<records::RowData>& rows, const std::vector<records::Run>& runs) {
  std::map<std::string, std::int64_t> started;
  for (const records::Run& run : runs) started[run.id] = run.startedMs;
  auto key = [&](const records::RowData& r) {
    auto it = started.find(r.run);
    return std::make_tuple(it != started.end() ? it->second : r.startedMs, r.run);
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const records::RowData& a, const records::RowData& b) { return key(a) < key(b); });
}

std::vector<std::string> RunIds(const std::vector<records::RowData>& rows) {
  std::set<std::string> ids;
  for (const records::RowData& r : rows)
    if (!r.run.empty()) ids.insert(r.run);
  return {ids.begin(), ids.end()};
}

}  // namespace

// The server's list lacks this station's rows that wait here for delivery;
// whoever reads it to check a unit must know that. Reading never makes the
// station's record file.
void TellPending(const std::string& databasePath, std::string_view verb, std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::exists(PathFromUtf8(databasePath), ec)) return;
  std::string error;
  auto store = records::SqliteStore::Open(databasePath, &error);
  const std::int64_t pending = store ? store->PendingCount() : -1;
  if (pending > 0) {
    err << "zvtool " << verb << ": " << pending << (pending == 1 ? " row" : " rows")
        << " of this station not yet delivered to the line's record, so not "
        << (verb == "records" ? "listed here (--local lists them)" : "counted here (--local counts them)") << "\n";
  } else if (pending < 0) {
    err << "zvtool " << verb << ": this station's rows waiting for delivery cannot be counted"
        << (error.empty() ? "" : " (" + error + ")") << "\n";
  }
}

int RunRecords(const Invocation& inv) {
  const std::optional<std::string> serverUrl = ServerToRead(inv, "zvtool records");
  if (!serverUrl) return ExitCode(Status::Usage);
  return PrintRecords(inv, {records::DefaultDatabasePath(), *serverUrl}, std::cout, std::cerr);
}

int PrintRecords(const Invocation& inv, const RecordsPlaces& places, std::ostream& out, std::ostream& err) {
  auto usage = [&err](const std::string& why) {
    err << "zvtool records: " << VisibleText(why) << "\n" << Usage();
    return ExitCode(Status::Usage);
  };
  records::Filter filter;
  if (inv.serial) {
    // As `serial` takes it: the 7 characters after the model's code need the model.
    if (inv.model) {
      const ModelRow* model = FindModel(*inv.model);
      if (!model) return usage("unknown model " + *inv.model);
      std::string why;
      std::optional<std::string> afterCode = SerialAfterCode(*model, *inv.serial, &why);
      if (!afterCode) return usage(why);
      filter.serial = model->code + *afterCode;
    } else if (GbkLength(*inv.serial) == 11) {
      filter.serial = *inv.serial;
    } else if (GbkLength(*inv.serial) == 7) {
      return usage("--serial " + *inv.serial + " is the part after the model's code: say the model with --model");
    } else {
      return usage(text::kSerialFormat);
    }
  }
  if (!inv.ports.empty()) filter.port = PortName(inv.ports.front());
  if (inv.since) {
    filter.sinceMs = records::ParseLocalDate(*inv.since);
    if (!filter.sinceMs) return usage("not a date: " + *inv.since);
  }
  if (inv.last) filter.limit = *inv.last;
  filter.failedOnly = inv.failed;
  enum class Format { Table, Csv, Json } format = inv.csv ? Format::Csv : inv.json ? Format::Json : Format::Table;
  const bool local = inv.local;
  const std::string& server = places.serverUrl;

  std::string error;
  std::optional<std::vector<records::RowData>> rows;
  std::vector<records::Run> runs;  // of the rows, for a unit's history
  const bool history = !filter.serial.empty();
  if (!local && !server.empty()) {
    records::PgStore::ConnectFailure why{};
    auto store = records::PgStore::Connect(server, 5, &error, &why);
    if (store) {
      std::vector<records::RowData> got = store->Query(filter, &error);
      if (error.empty() && history) runs = store->Runs(RunIds(got), &error);
      if (error.empty()) rows = std::move(got);
    }
    if (rows) TellPending(places.databasePath, "records", err);
    if (!rows) {
      const bool refused = !store && why == records::PgStore::ConnectFailure::LoginRefused;
      err << "zvtool records: the line's record at " << records::MaskPassword(server)
          << (refused ? " refused the login (user name, password or database wrong: " : " cannot be read (") << error
          << "); showing this station's\n";
      error.clear();
    }
  }
  if (!rows) {
    auto store = records::SqliteStore::Open(places.databasePath, &error);
    if (!store) {
      err << "zvtool records: " << error << "\n";
      return ExitCode(Status::LocalFile);
    }
    rows = store->Query(filter, &error);
    if (error.empty() && history) runs = store->Runs(RunIds(*rows), &error);
    if (!error.empty()) {
      err << "zvtool records: " << error << "\n";
      return ExitCode(Status::LocalFile);
    }
  }
  if (history) SortByRun(*rows, runs);
  errno = 0;
  switch (format) {
    case Format::Csv:
      records::WriteCsv(out, *rows, {[](std::string_view s) { return GbkToUtf8(Utf8ToGbk(s)); }});
      break;
    case Format::Json: records::WriteJsonLines(out, *rows); break;
    case Format::Table:
      if (history) {
        WriteHistory(out, *rows, runs);
      } else {
        WriteTable(out, *rows);
      }
      break;
  }
  // Rows that did not all reach their file (a full disk, a closed pipe)
  // are a failed export, never a quiet short one.
  if (!out.flush()) {
    const int why = errno;
    err << "zvtool records: the rows cannot be written ("
        << (why ? std::generic_category().message(why) : std::string("write failed")) << ")\n";
    return ExitCode(Status::Interrupted);
  }
  return 0;
}

}  // namespace zv::cli
