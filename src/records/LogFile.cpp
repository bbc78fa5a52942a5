/*
 * Appends time-stamped lines to one text file a day. Append takes the time once and uses it for
 * both the stamp and the file name, and it opens a new file when the name changes; mutex_ guards
 * file_ and openPath_.
 */
#include "records/LogFile.h"

#include <ctime>
#include <filesystem>

#include "platform/Utf8Path.h"
#include "records/RowData.h"
#include "records/Settings.h"

namespace zv::records {

std::tm LocalTime(std::int64_t utcMs) {
  std::time_t t = std::time_t(utcMs / 1000);
  std::tm tm{};
#ifdef _WIN32
  // The Windows function takes its arguments in the opposite order to localtime_r.
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

std::string DefaultLogDir() { return DefaultDataDir() + "/logs"; }

LogFile::LogFile(std::string dir, std::function<std::int64_t()> nowUtcMs)
    : dir_(std::move(dir)), now_(nowUtcMs ? std::move(nowUtcMs) : std::function<std::int64_t()>(NowUtcMs)) {}

LogFile::~LogFile() {
  if (file_) std::fclose(file_);
}

std::string LogFile::PathFor(std::int64_t utcMs) const {
  std::tm tm = LocalTime(utcMs);
  char name[40];
  std::strftime(name, sizeof name, "zvtool-%Y-%m-%d.log", &tm);
  return dir_ + "/" + name;
}

bool LogFile::Append(std::string_view text) {
  std::int64_t ms = now_();
  std::tm tm = LocalTime(ms);
  char stamp[40];
  std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::snprintf(stamp + n, sizeof stamp - n, ".%03d ", int(ms % 1000));
  std::string line = stamp;
  line += text;
  line += '\n';

  std::lock_guard lock(mutex_);
  std::string path = PathFor(ms);
  if (path != openPath_) {
    if (file_) std::fclose(file_);
    std::error_code ec;
    std::filesystem::create_directories(PathFromUtf8(dir_), ec);
    file_ = OpenFile(path, "a");  // O_APPEND: other processes' lines never overwrite ours
    // Left empty after a failed open, so the next line tries again; a path kept here would stop
    // the retry until the date changed.
    openPath_ = file_ ? path : std::string();
    // One buffer for the longest line we write, so each line leaves in one
    // write() and lines of two processes never interleave.
    if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  }
  if (!file_) return false;
  bool ok = std::fwrite(line.data(), 1, line.size(), file_) == line.size();
  // fflush stands first so that it runs even after a short fwrite.
  return std::fflush(file_) == 0 && ok;
}

}  // namespace zv::records
