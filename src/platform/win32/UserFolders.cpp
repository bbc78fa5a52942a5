#include "platform/UserFolders.h"

// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include "platform/win32/WinText.h"

namespace zv {
namespace {

// The system's own folder for the purpose, as Windows programs keep theirs;
// without one (no profile), the working folder.
std::string KnownFolder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  std::string out = ".";
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path && *path) out = win::Narrow(path);
  CoTaskMemFree(path);
  return out + "\\zvtool";
}

}  // namespace

// Settings follow a roaming user; the record and the daily log stay on
// this PC (a database file copied about with a profile would not survive).
std::string ConfigFolder() { return KnownFolder(FOLDERID_RoamingAppData); }
std::string DataFolder() { return KnownFolder(FOLDERID_LocalAppData); }

}  // namespace zv
