#include "Line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace zvsim {
namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Turn off all fancy termios tricks, give us a raw channel: no CR/LF
// translation, no echo, no signals from 0x03, nothing held back for a line.
bool MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB);
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

bool MakeDirs(const std::string& dir) {
  for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

Line::~Line() { Close(); }

std::string Line::OpenPty(const std::string& dir, const std::string& name) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return Errno("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) return Errno("unlockpt");
  char slavePath[128];
  if (ptsname_r(master_, slavePath, sizeof slavePath) != 0) return Errno("ptsname");
  slave_ = ::open(slavePath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) return Errno(std::string("open ") + slavePath);
  if (!MakeRaw(master_) || !MakeRaw(slave_)) return Errno("tcsetattr");
  if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) return Errno("fcntl");

  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ >= 0 && inotify_add_watch(watch_, slavePath, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    ::close(watch_);
    watch_ = -1;
  }

  if (!MakeDirs(dir)) return Errno("mkdir " + dir);
  // Link under a temporary name and rename it into place, so the port list
  // never shows a half-made entry and a stale link of the same name goes.
  std::string link = dir + "/" + name;
  std::string tmp = link + ".tmp." + std::to_string(getpid());
  // The pid beside the link lets the port list tell a live simulator from
  // a link left by one that was killed.
  {
    std::ofstream(tmp) << getpid() << "\n";
    if (::rename(tmp.c_str(), (link + ".pid").c_str()) != 0) return Errno("rename " + link + ".pid");
    pidFile_ = link + ".pid";
  }
  ::unlink(tmp.c_str());
  if (::symlink(slavePath, tmp.c_str()) != 0) return Errno("symlink " + tmp);
  if (::rename(tmp.c_str(), link.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return Errno("rename " + link);
  }
  link_ = link;
  path_ = link;
  return {};
}

std::string Line::OpenDevice(const std::string& path) {
  master_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) return Errno("open " + path);
  if (!MakeRaw(master_)) return Errno("tcsetattr " + path);
  tcflush(master_, TCIOFLUSH);
  path_ = path;
  return {};
}

void Line::ReleaseIfUnused() {
  if (watch_ < 0) return;
  char events[4096];
  while (::read(watch_, events, sizeof events) > 0) {
  }
  int exclusive = 0;
  if (slave_ < 0 || ioctl(slave_, TIOCGEXCL, &exclusive) != 0 || !exclusive) return;
  if (flock(slave_, LOCK_EX | LOCK_NB) == 0) {
    flock(slave_, LOCK_UN);
    ioctl(slave_, TIOCNXCL);
  }
}

void Line::Close() {
  if (!link_.empty()) {
    ::unlink(link_.c_str());
    link_.clear();
  }
  if (!pidFile_.empty()) {
    ::unlink(pidFile_.c_str());
    pidFile_.clear();
  }
  for (int* fd : {&watch_, &slave_, &master_}) {
    if (*fd >= 0) ::close(*fd);  // not retried on EINTR: the fd is gone either way
    *fd = -1;
  }
}

}  // namespace zvsim
