// The tests read the tool's and the simulator's JSON with the library the
// program writes it with.
#pragma once

#include <nlohmann/json.hpp>

namespace zvtest {

using Json = nlohmann::json;

}  // namespace zvtest
