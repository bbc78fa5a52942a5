// `zvtool records`: the production record, filtered, on standard output.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zv {

struct RecordsCommandSetup {
  std::string databasePath;  // the station's record
  std::string serverUrl;     // the line's record (--records or the settings file); empty: none
};

// `args` are the words after "records". Returns the exit status: 0, 1 when
// the record cannot be read, 2 for a usage error.
int RunRecordsCommand(const std::vector<std::string>& args, const RecordsCommandSetup& setup, std::ostream& out,
                      std::ostream& err);

}  // namespace zv
