/*
 * Replaces a file in one step: a sibling temporary file is written out and then renamed over the
 * target.
 */
#include "Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace zvsim {

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
  // A reader polling the file must never see half of it.
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  // write may take fewer bytes than asked, so each pass goes on from what is already done.
  while (done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += std::size_t(n);
  }
  ::close(fd);
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace zvsim
