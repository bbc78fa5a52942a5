#include "platform/MachineFolders.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zv {
namespace {

// Where / is for this tool: the real one, or a test's stand-in.
std::string Root() {
  const char* root = std::getenv("ZV_MACHINE_ROOT");
  return root && *root == '/' ? std::string(root) : std::string();
}

}  // namespace

std::string MachineSettingsFile() { return Root() + "/etc/zvtool/zvtool.conf"; }

std::string MachineDataFolder() {
  const std::string dir = Root() + "/var/lib/zvtool";
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(dir.c_str(), W_OK | X_OK) != 0) return {};
  // Every account of the group shares the record, its journal and the
  // daily logs: what this process makes there must stay writable by the
  // group (SQLite gives its journal the database's own mode). A user's
  // umask of 022 would make the first user's files read-only to the rest.
  static std::once_flag once;
  std::call_once(once, [] {
    const mode_t mask = ::umask(0);
    ::umask(mask & ~mode_t(S_IWGRP));
  });
  return dir;
}

InstalledValues InstalledMachineSettings() { return {}; }

std::string MachineServerCaFile() { return Root() + "/etc/zvtool/root.crt"; }

std::string MachinePasswordPlace() { return Root() + "/etc/zvtool/password"; }

MachineSecret MachineServerPassword() {
  MachineSecret s;
  s.where = MachinePasswordPlace();
  const int fd = ::open(s.where.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (error != ENOENT)
      s.problem = s.where + " cannot be read (" + std::strerror(error) +
                  "): the machine's server is given no password" +
                  (error == EACCES ? " (only root and the group zvtool read it)" : "");
    return s;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    s.problem = s.where + " is not a file";
    return s;
  }
  if (st.st_mode & (S_IROTH | S_IWOTH)) {
    // Read by every account, it is no secret; libpq refuses such a
    // password file too.
    ::close(fd);
    s.openToAll = true;
    s.problem =
        s.where + " may be read by every user and is not used: it should be mode 0640, owner root, group zvtool";
    return s;
  }
  std::string text;
  char buf[512];
  for (ssize_t n; text.size() < 4096 && (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      s.problem = s.where + " cannot be read (" + std::strerror(errno) + ")";
      ::close(fd);
      return s;
    }
    text.append(buf, std::size_t(n));
  }
  ::close(fd);
  text = text.substr(0, text.find_first_of("\r\n"));
  s.found = !text.empty();
  s.value = std::move(text);
  return s;
}

bool PrepareMachine(std::string_view password, std::vector<std::string>* done, std::string* why) {
  // The package made the folders and the group; the password file's mode
  // keeps the password.
  if (password.empty()) {
    done->push_back("nothing to prepare: the package made " + Root() + "/var/lib/zvtool and " + Root() + "/etc/zvtool");
    return true;
  }
  const std::string path = MachinePasswordPlace();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *why = "cannot write " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  bool ok = ::fchmod(fd, 0600) == 0;
  const std::string line = std::string(password) + "\n";
  ok = ok && ::write(fd, line.data(), line.size()) == ssize_t(line.size());
  // Readable by the group that shares the record, if the package made it.
  if (const struct group* g = ::getgrnam("zvtool"); ok && g)
    ok = ::fchown(fd, 0, g->gr_gid) == 0 && ::fchmod(fd, 0640) == 0;
  if (!ok) *why = "cannot write " + path + " (" + std::strerror(errno) + ")";
  ::close(fd);
  if (ok) done->push_back("the server's password kept in " + path);
  return ok;
}

}  // namespace zv
