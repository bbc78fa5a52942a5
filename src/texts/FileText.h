// The log lines of a transfer's file once it was read: taken, or refused
// with the reason before the refusal. The line that the file is being read
// comes before the read (TextsOf(kind).parsing), from the front end.
#pragma once

#include <string>
#include <vector>

#include "production/FirmwareFile.h"
#include "production/ImageLoader.h"
#include "session/TransferFile.h"

namespace zv::text {

std::vector<std::string> FileLines(const TransferFile& file);

// What is wrong with a firmware file, and where: the line before the
// refusal; empty for one taken or one that could not be read.
std::string FirmwareFaultLine(const FirmwareFile& file);
// Why a picture was refused: the line before the refusal; empty for Ok and
// for a file that could not be read (the caller says that with its own line).
std::string BmpRefusalLine(LoadResult result);

}  // namespace zv::text
