// The log lines of a transfer's file once it was read: taken, or refused
// with the reason before the refusal. The line that the file is being read
// comes before the read (TextsOf(kind).parsing), from the front end.
#pragma once

#include <string>
#include <vector>

#include "session/TransferFile.h"

namespace zv::text {

std::vector<std::string> FileLines(const TransferFile& file);

}  // namespace zv::text
