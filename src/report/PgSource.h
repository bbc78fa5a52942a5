// The report over the line's record server.
#pragma once

#include <memory>
#include <string>

#include "report/Source.h"

namespace zv::report {

// Connects as the record's delivery does (its time-out, its encoding; no
// password in *error). nullptr when no connection was made; *loginRefused
// tells a refused login from a server out of reach.
std::unique_ptr<Source> OpenPgSource(const std::string& url, std::string* error, bool* loginRefused = nullptr);

}  // namespace zv::report
