// `zvtool report` in a build without the record's stores (ZV_ENABLE_RECORDS
// off): there is no record to count, and an empty report would say there
// was no production.
#include <iostream>

#include "cli/ExitStatus.h"
#include "cli/Report.h"

namespace zv::cli {

int RunReport(const Invocation& inv) { return PrintReport(inv, {}, "", std::cout, std::cerr); }

int PrintReport(const Invocation&, const RecordsPlaces&, const std::string&, std::ostream&, std::ostream& err) {
  err << "zvtool: report: this build of zvtool keeps no production record; report where it is kept "
         "(another station's tool, or the line's server)\n";
  return ExitCode(Status::LocalFile);
}

}  // namespace zv::cli
