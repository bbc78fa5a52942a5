// The activity log kept on disk: one text file a day beside the record,
// each line time-stamped and handed to the system as it is added, so the
// operator's view survives the window and a crash of the tool.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace zv::records {

class LogFile {
 public:
  // Files are `dir`/zvtool-YYYY-MM-DD.log by the station's local date.
  explicit LogFile(std::string dir, std::function<std::int64_t()> nowUtcMs = {});
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // "YYYY-MM-DD HH:MM:SS.mmm text", local time. Any thread; several
  // processes may append to one file (each line is one append).
  bool Append(std::string_view line);

  std::string PathFor(std::int64_t utcMs) const;

 private:
  std::string dir_;
  std::function<std::int64_t()> now_;
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string openPath_;
};

// The station's local time at a moment in milliseconds since 1970 (UTC).
std::tm LocalTime(std::int64_t utcMs);

// $XDG_DATA_HOME/zvtool/logs
std::string DefaultLogDir();

}  // namespace zv::records
