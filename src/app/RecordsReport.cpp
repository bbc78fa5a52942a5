// The line report for the records view and the station's counters: the
// same figures and page as `zvtool report --html`.
#include <fstream>

#include "app/RecordsView.h"
#include "platform/Utf8Path.h"
#include "report/PgSource.h"
#include "report/Render.h"
#include "report/Source.h"

namespace zv {

bool WriteReportPage(const std::string& databasePath, const std::string& serverSetting, const std::string& since,
                     const std::string& until, const std::string& station, const std::string& madeAt,
                     const std::string& path, std::string* error) {
  report::ReportQuery query;
  if (!since.empty()) query.since = report::ParseDay(since);
  if (!until.empty()) query.until = report::ParseDay(until);
  query.station = station;
  std::optional<report::Report> figures;
  if (!serverSetting.empty()) {
    // Days in the server's zone; where it cannot be read, this station's own.
    auto source = report::OpenPgSource(serverSetting, error);
    report::Report r;
    if (source && report::ComputeReport(*source, query, &r, error)) figures = std::move(r);
  }
  if (!figures) {
    error->clear();
    auto source = report::OpenSqliteSource(databasePath, error);
    report::Report r;
    if (!source || !report::ComputeReport(*source, query, &r, error)) return false;
    figures = std::move(r);
  }
  // Written whole or reported: a page cut short would show wrong figures.
  std::ofstream file(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  if (file) file << report::HtmlPage(*figures, madeAt);
  if (file) file.close();
  if (!file) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace zv
