// The program's JSON: one library (nlohmann-json) for every JSON line it
// writes and every document its tests read. Objects keep their keys in the
// order written, as the lines' readers have always seen them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zv {

using Json = nlohmann::ordered_json;

// One compact line, without the line break. Text that is not UTF-8 is
// repaired by the program's one rule (platform/Utf8.h), never refused: a
// JSON reader would stop at the first bad byte.
inline std::string JsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace zv
