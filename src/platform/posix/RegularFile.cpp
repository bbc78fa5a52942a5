#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/UniqueFd.h"

namespace zv {

namespace {

FileRead Refuse(FileReadStatus status, std::string reason) {
  FileRead r;
  r.status = status;
  r.reason = std::move(reason);
  return r;
}

FileRead FromErrno(const char* what, const std::string& path, int err) {
  return Refuse(FileReadStatus::CannotOpen, std::string(what) + " " + path + ": " + std::strerror(err));
}

}  // namespace

FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  // Looked at before it is opened: opening a device can have effects of its
  // own (a serial port raises DTR), and a FIFO opened for reading waits for
  // a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FromErrno("stat", path, errno);
  if (!S_ISREG(st.st_mode)) return Refuse(FileReadStatus::NotRegular, path + ": not a regular file");

  // The name may have been replaced by something else since: O_NONBLOCK
  // keeps a FIFO from blocking the open, and the descriptor is checked again.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return FromErrno("open", path, errno);
  if (::fstat(fd.Get(), &st) != 0) return FromErrno("fstat", path, errno);
  if (!S_ISREG(st.st_mode)) return Refuse(FileReadStatus::NotRegular, path + ": not a regular file");
  const std::string tooLarge = path + ": larger than " + std::to_string(maxBytes) + " bytes";
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) return Refuse(FileReadStatus::TooLarge, tooLarge);

  // The size is a hint: a file that grows while it is read is read up to
  // one byte past the limit, which is enough to refuse it.
  FileRead r;
  r.bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == r.bytes.size()) {
      if (got > maxBytes) return Refuse(FileReadStatus::TooLarge, tooLarge);
      r.bytes.resize(std::min(maxBytes + 1, 2 * got));
    }
    ssize_t n = ::read(fd.Get(), r.bytes.data() + got, r.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno("read", path, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  r.bytes.resize(got);
  r.status = FileReadStatus::Ok;
  return r;
}

}  // namespace zv
