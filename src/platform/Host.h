// This machine's name, as the production record names the station.
#pragma once

#include <string>

namespace zv {

std::string HostName();  // "localhost" when the system gives none

}  // namespace zv
