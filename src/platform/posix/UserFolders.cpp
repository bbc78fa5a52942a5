#include "platform/UserFolders.h"

#include <cstdlib>

namespace zv {
namespace {

std::string FromEnvOrHome(const char* var, const char* underHome) {
  // A relative value is invalid by the XDG rules and is ignored: taken
  // as it is, it would put the files wherever the tool was started.
  const char* v = std::getenv(var);
  if (v && *v == '/') return std::string(v) + "/zvtool";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + underHome + "/zvtool";
}

}  // namespace

std::string ConfigFolder() { return FromEnvOrHome("XDG_CONFIG_HOME", "/.config"); }
std::string DataFolder() { return FromEnvOrHome("XDG_DATA_HOME", "/.local/share"); }

}  // namespace zv
