// Text that leaves the program as UTF-8 (the record's databases, JSON lines)
// must be UTF-8. Bytes that are not (a file name in another code page, a
// reply of the instrument) become U+FFFD instead of passing on raw, where a
// server would refuse or misread them and a JSON reader would stop.
#pragma once

#include <string>
#include <string_view>

namespace zv::records {

std::string ValidUtf8(std::string_view text);
// A JSON string literal, quotes included, of ValidUtf8(text).
std::string JsonQuoted(std::string_view text);

}  // namespace zv::records
