// A chosen file read whole: a disk file only. Opening a device by name (a
// COM port, CON, NUL, a named pipe) has effects or waits of its own, so the
// kind is checked on the open handle before anything is read.
#include "platform/RegularFile.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/WinText.h"

namespace zv {
namespace {

FileRead Refuse(FileReadStatus status, std::string reason) {
  FileRead r;
  r.status = status;
  r.reason = std::move(reason);
  return r;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return h_; }
  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

}  // namespace

FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  const std::wstring wide = win::Widen(path);
  // The attributes first: a folder is refused without being opened, and a
  // reparse point or device name shows here too.
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return Refuse(FileReadStatus::CannotOpen, win::ErrorText("open " + path, ::GetLastError()));
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Refuse(FileReadStatus::NotRegular, path + ": not a regular file");

  // Shared reading: another program may have the file open (an editor).
  Handle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return Refuse(FileReadStatus::CannotOpen, win::ErrorText("open " + path, ::GetLastError()));
  // A disk file, not a character device (COM1, CON) or a pipe.
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK)
    return Refuse(FileReadStatus::NotRegular, path + ": not a regular file");
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size)) {
    return Refuse(FileReadStatus::CannotOpen, win::ErrorText("size of " + path, ::GetLastError()));
  }
  const std::string tooLarge = path + ": larger than " + std::to_string(maxBytes) + " bytes";
  if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) return Refuse(FileReadStatus::TooLarge, tooLarge);

  // The size is a hint: a file that grows while it is read is read up to
  // one byte past the limit, which is enough to refuse it.
  FileRead r;
  r.bytes.resize(static_cast<std::size_t>(size.QuadPart) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == r.bytes.size()) {
      if (got > maxBytes) return Refuse(FileReadStatus::TooLarge, tooLarge);
      r.bytes.resize(std::min(maxBytes + 1, 2 * got));
    }
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(r.bytes.size() - got, 1u << 20));
    DWORD n = 0;
    if (!::ReadFile(file.Get(), r.bytes.data() + got, want, &n, nullptr)) {
      return Refuse(FileReadStatus::CannotOpen, win::ErrorText("read " + path, ::GetLastError()));
    }
    if (n == 0) break;
    got += n;
  }
  r.bytes.resize(got);
  r.status = FileReadStatus::Ok;
  return r;
}

}  // namespace zv
