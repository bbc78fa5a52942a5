#include "platform/Host.h"

#include <limits.h>
#include <unistd.h>

namespace zv {

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  return name;
}

}  // namespace zv
