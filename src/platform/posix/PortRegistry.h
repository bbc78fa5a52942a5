// The port registry folder: each symbolic link in it is a virtual port,
// named by the link's path. zvsim registers its pseudo-terminal there and
// the port list reads it, so both take the folder from this one rule.
#pragma once

#include <cstdlib>
#include <string>

namespace zv {

// $ZV_PORT_DIR, else $XDG_RUNTIME_DIR/zv-ports, else /tmp/zv-ports. A
// relative XDG_RUNTIME_DIR is invalid by the XDG rules and is ignored, as
// for the config and data folders.
inline std::string PortRegistryFolder() {
  if (const char* d = std::getenv("ZV_PORT_DIR"); d && *d) return d;
  if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d && *d == '/') return std::string(d) + "/zv-ports";
  return "/tmp/zv-ports";
}

}  // namespace zv
