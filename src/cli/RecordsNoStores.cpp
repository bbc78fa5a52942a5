// `zvtool records` in a build without the record's stores (ZV_ENABLE_RECORDS
// off): there is nothing to read, and a script of the line must not take
// an empty listing for an empty record.
#include <iostream>

#include "cli/ExitStatus.h"
#include "cli/Records.h"

namespace zv::cli {

int RunRecords(const Invocation& inv) { return PrintRecords(inv, {}, std::cout, std::cerr); }

int PrintRecords(const Invocation&, const RecordsPlaces&, std::ostream&, std::ostream& err) {
  err << "zvtool: records: this build of zvtool keeps no production record; read it where it is kept "
         "(another station's tool, or the line's server)\n";
  return ExitCode(Status::LocalFile);
}

}  // namespace zv::cli
