// The command line's parser on any words (NUL-separated in the input): it
// must never fail to decide, a refusal must say why, and a run must name a
// verb of the table with as many words as that verb takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back().push_back(static_cast<char>(data[i]));
  }
  const zv::cli::Parsed p = zv::cli::ParseCommandLine(args);
  if (p.kind == zv::cli::Parsed::Kind::Error && p.error.empty()) std::abort();
  if (p.kind != zv::cli::Parsed::Kind::Run || p.invocation.verb.empty()) return 0;
  const zv::cli::VerbRow* verb = zv::cli::FindVerb(p.invocation.verb);
  if (!verb) std::abort();
  const int n = static_cast<int>(p.invocation.args.size());
  if (n < verb->minArgs || (verb->maxArgs >= 0 && n > verb->maxArgs)) std::abort();
  if (verb->takesPorts && p.invocation.ports.empty() && !p.invocation.all) std::abort();
  return 0;
}
