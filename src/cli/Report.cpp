#include "cli/Report.h"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <iostream>
#include <system_error>

#include "cli/ExitStatus.h"
#include "cli/Wiring.h"
#include "platform/Utf8.h"
#include "platform/Utf8Path.h"
#include "records/Export.h"
#include "records/LogFile.h"
#include "records/RowData.h"
#include "records/Settings.h"
#include "report/PgSource.h"
#include "report/Render.h"
#include "report/Source.h"

namespace zv::cli {
namespace {

std::string Usage() {
  return "usage: zvtool report " + std::string(kReportSynopsis) +
         "\n"
         "  DATE is YYYY-MM-DD; --since and --until are whole days, both included, by default the days the\n"
         "  record has. The days are this station's local days, or on the line's server those of --tz ZONE\n"
         "  (an IANA name such as Asia/Shanghai), else the server's. Without --local the line's server is\n"
         "  read when one is configured. Without --html or --json: text tables on standard output.\n";
}

std::string NowText() {
  const std::tm tm = records::LocalTime(records::NowUtcMs());
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

}  // namespace

int RunReport(const Invocation& inv) {
  // The line's server as `records` takes it.
  const std::optional<std::string> serverUrl = ServerToRead(inv, "zvtool report");
  if (!serverUrl) return ExitCode(Status::Usage);
  return PrintReport(inv, {records::DefaultDatabasePath(), *serverUrl}, NowText(), std::cout, std::cerr);
}

int PrintReport(const Invocation& inv, const RecordsPlaces& places, const std::string& madeAt, std::ostream& out,
                std::ostream& err) {
  auto usage = [&err](const std::string& why) {
    err << "zvtool report: " << why << "\n" << Usage();
    return ExitCode(Status::Usage);
  };
  report::ReportQuery query;
  for (auto [text, day] : {std::pair{&inv.since, &query.since}, std::pair{&inv.until, &query.until}}) {
    if (!*text) continue;
    *day = report::ParseDay(**text);
    if (!*day) return usage("not a day: " + **text + " (YYYY-MM-DD)");
  }
  if (query.since && query.until && *query.until < *query.since) return usage("--until is before --since");
  if (inv.reportStation) query.station = *inv.reportStation;
  const bool server = !inv.local && !places.serverUrl.empty();
  if (inv.tz) {
    if (!server) return usage("--tz is for the line's server; this station's record counts its own local days");
    if (inv.tz->empty()) return usage("--tz takes a zone's name, such as Asia/Shanghai");
    query.timeZone = *inv.tz;
  }

  std::string error;
  std::optional<report::Report> figures;
  if (server) {
    bool refused = false;
    auto source = report::OpenPgSource(places.serverUrl, &error, &refused);
    if (source) {
      report::Report r;
      if (report::ComputeReport(*source, query, &r, &error)) {
        figures = std::move(r);
      } else if (source->ZoneRefused()) {
        return usage("the line's server knows no time zone " + query.timeZone + " (" + error + ")");
      }
    }
    if (figures) {
      TellPending(places.databasePath, "report", err);
    } else {
      err << "zvtool report: the line's record at " << records::MaskPassword(places.serverUrl)
          << (refused ? " refused the login (user name, password or database wrong: " : " cannot be read (") << error
          << "); counting this station's" << (inv.tz ? ", in its own local days" : "") << "\n";
      error.clear();
      query.timeZone.clear();
    }
  }
  if (!figures) {
    auto source = report::OpenSqliteSource(places.databasePath, &error);
    report::Report r;
    if (!source || !report::ComputeReport(*source, query, &r, &error)) {
      err << "zvtool report: " << error << "\n";
      return ExitCode(Status::LocalFile);
    }
    figures = std::move(r);
  }

  auto reason = [](int why) { return why ? std::generic_category().message(why) : std::string("write failed"); };
  if (inv.html) {
    // Written whole or reported: a page cut short would show wrong figures.
    errno = 0;
    std::ofstream file(PathFromUtf8(*inv.html), std::ios::binary | std::ios::trunc);
    if (file) file << report::HtmlPage(*figures, madeAt);
    if (file) file.close();
    if (!file) {
      err << "zvtool report: cannot write " << VisibleText(*inv.html) << " (" << reason(errno) << ")\n";
      return ExitCode(Status::LocalFile);
    }
  }
  errno = 0;
  if (inv.json) {
    out << JsonText(report::ToJson(*figures)) << "\n";
  } else if (!inv.html) {
    report::WriteTextTables(out, *figures);
  }
  // As every verb: output that cannot be written (a full disk, a closed pipe) ends it with 8.
  if (!out.flush()) {
    const int why = errno;
    err << "zvtool report: the report cannot be written (" << reason(why) << ")\n";
    return ExitCode(Status::Interrupted);
  }
  return 0;
}

}  // namespace zv::cli
