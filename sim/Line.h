// The simulator's end of the serial line: a pseudo-terminal registered in
// the port registry folder, or a real serial device.
#pragma once

#include <string>

namespace zvsim {

class Line {
 public:
  Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line();

  // Opens a pseudo-terminal and links `dir/name` to its slave side. Returns
  // an error text, empty on success.
  std::string OpenPty(const std::string& dir, const std::string& name);
  std::string OpenDevice(const std::string& path);

  int fd() const { return master_; }
  // Readable when the tool may have closed the port (see ReleaseIfUnused).
  int watchFd() const { return watch_; }
  // The path the tool opens: the registered link, or the device.
  const std::string& path() const { return path_; }

  // The tool claims the port with TIOCEXCL and flock. Our own slave fd keeps
  // the terminal alive after the tool closes, so the exclusive bit would
  // outlive it and refuse the tool's next open; drop it once nobody holds
  // the lock any more.
  void ReleaseIfUnused();

  // Closes both ends (the tool sees a hang-up) and removes the link.
  void Close();

 private:
  int master_ = -1;
  int slave_ = -1;
  int watch_ = -1;
  std::string path_;
  std::string link_;
  std::string pidFile_;  // beside the link: this process's pid
};

}  // namespace zvsim
