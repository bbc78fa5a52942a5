#include "platform/LocalZone.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

namespace zv {

std::string LocalZoneName() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    // A file of its own is no name a server knows; the tz folder's path is.
    if (!name.empty() && name[0] != '/') return name;
    if (const auto at = name.find("/zoneinfo/"); at != std::string::npos) return name.substr(at + 10);
    return {};
  }
  char target[PATH_MAX];
  const ssize_t n = ::readlink("/etc/localtime", target, sizeof target - 1);
  if (n <= 0) return {};
  const std::string path(target, std::size_t(n));
  const auto at = path.find("zoneinfo/");
  return at == std::string::npos ? std::string() : path.substr(at + 9);
}

}  // namespace zv
