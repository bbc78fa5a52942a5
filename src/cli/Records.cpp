#include "cli/Records.h"

#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/ExitStatus.h"
#include "cli/SerialArg.h"
#include "platform/Gbk.h"
#include "platform/PortList.h"
#include "platform/Utf8Path.h"
#include "records/DailyLog.h"
#include "records/Export.h"
#include "records/PgStore.h"
#include "records/Settings.h"
#include "records/SqliteStore.h"
#include "texts/OutcomeText.h"

namespace zv::cli {
namespace {

// The synopsis is the verb's row of the one table, as --help shows it.
std::string Usage() {
  return "usage: zvtool records " + std::string(FindVerb("records")->synopsis) +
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

void WriteTable(std::ostream& out, const std::vector<records::Record>& rows) {
  for (const records::Record& r : rows) {
    out << LocalTime(r.endedMs) << "  " << r.station << "  " << r.port << "  " << records::Name(r.operation) << "  "
        << records::Name(r.outcome) << "  " << (r.model.empty() ? "-" : r.model) << "  "
        << (r.serial.empty() ? "-" : r.serial);
    if (!r.fileName.empty()) out << "  " << r.fileName << " sha256:" << r.fileSha256.substr(0, 12);
    out << '\n';
  }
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
  const std::string serverUrl =
      inv.recordsUrl.value_or(records::LoadSettings(records::DefaultSettingsPath()).recordsUrl);
  return PrintRecords(inv, {records::DefaultDatabasePath(), serverUrl}, std::cout, std::cerr);
}

int PrintRecords(const Invocation& inv, const RecordsPlaces& places, std::ostream& out, std::ostream& err) {
  auto usage = [&err](const std::string& why) {
    err << "zvtool records: " << why << "\n" << Usage();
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
  std::optional<std::vector<records::Record>> rows;
  if (!local && !server.empty()) {
    records::PgStore::ConnectFailure why{};
    auto store = records::PgStore::Connect(server, 5, &error, &why);
    if (store) {
      std::vector<records::Record> got = store->Query(filter, &error);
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
    if (!error.empty()) {
      err << "zvtool records: " << error << "\n";
      return ExitCode(Status::LocalFile);
    }
  }
  switch (format) {
    case Format::Csv:
      records::WriteCsv(out, *rows, {[](std::string_view s) { return GbkToUtf8(Utf8ToGbk(s)); }});
      break;
    case Format::Json: records::WriteJsonLines(out, *rows); break;
    case Format::Table: WriteTable(out, *rows); break;
  }
  return 0;
}

}  // namespace zv::cli
