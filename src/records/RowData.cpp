#include "records/RowData.h"

#include <array>
#include <chrono>
#include <ctime>
#include <random>

namespace zv::records {
namespace {

constexpr std::array<std::string_view, 7> kOperationNames = {"connect", "firmware", "picture", "serial",
                                                             "mode",    "console",  "test"};
constexpr std::array<std::string_view, 8> kOutcomeNames = {"success",   "refused",    "no_reply",    "port_lost",
                                                           "cancelled", "file_error", "interrupted", "failed"};

}  // namespace

std::string_view Name(Operation op) { return kOperationNames[static_cast<std::size_t>(op)]; }
std::string_view Name(Outcome outcome) { return kOutcomeNames[static_cast<std::size_t>(outcome)]; }

std::optional<Operation> ParseOperation(std::string_view name) {
  for (std::size_t i = 0; i < kOperationNames.size(); ++i) {
    if (kOperationNames[i] == name) return static_cast<Operation>(i);
  }
  return std::nullopt;
}

std::optional<Outcome> ParseOutcome(std::string_view name) {
  for (std::size_t i = 0; i < kOutcomeNames.size(); ++i) {
    if (kOutcomeNames[i] == name) return static_cast<Outcome>(i);
  }
  return std::nullopt;
}

std::int64_t NowUtcMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string NewRecordId() {
  // random_device draws from the system's entropy source (getrandom or
  // the CPU's generator), never from a seeded pseudo-random sequence that
  // two stations started at the same second could share.
  std::random_device rd;
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < b.size(); i += 4) {
    std::uint32_t r = rd();
    for (std::size_t j = 0; j < 4; ++j) b[i + j] = std::uint8_t(r >> (8 * j));
  }
  auto ms = static_cast<std::uint64_t>(NowUtcMs());
  for (int i = 0; i < 6; ++i) b[i] = std::uint8_t(ms >> (40 - 8 * i));
  b[6] = std::uint8_t(0x70 | (b[6] & 0x0f));  // version 7
  b[8] = std::uint8_t(0x80 | (b[8] & 0x3f));  // RFC 4122 variant
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += kDigits[b[i] >> 4];
    s += kDigits[b[i] & 15];
  }
  return s;
}

std::string JoinLog(const std::vector<std::string>& lines) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) s += '\n';
    s += lines[i];
  }
  return s;
}

std::vector<std::string> SplitLog(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    lines.emplace_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::optional<std::int64_t> ParseLocalDate(std::string_view text) {
  // Digits at fixed places; anything else in those places fails, so that
  // "2026-1-5" or a stray letter is refused rather than read as a nearby date.
  auto num = [&](std::size_t pos, std::size_t len, int& out) {
    if (pos + len > text.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  std::tm tm{};
  int y, mo, d, h = 0, mi = 0, s = 0;
  if (!num(0, 4, y) || text.size() < 10 || text[4] != '-' || !num(5, 2, mo) || text[7] != '-' || !num(8, 2, d)) {
    return std::nullopt;
  }
  if (text.size() > 10) {
    if ((text[10] != ' ' && text[10] != 'T') || !num(11, 2, h) || text.size() < 16 || text[13] != ':' ||
        !num(14, 2, mi)) {
      return std::nullopt;
    }
    if (text.size() > 16 && (text.size() != 19 || text[16] != ':' || !num(17, 2, s))) return std::nullopt;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == std::time_t(-1)) return std::nullopt;
  // mktime normalises 31 February into March; such a date was a typing error.
  if (tm.tm_mday != d || tm.tm_mon != mo - 1) return std::nullopt;
  return std::int64_t(t) * 1000;
}

}  // namespace zv::records
