// A build without the record's stores has no record to count.
#include "app/RecordsView.h"

namespace zv {

bool WriteReportPage(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::vector<std::string>&, const std::string&, const std::string&, std::string* error) {
  *error = "this build of zvtool keeps no production record";
  return false;
}

}  // namespace zv
