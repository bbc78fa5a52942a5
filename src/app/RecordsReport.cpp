// The line report for the records view and the station's counters: the
// same figures and page as `zvtool report --html`.
#include <algorithm>
#include <fstream>

#include "app/RecordsView.h"
#include "platform/Utf8Path.h"
#include "report/PgSource.h"
#include "report/Render.h"
#include "report/Source.h"

namespace zv {

bool WriteReportPage(const std::string& databasePath, const std::string& serverSetting, const std::string& since,
                     const std::string& until, const std::string& station, const std::vector<std::string>& zones,
                     const std::string& madeAt, const std::string& path, std::string* error) {
  report::ReportQuery query;
  if (!since.empty()) query.since = report::ParseDay(since);
  if (!until.empty()) query.until = report::ParseDay(until);
  query.station = station;
  std::optional<report::Report> figures;
  if (!serverSetting.empty()) {
    // Days in the station's zone, as the view shows them, whatever zone the
    // server keeps: its name first, its offset where the server does not
    // know the name. Where the server cannot be read, the station's record.
    auto source = report::OpenPgSource(serverSetting, error);
    for (std::size_t i = 0; source && !figures && i < std::max<std::size_t>(zones.size(), 1); ++i) {
      query.timeZone = i < zones.size() ? zones[i] : std::string();
      report::Report r;
      if (report::ComputeReport(*source, query, &r, error))
        figures = std::move(r);
      else if (!source->ZoneRefused())
        break;
    }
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
