/*
 * Writes traced bytes to a text file, one line per call, stamped with the time since start_.
 * Record() formats through FormatTraceBytes and flushes each line; the first failure sets failed_,
 * and later calls return at once. Open() takes no lock, so it belongs before recording starts.
 */
#include "link/WireTrace.h"

#include <cerrno>
#include <system_error>

#include "platform/Utf8Path.h"

namespace zv {

WireTrace::~WireTrace() {
  if (file_) std::fclose(file_);
}

bool WireTrace::Open(const std::string& path, std::string* why) {
  path_ = path;
  file_ = OpenFile(path, "w");
  if (!file_ && why) *why = std::generic_category().message(errno);
  return file_ != nullptr;
}

std::string FormatTraceBytes(char direction, std::span<const std::uint8_t> bytes) {
  static const char* hex = "0123456789ABCDEF";
  // 'R' with bytes 52 0A gives "R 52 0A  |R.|".
  std::string line(1, direction);
  for (std::uint8_t b : bytes) {
    line += ' ';
    line += hex[b >> 4];
    line += hex[b & 15];
  }
  line += "  |";
  for (std::uint8_t b : bytes) line += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
  line += '|';
  return line;
}

void WireTrace::OnFailed(std::function<void(const std::string& why)> told) {
  std::lock_guard lock(mu_);
  onFailed_ = std::move(told);
}

bool WireTrace::Failed() {
  std::lock_guard lock(mu_);
  return failed_;
}

void WireTrace::Record(char direction, std::span<const std::uint8_t> bytes, const std::string& label) {
  std::lock_guard lock(mu_);
  if (!file_ || failed_) return;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  // Cleared so that an older error is not reported as this write's cause.
  errno = 0;
  const int written = std::fprintf(file_, "%10lld.%03lld %s%s%s\n", static_cast<long long>(ms / 1000),
                                   static_cast<long long>(ms % 1000), label.c_str(), label.empty() ? "" : " ",
                                   FormatTraceBytes(direction, bytes).c_str());
  // fprintf may only fill the buffer; the flush brings a write error out on this line.
  if (written >= 0 && std::fflush(file_) == 0 && !std::ferror(file_)) return;
  // A trace with a hole is no trace: the rest is not written, and the
  // front end says so.
  failed_ = true;
  const std::string why = errno != 0 ? std::generic_category().message(errno) : "write failed";
  // Runs with mu_ held: a callback that calls Failed(), OnFailed() or Record() here would
  // deadlock.
  if (onFailed_) onFailed_(why);
}

}  // namespace zv
