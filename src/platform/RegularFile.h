// Reading a file the operator chose, whole, into memory.
//
// Only a regular file is read. A FIFO would block the caller in open() or
// read() until some other program writes to it; a device such as /dev/zero
// never ends; opening a serial device would toggle its modem lines. None of
// them is a firmware file or a picture, so they are refused before anything
// waits on them.
//
// Each platform backend provides ReadRegularFile (posix/RegularFile.cpp;
// a Windows backend checks the same with its own calls: a disk file that is
// no directory, opened for shared reading).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

enum class FileReadStatus {
  Ok,
  CannotOpen,  // missing, no permission, a read error
  NotRegular,  // a folder, FIFO, device, socket
  TooLarge,    // more than maxBytes
};

struct FileRead {
  FileReadStatus status = FileReadStatus::CannotOpen;
  std::vector<std::uint8_t> bytes;  // the whole file when Ok
  std::string reason;               // English, for standard error; empty when Ok
};

// Never blocks on the kind of file it is given, and never holds more than
// maxBytes of it in memory.
FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace zv
