#include "cli/Reporter.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "records/Utf8.h"

namespace zv::cli {
namespace {

using namespace std::chrono_literals;

// Redrawing more often than this only costs CPU; the eye sees no more.
constexpr auto kRedrawEvery = 100ms;

std::string Kib(std::size_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1024.0);
  return buf;
}

std::string MinutesSeconds(double s) {
  long t = static_cast<long>(s + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
  return buf;
}

int Percent(std::size_t sent, std::size_t total) {
  if (total == 0) return 100;
  return static_cast<int>(std::min<std::size_t>(sent, total) * 100 / total);
}

}  // namespace

Reporter::Reporter(Style style, std::FILE* data, std::FILE* human, int width)
    : style_(style), data_(data), human_(human), width_(std::max(width, 40)) {}

Reporter::~Reporter() { SetJournal(nullptr); }

void Reporter::SetJournal(records::Journal* journal, bool everyRow) {
  // The listener runs on the record's delivery thread: it is gone before
  // the journal changes under it.
  if (journal_) journal_->RemoveServerListener(listener_);
  journal_ = journal;
  everyRow_ = everyRow;
  if (journal_)
    listener_ = journal_->AddServerListener(
        [this](records::ServerEvent e, const std::string&) { Log({}, records::ServerEventText(e)); });
}

void Reporter::SetPorts(const std::vector<std::string>& ports) {
  std::lock_guard lock(mu_);
  ports_.clear();
  for (const std::string& p : ports) ports_.emplace_back().port = p;
  multiPort_ = ports.size() > 1;
}

Reporter::PortState& Reporter::State(const std::string& port) {
  for (PortState& s : ports_)
    if (s.port == port) return s;
  ports_.emplace_back().port = port;
  return ports_.back();
}

std::string Reporter::BarLine(const std::string& port, std::size_t sent, std::size_t total, double seconds,
                              int width) {
  const int percent = Percent(sent, total);
  const double rate = seconds > 0 ? static_cast<double>(sent) / seconds : 0;
  std::string time;
  if (percent >= 100) {
    time = MinutesSeconds(seconds) + "     ";
  } else if (rate > 0) {
    time = MinutesSeconds(static_cast<double>(total - std::min(sent, total)) / rate) + " left";
  }
  // Fixed-width figures, so the bars of all ports line up and keep their length.
  char tail[96];
  std::snprintf(tail, sizeof tail, " %3d%% %7s/%s KiB %7s KiB/s %10s", percent, Kib(std::min(sent, total)).c_str(),
                Kib(total).c_str(), Kib(static_cast<std::size_t>(rate)).c_str(), time.c_str());
  // The port's name in 24 columns, cut from the left so its distinguishing end stays.
  constexpr std::size_t kName = 24;
  std::string name = port.size() <= kName ? port + std::string(kName - port.size(), ' ')
                                          : "…" + port.substr(port.size() - (kName - 1));
  const int figures = static_cast<int>(std::string_view(tail).size());
  int barWidth = std::max(10, width - 1 - static_cast<int>(kName) - 3 - figures);
  int filled = barWidth * percent / 100;
  return name + " [" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(barWidth - filled), '.') + "]" + tail;
}

void Reporter::EraseBars() {
  if (drawn_ == 0) return;
  // To the start of the first bar line, then clear to the end of the screen.
  std::fprintf(human_, "\r\x1b[%dA\x1b[J", drawn_);
  drawn_ = 0;
}

void Reporter::DrawBars() {
  auto now = Clock::now();
  for (const PortState& s : ports_) {
    if (!s.started) continue;
    double secs = std::chrono::duration<double>(now - s.start).count();
    std::fprintf(human_, "\x1b[2K%s\n", BarLine(s.port, s.sent, s.total, secs, width_).c_str());
    ++drawn_;
  }
  std::fflush(human_);
  lastDraw_ = now;
}

void Reporter::Log(const std::string& port, const std::string& text) {
  if (journal_) journal_->Log(text, everyRow_ ? std::string() : port);
  std::lock_guard lock(mu_);
  if (style_ == Style::Json) {
    std::fprintf(data_, "{\"type\":\"log\",\"port\":%s,\"text\":%s}\n", records::JsonQuoted(port).c_str(),
                 records::JsonQuoted(text).c_str());
    std::fflush(data_);
    return;
  }
  if (style_ == Style::Bars) EraseBars();
  if (port.empty()) {
    std::fprintf(human_, "%s\n", text.c_str());
  } else {
    std::fprintf(human_, "%s: %s\n", port.c_str(), text.c_str());
  }
  if (style_ == Style::Bars) DrawBars();
  std::fflush(human_);
}

void Reporter::Progress(const std::string& port, std::size_t sent, std::size_t total) {
  std::lock_guard lock(mu_);
  PortState& s = State(port);
  if (!s.started) {
    s.started = true;
    s.start = Clock::now();
  }
  s.sent = std::min(sent, total);
  s.total = total;
  const int percent = Percent(sent, total);
  switch (style_) {
    case Style::Json:
      if (percent == s.lastPercent) return;
      s.lastPercent = percent;
      std::fprintf(data_, "{\"type\":\"progress\",\"port\":%s,\"percent\":%d,\"bytes\":%zu,\"total\":%zu}\n",
                   records::JsonQuoted(port).c_str(), percent, s.sent, total);
      std::fflush(data_);
      return;
    case Style::Lines:
      if (percent / 10 <= s.lastTenth) return;
      s.lastTenth = percent / 10;
      std::fprintf(human_, "%s: %d%% (%zu of %zu bytes)\n", port.c_str(), s.lastTenth * 10, s.sent, total);
      std::fflush(human_);
      return;
    case Style::Bars:
      if (percent < 100 && Clock::now() - lastDraw_ < kRedrawEvery) return;
      EraseBars();
      DrawBars();
      return;
  }
}

void Reporter::Reply(const std::string& port, const std::string& text) {
  std::lock_guard lock(mu_);
  if (style_ == Style::Json) {
    std::fprintf(data_, "{\"type\":\"reply\",\"port\":%s,\"text\":%s}\n", records::JsonQuoted(port).c_str(),
                 records::JsonQuoted(text).c_str());
  } else if (multiPort_) {
    std::fprintf(data_, "%s: %s\n", port.c_str(), text.c_str());
  } else {
    std::fprintf(data_, "%s\n", text.c_str());
  }
  std::fflush(data_);
}

void Reporter::Result(const std::string& port, Status status, const std::string& detail) {
  std::lock_guard lock(mu_);
  PortState& s = State(port);
  s.status = status;
  s.detail = detail;
  s.done = true;
}

void Reporter::Finish() {
  std::lock_guard lock(mu_);
  if (style_ == Style::Bars && drawn_ > 0) {
    EraseBars();
    DrawBars();
    drawn_ = 0;  // the final bars stay on the screen above the results
  }
  for (const PortState& s : ports_) {
    const StatusRow& row = RowOf(s.status);
    if (style_ == Style::Json) {
      std::fprintf(data_, "{\"type\":\"result\",\"port\":%s,\"status\":%s,\"code\":%d,\"text\":%s}\n",
                   records::JsonQuoted(s.port).c_str(), records::JsonQuoted(row.word).c_str(), row.code,
                   records::JsonQuoted(s.detail).c_str());
      continue;
    }
    std::string line = s.port + ": " + std::string(row.word);
    if (s.status != Status::Ok) line += " (exit " + std::to_string(row.code) + ")";
    if (!s.detail.empty()) line += ": " + s.detail;
    std::fprintf(human_, "%s\n", line.c_str());
  }
  std::fflush(data_);
  std::fflush(human_);
}

}  // namespace zv::cli
