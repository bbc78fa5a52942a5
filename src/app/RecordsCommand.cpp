/*
 * Turns the words after `records` into a filter, a source and an output format, then fetches the
 * matching rows and prints them. The rows come from the server when one is named and `--local` is
 * absent; otherwise, or when the server cannot be read, they come from the station's own database.
 * Usage errors return before a store is opened, and rows are printed only after a query that left
 * no error.
 */
#include "app/RecordsCommand.h"

#include <ctime>
#include <optional>

#include "platform/Gbk.h"
#include "platform/PortList.h"
#include "records/Export.h"
#include "records/PgStore.h"
#include "records/Settings.h"
#include "records/SqliteStore.h"

namespace zv {
namespace {

constexpr const char* kUsage =
    "usage: zvtool records [--serial S] [--since DATE] [--port P] [--failed] [--last N] [--local] [--csv|--json]\n"
    "  DATE is YYYY-MM-DD or \"YYYY-MM-DD HH:MM[:SS]\", local time. Without --local the line's\n"
    "  server is read when one is configured (--records URL or records= in the settings file).\n";

// Drops the milliseconds by integer division, so 1500 prints as second 1. The formatted text is 19
// characters for a four-digit year, which fits the buffer.
std::string LocalTime(std::int64_t ms) {
  std::time_t t = std::time_t(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// An empty model or serial prints as "-" so that the columns before the file part keep their
// number.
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

int RunRecordsCommand(const std::vector<std::string>& args, const RecordsCommandSetup& setup, std::ostream& out,
                      std::ostream& err) {
  records::Filter filter;
  enum class Format { Table, Csv, Json } format = Format::Table;
  bool local = false;
  std::string server = setup.serverUrl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but stands last fails its test here and ends in the
    // unknown-option branch, with status 2.
    bool hasValue = i + 1 < args.size();
    if (a == "--serial" && hasValue) {
      filter.serial = args[++i];
    } else if (a == "--port" && hasValue) {
      filter.port = DevicePathFor(args[++i]);
    } else if (a == "--since" && hasValue) {
      filter.sinceMs = records::ParseLocalDate(args[++i]);
      if (!filter.sinceMs) {
        err << "zvtool records: not a date: " << args[i] << "\n" << kUsage;
        return 2;
      }
    } else if (a == "--last" && hasValue) {
      try {
        filter.limit = std::stoul(args[++i]);
      } catch (...) {
        err << "zvtool records: not a number: " << args[i] << "\n" << kUsage;
        return 2;
      }
    } else if (a == "--records" && hasValue) {
      server = args[++i];
    } else if (a == "--failed") {
      filter.failedOnly = true;
    } else if (a == "--local") {
      local = true;
    } else if (a == "--csv") {
      format = Format::Csv;
    } else if (a == "--json") {
      format = Format::Json;
    } else if (a == "--help" || a == "-h") {
      out << kUsage;
      return 0;
    } else {
      err << "zvtool records: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }

  std::string error;
  std::optional<std::vector<records::Record>> rows;
  // `--local` wins over `--records` whatever their order, because the source is chosen only after
  // all words are read.
  if (!local && !server.empty()) {
    auto store = records::PgStore::Connect(server, 5, &error);
    if (store) {
      std::vector<records::Record> got = store->Query(filter, &error);
      if (error.empty()) rows = std::move(got);
    }
    if (!rows) {
      err << "zvtool records: the line's record at " << records::MaskPassword(server) << " cannot be read (" << error
          << "); showing this station's\n";
      // The failure text has to go before the fallback, since the local query below is judged by
      // whether `error` is empty.
      error.clear();
    }
  }
  if (!rows) {
    auto store = records::SqliteStore::Open(setup.databasePath, &error);
    if (!store) {
      err << "zvtool records: " << error << "\n";
      return 1;
    }
    rows = store->Query(filter, &error);
    if (!error.empty()) {
      err << "zvtool records: " << error << "\n";
      return 1;
    }
  }
  switch (format) {
    case Format::Csv:
      // The converter takes text through GBK and back to UTF-8, so its result holds only what
      // survives GBK.
      records::WriteCsv(out, *rows, {[](std::string_view s) { return GbkToUtf8(Utf8ToGbk(s)); }});
      break;
    case Format::Json: records::WriteJsonLines(out, *rows); break;
    case Format::Table: WriteTable(out, *rows); break;
  }
  return 0;
}

}  // namespace zv
