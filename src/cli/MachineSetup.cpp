// zvtool machine-setup: what the installer does once, as administrator, for
// every account of the PC (its MSI runs it after writing its values).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/Invocation.h"
#include "cli/Verbs.h"
#include "platform/MachineFolders.h"
#include "platform/Utf8.h"

namespace zv::cli {

int RunMachineSetup(const Invocation& inv) {
  std::vector<std::string> done;
  std::string why;
  // The installer's step quotes its property, so an install without a
  // password gives an empty word.
  const bool ok = PrepareMachine(inv.args.empty() ? std::string_view() : inv.args.front(), &done, &why);
  for (const std::string& line : done) std::fprintf(stderr, "zvtool machine-setup: %s\n", VisibleText(line).c_str());
  if (!ok) {
    std::fprintf(stderr, "zvtool machine-setup: %s\n", VisibleText(why).c_str());
    return ExitCode(Status::LocalFile);
  }
  return ExitCode(Status::Ok);
}

}  // namespace zv::cli
